// The draw records: defaults, colour conversion and copying.
#include <GlassDefectMap.h>

#include "support/map.h"

#include <gtest/gtest.h>

namespace {

// The comparisons are exact, with no tolerance, so this helper suits only values that are stored
// and read back unchanged. EXPECT rather than ASSERT lets one run report every edge that differs.
// A failure is reported at the lines in here, not at the caller's line.
void ExpectRect(const D2D1_RECT_F& rc, float l, float t, float r, float b) {
    EXPECT_EQ(l, rc.left);
    EXPECT_EQ(t, rc.top);
    EXPECT_EQ(r, rc.right);
    EXPECT_EQ(b, rc.bottom);
}

TEST(DrawRecords, DefaultCellRecord) {
    CDrawData d;
    EXPECT_EQ(0, d.m_nID);
    EXPECT_TRUE(d.m_strName.IsEmpty());
    EXPECT_EQ(0u, d.m_nLineColor);
    EXPECT_EQ(0u, d.m_nFillColor);
    // The f suffix matters: the float nearest to 0.01 is not the double 0.01, so comparing the
    // field with a plain 0.01 would fail.
    EXPECT_EQ(0.01f, d.m_fLineWidth);
    EXPECT_EQ(1.0f, d.m_fLineOpacity);
    EXPECT_EQ(1.0f, d.m_fFillOpacity);
    ExpectRect(d.m_rcDraw, 0, 0, 0, 0);
}

TEST(DrawRecords, DefaultGlassRecord) {
    CDrawData_Glass g;
    // Inherited fields, overridden by the glass record.
    EXPECT_EQ(0, g.m_nID);
    EXPECT_TRUE(g.m_strName.IsEmpty());
    EXPECT_EQ(0x969696u, g.m_nLineColor);
    EXPECT_EQ(0xC0C0C0u, g.m_nFillColor);
    EXPECT_EQ(1.0f, g.m_fLineWidth);
    EXPECT_EQ(1.0f, g.m_fLineOpacity);
    EXPECT_EQ(1.0f, g.m_fFillOpacity);
    // The default plate size is held twice, as the right and bottom edges here and as
    // m_fGlassWidth and m_fGlassHeight below. A new default size has to change both pairs of
    // expectations.
    ExpectRect(g.m_rcDraw, 0, 0, 1500, 1300);
    // Its own fields.
    EXPECT_EQ(0, g.m_nOriginCorner);
    EXPECT_EQ(3, g.m_nMarkCorner);
    EXPECT_EQ(1500.0f, g.m_fGlassWidth);
    EXPECT_EQ(1300.0f, g.m_fGlassHeight);
    EXPECT_EQ(300.0f, g.m_fRulerPitchX);
    EXPECT_EQ(300.0f, g.m_fRulerPitchY);
    EXPECT_EQ(1.0f, g.m_fRulerLineWidth);
    EXPECT_EQ(10.0f, g.m_fMarkSize);
    // Read as ConvertColor reads it, with red in the high byte, this is red 192 with no green or
    // blue.
    EXPECT_EQ(0xC00000u, g.m_nMarkColor);
}

TEST(DrawRecords, ColourConversion) {
    // Red sits in bits 16 to 23 (the reverse of a COLORREF); bits 24 to 31 are ignored,
    // and each channel is its byte divided by 255.
    static const struct {
        UINT color;
        float opacity;
        float r, g, b;
    } cases[] = {
        {0xC00000, 1.0f, 192 / 255.0f, 0.0f, 0.0f},
        {0xD2D237, 0.5f, 210 / 255.0f, 210 / 255.0f, 55 / 255.0f},
        {0xFFC00000, 1.0f, 192 / 255.0f, 0.0f, 0.0f},
        {0x12D2D237, 0.25f, 210 / 255.0f, 210 / 255.0f, 55 / 255.0f},
        {0x000000FF, 0.0f, 0.0f, 0.0f, 1.0f},
        {0xFFFFFF, 1.0f, 1.0f, 1.0f, 1.0f},
        {0x3C3C3C, 1.0f, 60 / 255.0f, 60 / 255.0f, 60 / 255.0f},
    };
    // The index goes into the trace before std::hex, which stays in force for the rest of the
    // stream, so the index prints in decimal and only the colour in hexadecimal.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(::testing::Message()
                     << "case " << i << " colour 0x" << std::hex << cases[i].color);
        // For 0xD2D237 the bytes are 0xD2, 0xD2 and 0x37, so the result is 210, 210 and 55, each
        // over 255. The comparisons are exact: a conversion that multiplied by a rounded 1/255
        // could differ in the last bit and fail.
        D2D1_COLOR_F c = CDrawData::ConvertColor(cases[i].color, cases[i].opacity);
        EXPECT_EQ(cases[i].r, c.r);
        EXPECT_EQ(cases[i].g, c.g);
        EXPECT_EQ(cases[i].b, c.b);
        // Alpha comes from the opacity argument alone. 0x12D2D237 with opacity 0.25 gives 0.25,
        // not 0x12 / 255.
        EXPECT_EQ(cases[i].opacity, c.a);
    }
}

