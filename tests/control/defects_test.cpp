// The data a host hands over: defects, classes and cells, what each setter releases and
// repaints, and inputs that are bad in every way a host can make them.
#include "support/map.h"

#include "control/map_state.h"

#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace gdm_test {
namespace {

// Ordered comparisons with a NaN are false, so a plain "less than the minimum" check lets it
// through. The tests use it as a position, a size, a mark size and an opacity.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

static_assert(sizeof(CDrawData_Defect) <= 24, "a defect record is at most 24 bytes");
// A member that owns something, such as a string, would fail here at compile time.
static_assert(std::is_trivially_copyable<CDrawData_Defect>::value,
              "defects are plain records, copied as bytes");

// A 600 x 400 control in a host with a few defects.
class DefectsTest : public HostedMapTest {
protected:
    // The array is gone once this returns, so later reads work only if the control keeps its own
    // copy. The ids 7, 8 and 9 differ from the indices 0, 1 and 2, so a test can't mistake one for
    // the other.
    void SetSome() {
        const CDrawData_Defect defects[] = {MakeDefect(7, 0, 100, 100), MakeDefect(8, 1, 700, 650),
                                            MakeDefect(9, 2, 1400, 1200, 20, 10)};
        m_map->SetDefects(defects, 3);
    }
};

TEST_F(DefectsTest, SetDefectsCopiesAndReplaces) {
    CDrawData_Defect defects[] = {MakeDefect(1, 0, 10, 20), MakeDefect(2, 3, 30, 40, 5, 6)};
    m_map->SetDefects(defects, 2);
    // Changes the caller's record after the call. GetDefect(0) must still give id 1, which it
    // would not if the control had kept the pointer.
    defects[0].m_nID = 99;
    ASSERT_EQ(2u, m_map->GetDefectCount());
    ASSERT_NE(nullptr, m_map->GetDefect(0));
    EXPECT_EQ(1, m_map->GetDefect(0)->m_nID);
    EXPECT_EQ(3u, m_map->GetDefect(1)->m_nClass);
    EXPECT_EQ(6.0f, m_map->GetDefect(1)->m_szSize.height);
    EXPECT_EQ(nullptr, m_map->GetDefect(2));
    // The largest size_t: a bound check written as index + 1 <= count would wrap to 0 and let it
    // through.
    EXPECT_EQ(nullptr, m_map->GetDefect(static_cast<size_t>(-1)));

    // Starts at the second record with a count of 1. Id 2 at index 0 shows that the new list
    // replaces the old one and is not appended to it.
    m_map->SetDefects(defects + 1, 1);
    EXPECT_EQ(1u, m_map->GetDefectCount());
    EXPECT_EQ(2, m_map->GetDefect(0)->m_nID);

    m_map->ClearDefects();
    EXPECT_EQ(0u, m_map->GetDefectCount());
    EXPECT_EQ(nullptr, m_map->GetDefect(0));
    // The index built over the records has to go with them, or a search could lead to defects that
    // no longer exist.
    EXPECT_EQ(nullptr, m_map->m_pState->m_defects.Index());
}

// Every round paints first so that the three layers exist, then runs one action with the journal
// on. A null layer pointer shows what the action released, InvalidateRect shows whether it asked
// for a repaint, and the calls of a second paint show what had to be rebuilt.
TEST_F(DefectsTest, EachSetterReleasesOnlyItsLayer) {
    // No case has Glass as its value, so the glass layer must outlive every action in the table.
    enum Released { None, Glass, Cell, Defect_ };
    static const struct {
        const char* name;
        std::function<void(CTestMap&)> action;
        Released released; // the layer the action drops
        bool repaint;      // whether it invalidates the window
    } cases[] = {
        {"new defects",
         [](CTestMap& m) {
             const CDrawData_Defect d = MakeDefect(1, 0, 500, 500);
             m.SetDefects(&d, 1);
         },
         Defect_, true},
        {"no defects", [](CTestMap& m) { m.ClearDefects(); }, Defect_, true},
        {"the same defects again",
         [](CTestMap& m) {
             // A separate copy with equal content at another address: the setter can find that
             // nothing changed only by comparing the records, not the pointers.
             std::vector<CDrawData_Defect> same(m.m_pState->m_defects.Data(),
                                                m.m_pState->m_defects.Data() + m.GetDefectCount());
             m.SetDefects(same.data(), same.size());
         },
         None, false},
        {"new cells",
         [](CTestMap& m) {
             std::vector<CDrawData> cells(1);
             cells[0].m_rcDraw = D2D1::RectF(0, 0, 50, 50);
             m.SetCells(cells);
         },
         Cell, true},
        {"the same cells again",
         [](CTestMap& m) {
             std::vector<CDrawData> same(m.GetCells());
             m.SetCells(same);
         },
         None, false},
        {"a class's colour",
         [](CTestMap& m) {
             // This style stays on class 1 for the later rounds, since the setup of a round does
             // not reset classes. The next case builds on it.
             CDrawData_DefectClass style;
             style.m_nColor = 0x123456;
             m.SetDefectClass(1, style);
         },
         Defect_, true},
        {"a class's name only",
         [](CTestMap& m) {
             CDrawData_DefectClass style;
             // Reads the style in force first, so the colour 0x123456 from the case before is kept
             // and just the name differs. Starting from a default style would change the colour
             // too and release the defect layer.
             m.GetDefectClass(1, style);
             style.m_strName = "Scratch";
             m.SetDefectClass(1, style);
         },
         None, true},
        {"the built-in style set as it is",
         [](CTestMap& m) {
             CDrawData_DefectClass style;
             // Class 2 has no style of its own yet, so this fills in the palette's. Setting it
             // back stores an entry that draws the same, hence a repaint but no release.
             m.GetDefectClass(2, style);
             m.SetDefectClass(2, style);
         },
         None, true},
        {"a highlight", [](CTestMap& m) { m.SetHighlightDefect(1); }, None, true},
        {"no highlight, as before", [](CTestMap& m) { m.SetHighlightDefect(-1); }, None, false},
        {"a highlight out of range", [](CTestMap& m) { m.SetHighlightDefect(3); }, None, false},
        {"density mode", [](CTestMap& m) { m.SetDefectViewMode(GDM_DEFECTS_DENSITY); }, Defect_,
         true},
        {"marks mode, as before", [](CTestMap& m) { m.SetDefectViewMode(GDM_DEFECTS_MARKS); }, None,
         false},
        {"an unknown mode", [](CTestMap& m) { m.SetDefectViewMode(7); }, None, false},
        {"the legend", [](CTestMap& m) { m.SetLegendVisible(TRUE); }, None, true},
        {"no legend, as before", [](CTestMap& m) { m.SetLegendVisible(FALSE); }, None, false},
        {"hiding the cells", [](CTestMap& m) { m.SetLayerVisible(GDM_LAYER_CELL, FALSE); }, None,
         true},
        {"showing the glass, as before", [](CTestMap& m) { m.SetLayerVisible(GDM_LAYER_GLASS, 5); },
         None, false},
        {"an unknown layer", [](CTestMap& m) { m.SetLayerVisible(3, FALSE); }, None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings back the three defects, no highlight, no legend and marks mode, which the "as
        // before" cases rely on to be no change. Cells and class styles carry over from round to
        // round.
        SetSome();
        m_map->SetHighlightDefect(-1);
        m_map->SetLegendVisible(FALSE);
        m_map->SetDefectViewMode(GDM_DEFECTS_MARKS);
        Paint(*m_map);
        ASSERT_NE(nullptr, m_map->m_pGlassLayer);
        ASSERT_NE(nullptr, m_map->m_pCellLayer);
        ASSERT_NE(nullptr, m_map->m_pDefectLayer);

        // Started after the setup and its paint, so that the InvalidateRect calls counted below
        // are the action's own.
        pt::StartJournal();
        c.action(*m_map);
        std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();

        EXPECT_EQ(c.released == Glass, m_map->m_pGlassLayer == nullptr);
        EXPECT_EQ(c.released == Cell, m_map->m_pCellLayer == nullptr);
        EXPECT_EQ(c.released == Defect_, m_map->m_pDefectLayer == nullptr);
        EXPECT_EQ(c.repaint ? 1u : 0u, CallsOf(calls, "InvalidateRect").size());

        // Whatever changed, the next paint rebuilds only what was dropped.
        pt::StartJournal();
        Paint(*m_map);
        calls = pt::Journal();
        pt::StopJournal();
        EXPECT_EQ(c.released == Cell ? 1u : 0u,
                  CallsOf(calls, "CreateCompatibleRenderTarget").size());
        // The cell layer is rebuilt through a render target, the defect layer through a bitmap.
        // "no defects" drops its layer too but leaves nothing to upload, so it expects 0 bitmaps.
        EXPECT_EQ(c.released == Defect_ && m_map->GetDefectCount() != 0 ? 1u : 0u,
                  CallsOf(calls, "CreateBitmap").size());
        // Undoes "hiding the cells", as the setup of a round leaves layer visibility alone.
        m_map->SetLayerVisible(GDM_LAYER_CELL, TRUE);
    }
}

TEST_F(DefectsTest, AControlWithoutDefectsNeverMakesTheirLayer) {
    // Emptying what was never filled changes nothing, and the paints stay as they were.
    Paint(*m_map);
    pt::StartJournal();
    m_map->ClearDefects();
    m_map->SetDefects(nullptr, 0);
    m_map->SetCells(std::vector<CDrawData>(m_map->GetCells()));
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(calls.empty()) << calls.front().op;
    // Forces the next paint to build from nothing. With the layers still cached, a missing
    // CreateBitmap would prove little.
    m_map->ReleaseAllLayers();
    pt::StartJournal();
    Paint(*m_map);
    calls = pt::Journal();
    pt::StopJournal();
    EXPECT_EQ(nullptr, m_map->m_pDefectLayer);
    EXPECT_TRUE(CallsOf(calls, "CreateBitmap").empty());
    EXPECT_EQ(2u, CallsOf(calls, "DrawBitmap").size());
}

TEST_F(DefectsTest, ClassesWithoutAStyleTakeThePalette) {
    // Twelve built-in colours, all different, repeating after twelve classes.
    std::vector<UINT> colours;
    for (UINT c = 0; c < 12; ++c) {
        CDrawData_DefectClass style;
        // FALSE means that the class has no style of its own, yet the style is filled in with the
        // palette's values.
        EXPECT_FALSE(m_map->GetDefectClass(c, style));
        EXPECT_EQ(0, style.m_nShape);
        EXPECT_EQ(5.0f, style.m_fMarkSize);
        EXPECT_TRUE(style.m_bVisible);
        EXPECT_EQ(1.0f, style.m_fOpacity);
        EXPECT_EQ(colours.end(), std::find(colours.begin(), colours.end(), style.m_nColor));
        colours.push_back(style.m_nColor);
    }
    CDrawData_DefectClass style;
    // 15 % 12 = 3, so class 15 shares its colour with class 3.
    m_map->GetDefectClass(12 + 3, style);
    EXPECT_EQ(colours[3], style.m_nColor);
    m_map->GetDefectClass(0xFFFFFFFFu, style);
    // 4294967295 % 12 is 3 as well. The largest class number is an ordinary one, and below it
    // takes a style like any other.
    EXPECT_EQ(colours[0xFFFFFFFFu % 12], style.m_nColor);

    CDrawData_DefectClass mine;
    mine.m_strName = "Bubble";
    mine.m_nColor = 0x00FF00;
    mine.m_nShape = 1;
    m_map->SetDefectClass(0xFFFFFFFFu, mine);
    ASSERT_TRUE(m_map->GetDefectClass(0xFFFFFFFFu, style));
    EXPECT_STREQ("Bubble", static_cast<LPCSTR>(style.m_strName));
    EXPECT_EQ(0x00FF00u, style.m_nColor);
    // The class next to the one just set must still be without a style.
    EXPECT_FALSE(m_map->GetDefectClass(0xFFFFFFFEu, style));
}

// Classes set in any order, a class set again included, give the same list: each class
// its last style, in the order of the class numbers, whether they came ascending,
// descending or shuffled (the descending order once cost a move of every class set before).
TEST_F(DefectsTest, ClassesSetInAnyOrderGiveTheSameList) {
    constexpr UINT kClasses = 3000;
    // Class numbers 3, 10, 17 and so on up to 2999 * 7 + 3 = 20996. The gaps keep a class number
    // from passing for its position in the list.
    std::vector<UINT> ascending(kClasses);
    for (UINT c = 0; c < kClasses; ++c)
        ascending[c] = c * 7 + 3;
    std::vector<UINT> descending(ascending.rbegin(), ascending.rend());
    std::vector<UINT> shuffled = ascending;
    // Swaps each element with one at or before it, at a position computed from i rather than drawn
    // at random. The order is the same in every run and remains a permutation, so each class still
    // occurs once.
    for (size_t i = shuffled.size() - 1; i > 0; --i)
        std::swap(shuffled[i], shuffled[(i * 2654435761u) % (i + 1)]);
    // The style follows from the class number, so it can be computed again for the check. Class 10
    // gets colour 405030, or 405031 when set again, shape 0 and size 2. Sizes stay within 1 to 9.
    auto styleOf = [](UINT c, bool again) {
        CDrawData_DefectClass style;
        style.m_nColor = (c * 40503u + (again ? 1u : 0u)) & 0xFFFFFFu;
        style.m_nShape = static_cast<int>(c % 5);
        style.m_fMarkSize = static_cast<FLOAT>(1 + c % 9);
        return style;
    };
    const struct {
        const char* name;
        const std::vector<UINT>* order;
    } cases[] = {{"ascending", &ascending}, {"descending", &descending}, {"shuffled", &shuffled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new control for each order, so that no class set in the round before can hide a
        // missing one.
        CTestMap map;
        for (UINT n : *c.order)
            map.SetDefectClass(n, styleOf(n, false));
        // Every tenth class once more, with another colour: the last style wins.
        for (size_t i = 0; i < c.order->size(); i += 10)
            map.SetDefectClass((*c.order)[i], styleOf((*c.order)[i], true));
        // The 300 repeated classes must replace their entries and not add to them, so the size
        // stays 3000.
        const DefectClassList& list = map.m_pState->m_defects.Classes();
        ASSERT_EQ(kClasses, list.size());
        UINT previous = 0;
        bool first = true;
        for (const auto& entry : list) {
            // Strictly greater, so a class listed twice fails as well as one out of order.
            EXPECT_TRUE(first || entry.first > previous) << entry.first;
            previous = entry.first;
            first = false;
        }
        for (size_t i = 0; i < c.order->size(); ++i) {
            const UINT n = (*c.order)[i];
            CDrawData_DefectClass got;
            ASSERT_TRUE(map.GetDefectClass(n, got)) << n;
            // The position in the order, not the class number, decides which classes were set
            // twice, so i runs over the same order as the setting loops.
            EXPECT_EQ(styleOf(n, i % 10 == 0).m_nColor, got.m_nColor) << n;
            EXPECT_EQ(static_cast<int>(n % 5), got.m_nShape) << n;
        }
        CDrawData_DefectClass got;
        // 21003, one step of 7 past the largest class set: a search that runs to the end of the
        // list must report nothing found.
        EXPECT_FALSE(map.GetDefectClass(kClasses * 7 + 3, got));
    }
}

TEST_F(DefectsTest, CellsReplaceTheDefaultCell) {
    ASSERT_EQ(1u, m_map->GetCells().size());
    EXPECT_EQ(0xD2D237u, m_map->GetCells()[0].m_nFillColor);
    m_map->SetCells(std::vector<CDrawData>());
    EXPECT_TRUE(m_map->GetCells().empty());
    Paint(*m_map);
    EXPECT_NE(nullptr, m_map->m_pCellLayer) << "an empty list still makes its layer";

    std::vector<CDrawData> cells(2);
    cells[1].m_strName = "B2";
    m_map->SetCells(cells);
    ASSERT_EQ(2u, m_map->GetCells().size());
    EXPECT_STREQ("B2", static_cast<LPCSTR>(m_map->GetCells()[1].m_strName));
    // Setting the list it holds by reference is the same list.
    m_map->SetCells(m_map->GetCells());
    // A setter that emptied its list before copying from the argument would end with no cells
    // here.
    EXPECT_EQ(2u, m_map->GetCells().size());
}

TEST_F(DefectsTest, BadListsAreRefusedWhole) {
    // Gives the control a list to lose: a refused call must leave these three in place, neither
    // emptied nor partly replaced.
    SetSome();
    const CDrawData_Defect one[] = {MakeDefect(1, 0, 1, 1)};
    // Neither call may read past the one record it was given.
    m_map->SetDefects(one, GDM_MAX_DEFECTS + 1);
    EXPECT_EQ(3u, m_map->GetDefectCount());
    // With this count, a size in bytes computed as count times record size wraps round, so the
    // count itself has to be checked before any arithmetic.
    m_map->SetDefects(one, std::numeric_limits<size_t>::max());
    EXPECT_EQ(3u, m_map->GetDefectCount());
    m_map->SetDefects(nullptr, 5);
    EXPECT_EQ(3u, m_map->GetDefectCount());
    EXPECT_EQ(7, m_map->GetDefect(0)->m_nID);
}

TEST_F(DefectsTest, NonFiniteDefectsAreKeptButNeverDrawnHitOrFound) {
    // Every index is the id less one. Index 4 is the one good record. Indices 2 and 3 lie at the
    // same point with a non-finite width or height, so the hit-test has to pass over them.
    const CDrawData_Defect defects[] = {
        MakeDefect(1, 0, kNaN, 100),         MakeDefect(2, 0, 100, kInf),
        MakeDefect(3, 0, 750, 650, kNaN, 1), MakeDefect(4, 0, 750, 650, 1, -kInf),
        MakeDefect(5, 0, 750, 650),          MakeDefect(6, 0, -kInf, kNaN, kInf, kNaN)};
    m_map->SetDefects(defects, 6);
    ASSERT_EQ(6u, m_map->GetDefectCount());
    // The record is kept as it was given, NaN included, so the indices of the host's list stay
    // valid.
    EXPECT_TRUE(std::isnan(m_map->GetDefect(0)->m_ptPos.x));

    std::vector<size_t> found;
    // An unbounded rectangle takes in every finite position, so what is missing from the result
    // was left out for its values and not for its place.
    EXPECT_EQ(1u, m_map->GetDefectsInRect(D2D1::RectF(-kInf, -kInf, kInf, kInf), found));
    EXPECT_EQ(std::vector<size_t>{4}, found);
    ASSERT_EQ(1u, m_map->m_pState->m_defects.ClassCounts().size());
    // The count for class 0 is 1 and not 6: the defects that cannot be drawn are left out of it.
    EXPECT_EQ(1u, m_map->m_pState->m_defects.ClassCounts()[0].second);

    D2D1_POINT_2F client;
    ASSERT_TRUE(m_map->GlassToClient(D2D1::Point2F(750, 650), client));
    const CPoint pt(static_cast<int>(client.x), static_cast<int>(client.y));
    EXPECT_EQ(4, m_map->HitTestDefect(pt, 0));

    pt::StartJournal();
    Paint(*m_map);
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    ExpectFiniteDrawing(calls);
    EXPECT_EQ(1u, CallsOf(calls, "CreateBitmap").size());
    // A highlight of a defect that cannot be placed draws no ring.
    m_map->SetHighlightDefect(0);
    pt::StartJournal();
    Paint(*m_map);
    calls = pt::Journal();
    pt::StopJournal();
    // Index 0 is within the list, so it is the NaN position and not the index that keeps the ring
    // away.
    EXPECT_TRUE(CallsOf(calls, "DrawEllipse").empty());
}

TEST_F(DefectsTest, StyleValuesOutOfRangeAreBroughtIntoIt) {
    // Drawn and hit-tested alike, so the hit-test shows the size taken: a mark of s pixels
    // about the centre of pixel (300, 200) contains the centre of pixel (300 + k, 200) when
    // k <= s / 2.
    static const struct {
        const char* name;
        float size;
        float taken;
    } cases[] = {
        {"zero", 0.0f, 1.0f},
        {"negative", -5.0f, 1.0f},
        {"NaN", kNaN, 5.0f},
        {"beyond the largest", 1e9f, static_cast<float>(GDM_MAX_MARK_SIZE)},
        {"infinite", kInf, static_cast<float>(GDM_MAX_MARK_SIZE)},
        {"a fraction", 5.9f, 6.0f},
    };
    // A plate of the client's size at zoom 1: glass units are client pixels.
    CDrawData_Glass glass;
    glass.m_fGlassWidth = 600;
    glass.m_fGlassHeight = 400;
    m_map->SetDrawData_Glass(glass);
    m_map->SetMapZoomLevel(1.0f);
    // The centre of pixel (300, 200), so the centres of the pixels to its right lie a whole number
    // of pixels away.
    const CDrawData_Defect d = MakeDefect(1, 4, 300.5f, 200.5f);
    m_map->SetDefects(&d, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawData_DefectClass style;
        style.m_fMarkSize = c.size;
        // The opacity and the shape are bad in every round too, and neither may keep the mark from
        // being hit.
        style.m_fOpacity = kNaN;
        style.m_nShape = 17;
        m_map->SetDefectClass(4, style);
        // A size of 5 reaches floor(2.5) = 2, so pixel 302 is hit and 303 is not. 5.9 is taken as
        // 6 and reaches 3, where half of 5.9 itself would reach 2. A size of 1 reaches 0 and
        // covers pixel 300 alone.
        const int reach = static_cast<int>(std::floor(c.taken * 0.5f));
        EXPECT_EQ(0, m_map->HitTestDefect(CPoint(300 + reach, 200), 0));
        EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(300 + reach + 1, 200), 0));
        // Takes the same bad values through the drawing code as well as the hit-test.
        Paint(*m_map);
    }
}

} // namespace
} // namespace gdm_test
