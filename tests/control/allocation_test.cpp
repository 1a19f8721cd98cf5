// Memory running out inside the control: every setter and query that allocates keeps what
// it held when an allocation fails, reports FALSE or nothing found where it returns a value,
// and lets no exception out. This suite replaces operator new, so that a test can make the
// nth large allocation from now on throw std::bad_alloc.
#include "support/map.h"

#include "control/map_state.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace {

// Only allocations of at least this many bytes are counted and failed: the control's lists
// and buffers in these tests are larger, the platform's own bookkeeping is smaller.
size_t g_nLargeBytes = 4096;
// The nth large allocation from now fails (0: none); every later one succeeds.
long g_nFailAt = 0;
long g_nLargeSeen = 0;
// Every large allocation fails while this is set.
bool g_bFailAllLarge = false;

void* Allocate(size_t nBytes) {
    if (nBytes >= g_nLargeBytes) {
        ++g_nLargeSeen;
        if (g_bFailAllLarge || (g_nFailAt != 0 && g_nLargeSeen == g_nFailAt))
            throw std::bad_alloc();
    }
    if (void* p = std::malloc(nBytes != 0 ? nBytes : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t nBytes) {
    return Allocate(nBytes);
}
void* operator new[](size_t nBytes) {
    return Allocate(nBytes);
}
void* operator new(size_t nBytes, const std::nothrow_t&) noexcept {
    try {
        return Allocate(nBytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t nBytes, const std::nothrow_t&) noexcept {
    try {
        return Allocate(nBytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace gdm_test {
namespace {

void FailLargeAllocation(long nth) {
    g_nLargeSeen = 0;
    g_nFailAt = nth;
}
void StopFailing() {
    g_nFailAt = 0;
    g_bFailAllLarge = false;
}
bool FailureHappened() {
    return g_nFailAt != 0 && g_nLargeSeen >= g_nFailAt;
}

std::vector<CDrawData_Defect> Grid(size_t n, UINT nClass) {
    std::vector<CDrawData_Defect> defects(n);
    for (size_t i = 0; i < n; ++i) {
        defects[i].m_nID = static_cast<int>(i);
        defects[i].m_nClass = nClass + static_cast<UINT>(i % 70000);
        defects[i].m_ptPos =
            D2D1::Point2F(static_cast<float>(i % 100) * 15.0f, static_cast<float>(i / 100) * 1.3f);
        if (i % 7 == 0)
            defects[i].m_szSize = D2D1::SizeF(40.0f, 3.0f);
    }
    return defects;
}

class AllocationTest : public HostedMapTest {
protected:
    void SetUp() override {
        HostedMapTest::SetUp();
        m_old = Grid(1000, 0);
        m_map->SetDefects(m_old.data(), m_old.size());
        Paint(*m_map);
    }
    void TearDown() override {
        StopFailing();
        HostedMapTest::TearDown();
    }

    std::vector<CDrawData_Defect> m_old;
};

TEST_F(AllocationTest, SetDefectsKeepsThePreviousListWhenAnyAllocationFails) {
    // Class numbers beyond the counting table make the index sort them, one more allocation.
    const std::vector<CDrawData_Defect> fresh = Grid(20000, 100000);
    int nFailures = 0;
    for (long nth = 1; nth < 50; ++nth) {
        SCOPED_TRACE(::testing::Message() << "allocation " << nth);
        FailLargeAllocation(nth);
        m_map->SetDefects(fresh.data(), fresh.size());
        const bool bFailed = FailureHappened();
        StopFailing();
        if (!bFailed)
            break;
        ++nFailures;
        ASSERT_EQ(m_old.size(), m_map->GetDefectCount());
        EXPECT_EQ(0,
                  std::memcmp(m_old.data(), m_map->GetDefect(0), m_old.size() * sizeof(m_old[0])));
        EXPECT_NE(nullptr, m_map->m_pDefectLayer) << "nothing changed, nothing is released";
        std::vector<size_t> found;
        EXPECT_EQ(m_old.size(),
                  m_map->GetDefectsInRect(D2D1::RectF(-1e9f, -1e9f, 1e9f, 1e9f), found));
    }
    EXPECT_GE(nFailures, 3) << "the copy, the grid and the class counts each allocate";
    EXPECT_EQ(fresh.size(), m_map->GetDefectCount());
}

TEST_F(AllocationTest, SetCellsAndSetDefectClassKeepWhatTheyHeld) {
    std::vector<CDrawData> cells(500);
    FailLargeAllocation(1);
    m_map->SetCells(cells);
    StopFailing();
    EXPECT_EQ(1u, m_map->GetCells().size());
    EXPECT_NE(nullptr, m_map->m_pCellLayer);

    // A new class takes a small allocation of its own: every allocation, small ones
    // included, fails while it is set.
    CDrawData_DefectClass style;
    for (UINT c = 0; c < 200; ++c)
        m_map->SetDefectClass(c, style);
    const size_t nClasses = m_map->m_pState->m_defects.Classes().size();
    style.m_nColor = 0x123456;
    const size_t nLargeBytes = g_nLargeBytes;
    g_nLargeBytes = 1;
    g_bFailAllLarge = true;
    m_map->SetDefectClass(1000, style);
    StopFailing();
    g_nLargeBytes = nLargeBytes;
    CDrawData_DefectClass got;
    EXPECT_FALSE(m_map->GetDefectClass(1000, got));
    EXPECT_EQ(nClasses, m_map->m_pState->m_defects.Classes().size());
}

TEST_F(AllocationTest, QueriesReportNothingFound) {
    std::vector<size_t> found(3, 7);
    g_bFailAllLarge = true;
    EXPECT_EQ(0u, m_map->GetDefectsInRect(D2D1::RectF(-1e9f, -1e9f, 1e9f, 1e9f), found));
    EXPECT_TRUE(found.empty());
    std::vector<UINT> counts;
    UINT nColumns = 1, nRows = 1;
    EXPECT_EQ(0u, m_map->GetDefectDensity(counts, nColumns, nRows));
    EXPECT_EQ(0u, nColumns);
    StopFailing();
    EXPECT_EQ(m_old.size(), m_map->GetDefectsInRect(D2D1::RectF(-1e9f, -1e9f, 1e9f, 1e9f), found));
}

TEST_F(AllocationTest, APaintWithoutMemoryForTheDefectLayerTriesAgainNextTime) {
    // Every build draws into pixels of its own, let go once they are uploaded.
    m_map->ClearDefects();
    m_map->SetDefects(m_old.data(), m_old.size());
    const long nLive = pt::LiveObjectCount();
    m_map->SetLegendVisible(TRUE);
    // The pixel buffer of a 600 x 400 client is 960,000 bytes.
    g_nLargeBytes = 900000;
    g_bFailAllLarge = true;
    Paint(*m_map);
    StopFailing();
    g_nLargeBytes = 4096;
    EXPECT_EQ(nullptr, m_map->m_pDefectLayer);
    EXPECT_NE(nullptr, m_map->m_pCellLayer);
    EXPECT_EQ(nLive, pt::LiveObjectCount());
    Paint(*m_map);
    EXPECT_NE(nullptr, m_map->m_pDefectLayer);
}

} // namespace
} // namespace gdm_test
