// The set of defects on its own: a list is held exactly as it was handed over, its classes
// counted and its grid placed as one thread does it, however many threads share the work.
#include "defects/defect_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

TEST(DefectSetTest, ALongListIsHeldAndCountedAlikeOnEveryThreadCount) {
    // Over two million records the copy, the class counts and the box of the grid are
    // shared by chunks of the list: every record must arrive as it was, every count be the
    // whole list's (classes beyond the counting table and unusable records among them), and
    // the box hold the outermost centres wherever in the list they lie.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(0, 1500), y(0, 1300);
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    std::vector<CDrawData_Defect> defects(2300001);
    for (size_t i = 0; i < defects.size(); ++i) {
        CDrawData_Defect& d = defects[i];
        d.m_nID = static_cast<int>(i);
        d.m_nClass = i % 13 == 0 ? 70000u + static_cast<UINT>(i % 7) : static_cast<UINT>(i % 9) * 1000u;
        d.m_ptPos = D2D1::Point2F(x(random), y(random));
        if (i % 4001 == 3)
            d.m_ptPos.x = kNaN; // unusable: counted nowhere
        else if (i % 777 == 5)
            d.m_szSize = D2D1::SizeF(3.0f, 2.0f);
    }
    // The last record has the table's largest class, and the outermost centres lie in the
    // last chunk and the first.
    defects.back().m_nClass = 65535u;
    const size_t nLeftmost = defects.size() - 2, nLowest = 1;
    defects[nLeftmost].m_ptPos = D2D1::Point2F(-500.0f, 1000.0f);
    defects[nLowest].m_ptPos = D2D1::Point2F(700.0f, 2000.0f);
    std::map<UINT, size_t> counted;
    for (const CDrawData_Defect& d : defects)
        if (IsUsableDefect(d))
            ++counted[d.m_nClass];
    const DefectClassCountList expected(counted.begin(), counted.end());

    std::vector<double> oneThread;
    for (int nThreads : {1, 2, 3, 4}) {
        SCOPED_TRACE(::testing::Message() << nThreads << " threads");
        CGlassDefectSet set;
        ASSERT_TRUE(set.Replace(defects.data(), defects.size(), nThreads));
        EXPECT_TRUE(set.Holds(defects.data(), defects.size()));
        EXPECT_EQ(expected, set.ClassCounts());
        // The grid: its cells, their size and where the first lies.
        const CGlassDefectIndex& index = *set.Index();
        const GlassBox cells = index.CellsExtent(0, 0, 0, 0);
        const std::vector<double> grid = {static_cast<double>(index.Columns()),
                                          static_cast<double>(index.Rows()),
                                          index.CellWidth(),
                                          index.CellHeight(),
                                          cells.x0,
                                          cells.y0,
                                          static_cast<double>(index.MemoryBytes())};
        EXPECT_LE(cells.x0, -500.0) << "the leftmost centre, in the last chunk";
        EXPECT_GE(index.CellsExtent(0, index.Rows() - 1, 0, index.Rows() - 1).y1, 2000.0)
            << "the lowest centre, in the first chunk";
        if (nThreads == 1)
            oneThread = grid;
        EXPECT_EQ(oneThread, grid);
        for (size_t n : {nLeftmost, nLowest}) {
            const D2D1_POINT_2F& p = defects[n].m_ptPos;
            std::vector<size_t> found;
            set.FindInRect(D2D1::RectF(p.x - 0.5f, p.y - 0.5f, p.x + 0.5f, p.y + 0.5f), found);
            EXPECT_EQ(std::vector<size_t>{n}, found) << "the defect at " << p.x << ", " << p.y;
        }
    }
}

} // namespace
