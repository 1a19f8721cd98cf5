// The fixture the render tests share: the hosted 600x400 control of the support library,
// with its render target in place, and the journal of one paint.
#pragma once

#include "support/map.h"

#include <vector>

namespace gdm_test {

class RenderMapTest : public HostedMapTest {
protected:
    void SetUp() override {
        HostedMapTest::SetUp();
        ASSERT_NE(nullptr, m_map->m_pRenderTarget);
    }

    // A plate of the client's size at zoom 1: glass units are client pixels.
    void UsePixelPlate() {
        CDrawData_Glass glass;
        glass.m_fGlassWidth = 600;
        glass.m_fGlassHeight = 400;
        glass.m_rcDraw = D2D1::RectF(0, 0, 600, 400);
        m_map->SetDrawData_Glass(glass);
        m_map->SetMapZoomLevel(1.0f);
    }

    // Paints the control once and returns the calls that paint made.
    std::vector<pt::Call> PaintAndRecord() {
        pt::StartJournal();
        Paint(*m_map);
        std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        return calls;
    }
};

} // namespace gdm_test
