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
