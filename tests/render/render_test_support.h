// The fixture the render tests share: a 600x400 control in a host window, created before
// each test with its render target in place, and destroyed before the leak check runs.
#pragma once

#include "support/map.h"

#include <memory>
#include <vector>

namespace gdm_test {

class RenderMapTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        m_host.reset(new CHostWindow());
        m_map.reset(new CTestMap());
        ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
        ASSERT_NE(nullptr, m_map->m_pRenderTarget);
    }
    void TearDown() override {
        // The control and its host go first, so that the leak check sees them gone.
        m_map.reset();
        m_host.reset();
        MapTest::TearDown();
    }

    // Paints the control once and returns the calls that paint made.
    std::vector<pt::Call> PaintAndRecord() {
        pt::StartJournal();
        Paint(*m_map);
        std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        return calls;
    }

    std::unique_ptr<CHostWindow> m_host;
    std::unique_ptr<CTestMap> m_map;
};

} // namespace gdm_test