// Every field gets a value that differs from its default and from the other fields of its type, so
// a copy that skips a field or swaps two of them shows up. A field added to the record needs such
// a value here and a comparison in ExpectSameGlass, or its copying goes untested.
CDrawData_Glass MakeOddGlass() {
    CDrawData_Glass g;
    g.m_nID = 42;
    g.m_strName = "plate A";
    g.m_nLineColor = 0x010203;
    g.m_nFillColor = 0x040506;
    g.m_fLineWidth = 2.5f;
    g.m_fLineOpacity = 0.25f;
    g.m_fFillOpacity = 0.75f;
    g.m_rcDraw = D2D1::RectF(1, 2, 3, 4);
    g.m_nOriginCorner = 2;
    g.m_nMarkCorner = 1;
    g.m_fGlassWidth = 11;
    g.m_fGlassHeight = 12;
    g.m_fRulerPitchX = 13;
    g.m_fRulerPitchY = 14;
    g.m_fRulerLineWidth = 15;
    g.m_fMarkSize = 16;
    g.m_nMarkColor = 0x171819;
    return g;
}

void ExpectSameGlass(const CDrawData_Glass& a, const CDrawData_Glass& b) {
    EXPECT_EQ(a.m_nID, b.m_nID);
    EXPECT_STREQ(a.m_strName, b.m_strName);
    EXPECT_EQ(a.m_nLineColor, b.m_nLineColor);
    EXPECT_EQ(a.m_nFillColor, b.m_nFillColor);
    EXPECT_EQ(a.m_fLineWidth, b.m_fLineWidth);
    EXPECT_EQ(a.m_fLineOpacity, b.m_fLineOpacity);
    EXPECT_EQ(a.m_fFillOpacity, b.m_fFillOpacity);
    // ExpectRect takes the expected edges as separate numbers, so the first record supplies them
    // and the second is the one checked.
    ExpectRect(b.m_rcDraw, a.m_rcDraw.left, a.m_rcDraw.top, a.m_rcDraw.right, a.m_rcDraw.bottom);
    EXPECT_EQ(a.m_nOriginCorner, b.m_nOriginCorner);
    EXPECT_EQ(a.m_nMarkCorner, b.m_nMarkCorner);
    EXPECT_EQ(a.m_fGlassWidth, b.m_fGlassWidth);
    EXPECT_EQ(a.m_fGlassHeight, b.m_fGlassHeight);
    EXPECT_EQ(a.m_fRulerPitchX, b.m_fRulerPitchX);
    EXPECT_EQ(a.m_fRulerPitchY, b.m_fRulerPitchY);
    EXPECT_EQ(a.m_fRulerLineWidth, b.m_fRulerLineWidth);
    EXPECT_EQ(a.m_fMarkSize, b.m_fMarkSize);
    EXPECT_EQ(a.m_nMarkColor, b.m_nMarkColor);
}

