// The defects' grid index on its own: every query hands out every defect that may meet its
// box (checked against brute force), and a query where nothing lies looks at a few
// candidates whatever the list holds besides: centres far beyond the plate (one record at
// 1e30 once stretched the grid over every defect) and sized defects of every extent (those
// larger than a cell were once all looked at by every query).
#include "defects/defect_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>

namespace {

CDrawData_Defect Defect(int id, float x, float y, float w = 0, float h = 0) {
    CDrawData_Defect d;
    d.m_nID = id;
    d.m_nClass = 0;
    d.m_ptPos = D2D1::Point2F(x, y);
    d.m_szSize = D2D1::SizeF(w, h);
    return d;
}

// Whether the defect's extent, grown by (gx, gy), meets the box.
bool Meets(const CDrawData_Defect& d, const GlassBox& b, double gx, double gy) {
    const double hw = std::fabs(d.m_szSize.width) * 0.5 + gx;
    const double hh = std::fabs(d.m_szSize.height) * 0.5 + gy;
    return d.m_ptPos.x + hw >= b.x0 && d.m_ptPos.x - hw <= b.x1 && d.m_ptPos.y + hh >= b.y0 &&
           d.m_ptPos.y - hh <= b.y1;
}

// 200,000 point defects over a 1500 x 1300 plate, with what the case adds.
struct Plate {
    const char* name;
    int nFar;    // centres far beyond the plate, up to 1e30 either way
    int nStains; // sized defects, from a tenth of a unit to wider than the plate
};

std::vector<CDrawData_Defect> MakePlate(const Plate& p) {
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> x(0, 1500), y(0, 1300), unit(0, 1);
    std::vector<CDrawData_Defect> defects;
    const int nPoints = 200000;
    for (int i = 0; i < nPoints + p.nFar + p.nStains; ++i) {
        CDrawData_Defect d = Defect(i, x(random), y(random));
        const int k = i % 97;
        if (k == 13 && p.nFar > 0 && i / 97 < p.nFar) {
            // Far off, either way: at 1e30 for one, spread from 1e29 to 1e30 for more.
            const float fFar = p.nFar == 1 ? 1e30f : 1e29f + 9e29f * unit(random);
            d.m_ptPos = D2D1::Point2F(unit(random) < 0.5f ? fFar : -fFar,
                                      unit(random) < 0.5f ? fFar : -fFar);
        } else if (k % 8 == 5 && p.nStains > 0 && i / 97 < p.nStains / 12) {
            // Extents spread over five orders of magnitude, up to twice the plate.
            const float size = 0.1f * std::pow(30000.0f, unit(random));
            d.m_szSize = D2D1::SizeF(size, size * (0.2f + unit(random)));
        }
        defects.push_back(d);
    }
    return defects;
}

std::unique_ptr<CGlassDefectIndex> IndexOf(const std::vector<CDrawData_Defect>& defects,
                                           int nThreads = 1) {
    std::unique_ptr<CGlassDefectIndex> pIndex(new CGlassDefectIndex);
    std::vector<std::pair<UINT, size_t>> counts;
    pIndex->Build(defects.data(), defects.size(), counts, nThreads);
    return pIndex;
}

const Plate kPlates[] = {
    {"points alone", 0, 0},
    {"one centre at 1e30", 1, 0},
    {"two thousand far centres", 2000, 0},
    {"twenty thousand stains of every size", 0, 20000},
    {"far centres and stains", 2000, 20000},
};

TEST(DefectIndexTest, QueriesHandOutEveryDefectThatMayMeetTheBox) {
    for (const Plate& p : kPlates) {
        SCOPED_TRACE(p.name);
        const std::vector<CDrawData_Defect> defects = MakePlate(p);
        const std::unique_ptr<CGlassDefectIndex> pIndex = IndexOf(defects);
        const CGlassDefectIndex& index = *pIndex;
        ASSERT_EQ(index.UsableCount(), defects.size());

        std::mt19937 random(7);
        std::uniform_real_distribution<double> x(-200, 1700), y(-200, 1500), unit(0, 1);
        for (int q = 0; q < 60; ++q) {
            const double x0 = x(random), y0 = y(random), w = q % 10 == 0 ? 900 : unit(random) * 20;
            const GlassBox box = {x0, y0, x0 + w, y0 + w * 0.6};
            const double gx = q % 3, gy = q % 4;
            std::set<uint32_t> handed;
            size_t nTwice = 0;
            index.VisitNear(box, gx, gy, [&](const uint32_t* a, const uint32_t* b) {
                for (; a != b; ++a)
                    nTwice += !handed.insert(*a).second;
            });
            EXPECT_EQ(nTwice, 0u) << "query " << q << ": a defect handed out twice";
            long nHighest = -1;
            for (size_t i = 0; i < defects.size(); ++i) {
                if (!Meets(defects[i], box, gx, gy))
                    continue;
                EXPECT_TRUE(handed.count(static_cast<uint32_t>(i)))
                    << "query " << q << ": defect " << i << " meets the box but was left out";
                nHighest = static_cast<long>(i);
            }
            // The highest whose extent meets the box, as the hit-test asks.
            const long nFound = index.HighestNear(
                box, gx, gy, [&](uint32_t i) { return Meets(defects[i], box, gx, gy); });
            EXPECT_EQ(nFound, nHighest) << "query " << q;
        }
        // A box that is not a number visits every defect once.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        size_t nAll = 0;
        index.VisitNear({nan, 0, nan, 0}, 0, 0,
                        [&](const uint32_t* a, const uint32_t* b) { nAll += b - a; });
        EXPECT_EQ(nAll, defects.size());
    }
}

TEST(DefectIndexTest, AQueryWhereNothingLiesLooksAtAFewCandidates) {
    // The candidates a hit-test's box (a pixel grown by a mark's reach, a few units) is
    // handed: those whose extent really meets it, a few times over for the largest (each
    // nested index grows the box by its own largest extent, at most its cells' side), and a
    // few cells' worth besides (eight defects a cell on average, the cells about the box,
    // and the short lists of the nested indices). Without the far centres' own index one
    // centre at 1e30 put every defect in one cell; without the large defects' own, every
    // query looked at all of them.
    const size_t kPerMeeting = 4, kSlack = 1000;
    for (const Plate& p : kPlates) {
        SCOPED_TRACE(p.name);
        const std::vector<CDrawData_Defect> defects = MakePlate(p);
        const std::unique_ptr<CGlassDefectIndex> pIndex = IndexOf(defects);
        const CGlassDefectIndex& index = *pIndex;
        std::mt19937 random(11);
        std::uniform_real_distribution<double> x(0, 1500), y(0, 1300);
        size_t nWorst = 0;
        for (int q = 0; q < 200; ++q) {
            const double px = x(random), py = y(random), grow = 3.0;
            const GlassBox box = {px, py, px, py};
            size_t nMeeting = 0, nTried = 0;
            for (const CDrawData_Defect& d : defects)
                nMeeting += Meets(d, box, grow, grow);
            index.HighestNear(box, grow, grow, [&](uint32_t) {
                ++nTried;
                return false;
            });
            const size_t nAllowed = kPerMeeting * nMeeting + kSlack;
            nWorst = (std::max)(nWorst, nTried > nAllowed ? nTried - nAllowed : 0);
        }
        EXPECT_EQ(nWorst, 0u) << "candidates tried beyond " << kPerMeeting
                              << " per defect that meets the box and " << kSlack;
    }
}

TEST(DefectIndexTest, ALongListSortedRowByRowAnswersAsBruteForceDoes) {
    // Over two million defects the grid is sorted row of cells by row: every query must still
    // hand out every defect that may meet its box, each run ascending, whatever the threads.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(0, 1500), y(0, 1300), unit(0, 1);
    std::normal_distribution<float> spread(0, 30);
    std::vector<CDrawData_Defect> defects;
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 2200000; ++i) {
        CDrawData_Defect d = Defect(i, x(random), y(random));
        if (i % 3 == 0)
            d.m_ptPos = D2D1::Point2F(700 + spread(random), 600 + spread(random)); // a cluster
        if (i % 1000 == 7)
            d.m_ptPos.x = 1e30f; // far
        else if (i % 300 == 11)
            d.m_szSize = D2D1::SizeF(unit(random) * 200, unit(random) * 40); // often large
        else if (i % 5000 == 13)
            d.m_ptPos.y = kNaN; // unusable
        defects.push_back(d);
    }
    const std::unique_ptr<CGlassDefectIndex> pIndex = IndexOf(defects);
    // Shared by two to four threads (chunks of the list, then ranges of rows), the sort
    // builds the same index: the same runs for every query, in the same order.
    for (int nThreads : {2, 3, 4}) {
        SCOPED_TRACE(::testing::Message() << nThreads << " threads");
        const std::unique_ptr<CGlassDefectIndex> pShared = IndexOf(defects, nThreads);
        EXPECT_EQ(pIndex->MemoryBytes(), pShared->MemoryBytes());
        EXPECT_EQ(pIndex->OffGridCount(), pShared->OffGridCount());
        std::mt19937 boxes(23);
        std::uniform_real_distribution<double> bx(-100, 1600), by(-100, 1400), size(0, 40);
        for (int q = 0; q < 100; ++q) {
            const double x0 = bx(boxes), y0 = by(boxes), w = size(boxes);
            const GlassBox box = {x0, y0, x0 + w, y0 + w};
            std::vector<uint32_t> one, shared;
            pIndex->VisitNear(box, 2, 2, [&](const uint32_t* a, const uint32_t* b) {
                one.insert(one.end(), a, b);
            });
            pShared->VisitNear(box, 2, 2, [&](const uint32_t* a, const uint32_t* b) {
                shared.insert(shared.end(), a, b);
            });
            ASSERT_EQ(one, shared) << "query " << q;
        }
    }
    std::mt19937 boxes(17);
    std::uniform_real_distribution<double> bx(-100, 1600), by(-100, 1400), size(0, 40);
    for (int q = 0; q < 40; ++q) {
        const double x0 = bx(boxes), y0 = by(boxes), w = size(boxes);
        const GlassBox box = {x0, y0, x0 + w, y0 + w};
        std::set<uint32_t> handed;
        bool bAscending = true;
        pIndex->VisitNear(box, 2, 2, [&](const uint32_t* a, const uint32_t* b) {
            for (const uint32_t* p = a; p != b; ++p) {
                bAscending = bAscending && (p == a || p[-1] < *p);
                handed.insert(*p);
            }
        });
        EXPECT_TRUE(bAscending) << "query " << q;
        size_t nMissing = 0;
        for (size_t i = 0; i < defects.size(); ++i)
            nMissing += Meets(defects[i], box, 2, 2) && !handed.count(static_cast<uint32_t>(i));
        EXPECT_EQ(nMissing, 0u) << "query " << q;
    }
}

} // namespace