TEST(DrawRecords, CopyAndAssignmentCopyEveryFieldAndOwnTheirName) {
    const CDrawData_Glass source = MakeOddGlass();

    CDrawData_Glass copied(source);
    ExpectSameGlass(source, copied);

    // Declared first and assigned on the next line so that the assignment operator runs; an
    // initialiser with = would call the copy constructor again. The target holds the defaults
    // beforehand, so a field left unassigned differs from the source.
    CDrawData_Glass assigned;
    assigned = source;
    ExpectSameGlass(source, assigned);

    // The names are separate strings: changing a copy leaves the source alone.
    copied.m_strName = "changed";
    assigned.m_strName.Empty();
    EXPECT_STREQ("plate A", source.m_strName);

    CDrawData cell;
    cell.m_strName = "cell 7";
    // Despite the = this is copy construction, here of the base record on its own.
    CDrawData cellCopy = cell;
    cellCopy.m_strName += "!";
    EXPECT_STREQ("cell 7", cell.m_strName);
    EXPECT_STREQ("cell 7!", cellCopy.m_strName);
}

// Host and library share the records' declarations, so their fields must lie in the
// declared order: CDrawData's, then CDrawData_Glass's after its CDrawData part.
TEST(DrawRecords, FieldsLieInTheirDeclaredOrder) {
// The field is passed once as text, to name it, and once as the member itself. The object must be
// a named variable, since the macro uses it twice.
#define GDM_FIELD(object, field) gdm_test::MemberAt(#field, object, object.field)
    const CDrawData record;
    // The order of this list is the order being checked, so a new field belongs at its declared
    // place in it and in the glass list below.
    gdm_test::ExpectDeclaredOrder({GDM_FIELD(record, m_nID), GDM_FIELD(record, m_strName),
                                   GDM_FIELD(record, m_nLineColor), GDM_FIELD(record, m_nFillColor),
                                   GDM_FIELD(record, m_fLineWidth),
                                   GDM_FIELD(record, m_fLineOpacity),
                                   GDM_FIELD(record, m_fFillOpacity), GDM_FIELD(record, m_rcDraw)},
                                  0);

    // The glass record's own fields follow the last field of its CDrawData part (compilers
    // may place them in that part's tail padding, so the part's size is no bound).
    const CDrawData_Glass glass;
    // A reference, not a copy, so its address is that of the base part inside the glass record.
    // The check below then shows that this part starts where the whole record starts.
    const CDrawData& base = glass;
    EXPECT_EQ(static_cast<const void*>(&glass), static_cast<const void*>(&base));
    // The eight inherited fields come first and the record's own nine after them, in one list, so
    // the step from m_rcDraw to m_nOriginCorner is checked as well.
    gdm_test::ExpectDeclaredOrder(
        {GDM_FIELD(glass, m_nID), GDM_FIELD(glass, m_strName), GDM_FIELD(glass, m_nLineColor),
         GDM_FIELD(glass, m_nFillColor), GDM_FIELD(glass, m_fLineWidth),
         GDM_FIELD(glass, m_fLineOpacity), GDM_FIELD(glass, m_fFillOpacity),
         GDM_FIELD(glass, m_rcDraw), GDM_FIELD(glass, m_nOriginCorner),
         GDM_FIELD(glass, m_nMarkCorner), GDM_FIELD(glass, m_fGlassWidth),
         GDM_FIELD(glass, m_fGlassHeight), GDM_FIELD(glass, m_fRulerPitchX),
         GDM_FIELD(glass, m_fRulerPitchY), GDM_FIELD(glass, m_fRulerLineWidth),
         GDM_FIELD(glass, m_fMarkSize), GDM_FIELD(glass, m_nMarkColor)},
        0);
#undef GDM_FIELD
}

} // namespace
