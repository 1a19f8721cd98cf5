// Text formats and layouts: Carlito's metrics behind "Calibri", alignment in the layout box,
// DirectWrite's wrapping with emergency breaks, font fallback, argument checks, UTF-16
// handling, the journal and fault injection.
#include "dwrite_test_support.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace dwrite_test;
namespace pt = platform::testing;

namespace {

// Carlito's figures at 25 DIPs, as measured on this machine: "1500" is four digits of
// 0.50684 em, a line is 1.2207 em tall and its baseline lies 0.9522 em below its top.
constexpr float kDigitEm = 0.50684f;
// Advance width of one digit as a fraction of the font size, so widths at other sizes follow by
// scaling: at 12.5 DIPs "1500" is 4 * 0.50684 * 12.5 = 25.342 wide.
constexpr float kLineEm = 1.2207f;
constexpr float kBaselineEm = 0.9522f;
// The next three are the em figures above taken at 25 DIPs: 4 * 0.50684 * 25 = 50.684, 1.2207 * 25
// = 30.518 and 0.9522 * 25 = 23.805, a thousandth off the figure below and well within the
// tolerance. A change of font or of the fixture's font size has to change both sets.
constexpr float kWidth1500 = 50.684f;
constexpr float kLine25 = 30.518f;
constexpr float kBaseline25 = 23.804f;
// The figures above are given to three decimals, and Pango keeps positions in 1/1024 DIP:
// a hundredth of a DIP covers both, while whole-pixel rounding of metrics or glyph
// positions (hinted layout) would miss by a tenth or more.
constexpr float kMetricTolerance = 0.01f;

// NaN compares false with everything, so a range check written as "reject if below zero" would let
// it through. The argument tests pass it beside negative and infinite values for that reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Asks twice: the first call has no buffer and is expected to fail, but it stores the number of
// lines, so its result is ignored and the vector is sized from the count. The second call must
// then succeed. The check is an EXPECT because an ASSERT cannot be used in a function that returns
// a value.
std::vector<DWRITE_LINE_METRICS> LineMetrics(IDWriteTextLayout* layout) {
    UINT32 count = 0;
    layout->GetLineMetrics(nullptr, 0, &count);
    std::vector<DWRITE_LINE_METRICS> lines(count);
    EXPECT_EQ(S_OK, layout->GetLineMetrics(lines.data(), count, &count));
    return lines;
}

// Copies out the journaled calls with this operation name, in journal order. Tests use it to count
// the calls of one kind and to read their object, result, values and text without depending on
// what else was recorded.
std::vector<pt::Call> CallsOf(const char* op) {
    std::vector<pt::Call> calls;
    for (const pt::Call& c : pt::Journal())
        if (c.op == op)
            calls.push_back(c);
    return calls;
}

} // namespace

// Checks that metrics grow in proportion to the font size. The em figures carry rounding errors
// that grow with the size too: at 100 DIPs the line height 122.07 may be off by 0.005, which still
// fits the tolerance of 0.01.
TEST_F(DWriteTest, CalibriLaysOutWithCarlitoMetricsAtEverySize) {
    static const struct { float size; } cases[] = {{25.0f}, {12.5f}, {10.0f}, {37.5f}, {100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        // A format of its own for each size; without the explicit last argument to MakeLayout
        // below, the fixture's 25-DIP format would be used and four of the five cases would
        // measure the wrong size.
        Ref<IDWriteTextFormat> format(MakeFormat(u"Calibri", c.size));
        Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 10000.0f, 1000.0f, format.get()));
        DWRITE_TEXT_METRICS m = Metrics(layout.get());
        EXPECT_NEAR(4 * kDigitEm * c.size, m.width, kMetricTolerance);
        EXPECT_NEAR(kLineEm * c.size, m.height, kMetricTolerance);
        // Leading and near alignment are the defaults, so the text starts exactly at the corner of
        // the box. The exact comparison is possible because no width or height enters into these
        // two values.
        EXPECT_EQ(0.0f, m.left);
        EXPECT_EQ(0.0f, m.top);
        EXPECT_EQ(1u, m.lineCount);
        std::vector<DWRITE_LINE_METRICS> lines = LineMetrics(layout.get());
        ASSERT_EQ(1u, lines.size());
        EXPECT_NEAR(kBaselineEm * c.size, lines[0].baseline, kMetricTolerance);
        EXPECT_NEAR(kLineEm * c.size, lines[0].height, kMetricTolerance);
        EXPECT_EQ(4u, lines[0].length);
    }
}

// Fixes the figures for a box wider than the text but far lower than a line. The height reported
// is that of the text, 30.518, and not the 10 DIPs of the box, which come back separately as
// layoutHeight.
TEST_F(DWriteTest, RulerLabelMetricsMatchTheMeasuredFigures) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    DWRITE_TEXT_METRICS m = Metrics(layout.get());
    EXPECT_NEAR(kWidth1500, m.width, kMetricTolerance);
    // The text has no trailing spaces, so both widths have to agree here; the wrapping test covers
    // the case where they differ.
    EXPECT_NEAR(kWidth1500, m.widthIncludingTrailingWhitespace, kMetricTolerance);
    EXPECT_NEAR(kLine25, m.height, kMetricTolerance);
    EXPECT_EQ(56.0f, m.layoutWidth);
    EXPECT_EQ(10.0f, m.layoutHeight);
    // Digits in a left-to-right paragraph need no reordering, which counts as a depth of 1 and not
    // 0.
    EXPECT_EQ(1u, m.maxBidiReorderingDepth);
    std::vector<DWRITE_LINE_METRICS> lines = LineMetrics(layout.get());
    ASSERT_EQ(1u, lines.size());
    EXPECT_NEAR(kBaseline25, lines[0].baseline, kMetricTolerance);

    // The ink of the digits lies inside the box across (they are narrower than 56) and
    // below it (the line is three times as tall as the 10-DIP box).
    DWRITE_OVERHANG_METRICS overhang{};
    // Overhangs are measured outwards from the edges of the layout box: positive means ink beyond
    // the edge, negative means ink that stops short of it.
    ASSERT_EQ(S_OK, layout->GetOverhangMetrics(&overhang));
    EXPECT_LT(overhang.left, 0.0f);
    EXPECT_LT(overhang.right, 0.0f);
    EXPECT_LT(overhang.top, 0.0f) << "digits start below the top of the line";
    // 23.804 - 10 = 13.804 DIPs of ink below the box. This is measured on glyph outlines and not
    // on line metrics, and round digits may dip a little under the baseline, hence the wide
    // tolerance of half a DIP.
    EXPECT_NEAR(kBaseline25 - 10.0f, overhang.bottom, 0.5f) << "digits end on the baseline";
}

// Runs one line of text through the alignments and both horizontal reading directions and compares
// the left edge with the free space it should leave. At a width of 100 the free space is 100 -
// 50.684 = 49.316: trailing text starts there, centred text starts at 24.658, leading text at 0.
TEST_F(DWriteTest, TextAlignmentPlacesTheTextAcrossTheMaximumWidth) {
    // One digit is 50.684 / 4 = 12.671 DIPs wide, since the digits of this font share one advance
    // width.
    constexpr float kDigit = kWidth1500 / 4;
    static const struct {
        const char16_t* text;
        DWRITE_TEXT_ALIGNMENT alignment;
        DWRITE_READING_DIRECTION direction;
        float maxWidth;
        // Expected left edge relative to the box. It goes negative when the text is wider than the
        // box: a 12.671-wide digit centred in 5 DIPs starts at (5 - 12.671) / 2 = -3.8355.
        float left;
        float width;
    } cases[] = {
        {u"1500", DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT, 100.0f,
         0.0f, kWidth1500},
        {u"1500", DWRITE_TEXT_ALIGNMENT_TRAILING, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT, 100.0f,
         100.0f - kWidth1500, kWidth1500},
        {u"1500", DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT, 100.0f,
         (100.0f - kWidth1500) / 2, kWidth1500},
        // The ruler's label boxes at the view scales 0.5 and 0.2769231.
        {u"1500", DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT, 56.0f,
         (56.0f - kWidth1500) / 2, kWidth1500},
        {u"1500", DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT, 101.1111f,
         (101.1111f - kWidth1500) / 2, kWidth1500},
        // A single line is not stretched by justification.
        {u"1500", DWRITE_TEXT_ALIGNMENT_JUSTIFIED, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT, 100.0f,
         0.0f, kWidth1500},
        // One character wider than its box stays centred on the box, overhanging both sides.
        {u"1", DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_READING_DIRECTION_LEFT_TO_RIGHT, 5.0f,
         (5.0f - kDigit) / 2, kDigit},
        // Right to left, leading and trailing trade sides.
        {u"1500", DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_READING_DIRECTION_RIGHT_TO_LEFT, 100.0f,
         100.0f - kWidth1500, kWidth1500},
        {u"1500", DWRITE_TEXT_ALIGNMENT_TRAILING, DWRITE_READING_DIRECTION_RIGHT_TO_LEFT, 100.0f,
         0.0f, kWidth1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << " direction "
                                        << c.direction << " width " << c.maxWidth);
        Ref<IDWriteTextLayout> layout(MakeLayout(c.text, c.maxWidth, 10.0f));
        EXPECT_EQ(S_OK, layout->SetTextAlignment(c.alignment));
        // The direction is set after the alignment, and the position must follow from both.
        // Leading text read right to left sits against the right edge, so its left is 49.316 where
        // left-to-right text has 0.
        EXPECT_EQ(S_OK, layout->SetReadingDirection(c.direction));
        // The getter returns the alignment as it was set. Under right-to-left reading the two
        // sides trade places in the computed position, not in the stored value.
        EXPECT_EQ(c.alignment, layout->GetTextAlignment());
        DWRITE_TEXT_METRICS m = Metrics(layout.get());
        EXPECT_NEAR(c.left, m.left, kMetricTolerance);
        EXPECT_NEAR(c.width, m.width, kMetricTolerance);
        EXPECT_EQ(0.0f, m.top);
        EXPECT_EQ(1u, m.lineCount);
    }
}

// The vertical counterpart of the test above, with one line of 30.518 DIPs. In a box of 100, far
// alignment gives a top of 69.482 and centring 34.741; in a box of 10 the same formulas give
// -20.518 and -10.259, so the result must not be clamped to 0.
TEST_F(DWriteTest, ParagraphAlignmentPlacesTheTextWithinTheMaximumHeight) {
    static const struct {
        DWRITE_PARAGRAPH_ALIGNMENT alignment;
        float maxHeight;
        float top;
    } cases[] = {
        {DWRITE_PARAGRAPH_ALIGNMENT_NEAR, 100.0f, 0.0f},
        {DWRITE_PARAGRAPH_ALIGNMENT_FAR, 100.0f, 100.0f - kLine25},
        {DWRITE_PARAGRAPH_ALIGNMENT_CENTER, 100.0f, (100.0f - kLine25) / 2},
        // Text taller than its box keeps its alignment and leaves the box.
        {DWRITE_PARAGRAPH_ALIGNMENT_NEAR, 10.0f, 0.0f},
        {DWRITE_PARAGRAPH_ALIGNMENT_FAR, 10.0f, 10.0f - kLine25},
        {DWRITE_PARAGRAPH_ALIGNMENT_CENTER, 10.0f, (10.0f - kLine25) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "alignment " << c.alignment << " height " << c.maxHeight);
        Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 100.0f, c.maxHeight));
        EXPECT_EQ(S_OK, layout->SetParagraphAlignment(c.alignment));
        DWRITE_TEXT_METRICS m = Metrics(layout.get());
        EXPECT_NEAR(c.top, m.top, kMetricTolerance);
        // The height has to stay that of the line in each case, also where the box is lower than
        // the text: alignment moves the text and does not shrink it.
        EXPECT_NEAR(kLine25, m.height, kMetricTolerance);
    }
}

// Checks the starting values on a format and on a layout made from it, through the same interface,
// and then the values that belong to the layout alone.
TEST_F(DWriteTest, NewFormatsAndLayoutsStartWithDirectWriteDefaults) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    // The cast gives both entries the same pointer type, which the braced list needs in order to
    // be deduced. It is a plain upcast, as a layout is a text format.
    for (IDWriteTextFormat* f : {m_format.get(), static_cast<IDWriteTextFormat*>(layout.get())}) {
        EXPECT_EQ(DWRITE_TEXT_ALIGNMENT_LEADING, f->GetTextAlignment());
        EXPECT_EQ(DWRITE_PARAGRAPH_ALIGNMENT_NEAR, f->GetParagraphAlignment());
        EXPECT_EQ(DWRITE_WORD_WRAPPING_WRAP, f->GetWordWrapping());
        EXPECT_EQ(DWRITE_READING_DIRECTION_LEFT_TO_RIGHT, f->GetReadingDirection());
        EXPECT_EQ(DWRITE_FLOW_DIRECTION_TOP_TO_BOTTOM, f->GetFlowDirection());
        EXPECT_FLOAT_EQ(100.0f, f->GetIncrementalTabStop()); // four times the font size
        // Both outputs start with values that differ from the expected ones, so the checks below
        // fail if GetTrimming returns S_OK without writing them. The pointer value 0x1 is a marker
        // and is not dereferenced.
        DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_WORD, 1, 1};
        IDWriteInlineObject* sign = reinterpret_cast<IDWriteInlineObject*>(0x1);
        EXPECT_EQ(S_OK, f->GetTrimming(&trimming, &sign));
        EXPECT_EQ(DWRITE_TRIMMING_GRANULARITY_NONE, trimming.granularity);
        EXPECT_EQ(nullptr, sign);
        EXPECT_EQ(DWRITE_FONT_WEIGHT_NORMAL, f->GetFontWeight());
        EXPECT_EQ(DWRITE_FONT_STYLE_NORMAL, f->GetFontStyle());
        EXPECT_EQ(DWRITE_FONT_STRETCH_NORMAL, f->GetFontStretch());
        EXPECT_EQ(25.0f, f->GetFontSize());
        WCHAR name[32];
        // Lengths do not count the terminating zero: "Calibri" is 7 and needs a buffer of 8 units,
        // which is why the call with 7 further down has to fail. The name has to be read with a
        // buffer of at least length + 1.
        ASSERT_EQ(7u, f->GetFontFamilyNameLength());
        EXPECT_EQ(S_OK, f->GetFontFamilyName(name, 32));
        EXPECT_EQ(std::u16string(u"Calibri"), std::u16string(name));
        EXPECT_TRUE(FAILED(f->GetFontFamilyName(name, 7))) << "no room for the terminating zero";
        ASSERT_EQ(5u, f->GetLocaleNameLength());
        EXPECT_EQ(S_OK, f->GetLocaleName(name, 32));
        EXPECT_EQ(std::u16string(u"en-us"), std::u16string(name));
    }
    EXPECT_EQ(56.0f, layout->GetMaxWidth());
    EXPECT_EQ(10.0f, layout->GetMaxHeight());
    FLOAT size = 0;
    // Starts out of range so that a range left unwritten is noticed.
    DWRITE_TEXT_RANGE range{99, 99};
    // Asks at position 2, in the middle of the text. The whole text has one size, so the range
    // reported is the run around that position, from 0 with length 4, and not just the character
    // asked about.
    EXPECT_EQ(S_OK, layout->GetFontSize(2, &size, &range));
    EXPECT_EQ(25.0f, size);
    EXPECT_EQ(0u, range.startPosition);
    EXPECT_EQ(4u, range.length);
}

// Checks the line count of words too wide for their box, first for a ruler label and then in a
// table run under both wrapping modes. For the label the left edge is (28 - 50.684) / 2 = -11.342.
TEST_F(DWriteTest, AWordWiderThanTheBoxOverflowsItWhole) {
    // DirectWrite's default wrapping breaks lines between words only: the ruler at scale 1
    // puts "1500" (50.7 DIPs) in a 28-DIP box, where it stays one line, centred on the box
    // and overhanging both sides equally.
    Ref<IDWriteTextLayout> label(MakeLayout(u"1500", 28.0f, 5.0f));
    label->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    DWRITE_TEXT_METRICS m = Metrics(label.get());
    EXPECT_EQ(1u, m.lineCount);
    EXPECT_NEAR(kWidth1500, m.width, kMetricTolerance);
    EXPECT_NEAR((28.0f - kWidth1500) / 2, m.left, kMetricTolerance);
    EXPECT_NEAR(kLine25, m.height, kMetricTolerance);

    // Each case under the default wrapping and under the emergency break, which alone
    // breaks inside a word that cannot fit on a line of its own.
    static const struct {
        const char16_t* text;
        float maxWidth;
        // In the last case the 16 digits alone are 16 * 12.671 = 202.7 DIPs wide against 60, yet
        // the default wrapping breaks just at the two spaces: lines of 2, 17 and 1 code units,
        // which add up to the 20 of the text.
        UINT32 lines;          // the default wrapping: exactly
        // A lower bound, because where letters break depends on their widths. For "1500" at width
        // 0 it follows from one character a line, which gives 4.
        UINT32 emergencyLines; // the emergency break: at least
    } cases[] = {
        {u"abcdefghijklmnopqrstuvwxyz", 40.0f, 1, 4},
        {u"1500", 0.0f, 1, 4}, // no width at all: one word a line, or one character
        {u"1 2345678901234567 8", 60.0f, 3, 3},
    };
    for (const auto& c : cases) {
        // Each text is laid out from scratch for each mode, so the emergency result cannot be
        // influenced by lines computed under the default wrapping.
        for (const bool emergency : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "width " << c.maxWidth << (emergency ? ", emergency" : ""));
            std::u16string text(c.text);
            Ref<IDWriteTextLayout> layout(MakeLayout(text, c.maxWidth, 10.0f));
            if (emergency) {
                EXPECT_EQ(S_OK, layout->SetWordWrapping(DWRITE_WORD_WRAPPING_EMERGENCY_BREAK));
            }
            DWRITE_TEXT_METRICS tm = Metrics(layout.get());
            if (emergency) {
                EXPECT_GE(tm.lineCount, c.emergencyLines);
            } else {
                EXPECT_EQ(c.lines, tm.lineCount);
            }
            UINT32 total = 0;
            for (const DWRITE_LINE_METRICS& line : LineMetrics(layout.get())) {
                // A line has to take at least one code unit even if not one character fits, as at
                // width 0; an empty line would mean that breaking made no progress through the
                // text.
                EXPECT_GE(line.length, 1u);
                total += line.length;
            }
            EXPECT_EQ(text.size(), total) << "every code unit belongs to exactly one line";
            // The limit holds just for emergency breaks, since the default wrapping lets a long
            // word run over. Width 0 is left out because a line with one character on it is bound
            // to be wider than that.
            if (emergency && c.maxWidth > 0) {
                EXPECT_LE(tm.width, c.maxWidth + kMetricTolerance);
            }
        }
    }
}

// Verifies the breaks without knowing the glyph widths. Each line but the last is measured again
// on its own, where it must fit, and then with the next character added, where it must not. For
// "-1200" at 56, four digits take 50.684 and leave 5.316, too little for the minus sign, so the
// last zero moves down.
TEST_F(DWriteTest, EmergencyBreaksFillEachLineAndAddNoHyphen) {
    // A break inside a word goes after the last character that still fits, and nothing is
    // added at the break: a hyphen would take room and push a character to the next line.
    static const struct {
        const char16_t* text;
        float maxWidth;
    } cases[] = {
        {u"-1200", 56.0f}, // a ruler label at scale 0.5: "-120" and "0"
        {u"abcdefghijklmnopqrstuvwxyz", 40.0f},
        {u"WWWWWWWWWW", 50.0f},
    };
    for (const auto& c : cases) {
        const std::u16string text(c.text);
        SCOPED_TRACE(testing::Message() << "width " << c.maxWidth);
        Ref<IDWriteTextLayout> layout(MakeLayout(text, c.maxWidth, 10.0f));
        ASSERT_EQ(S_OK, layout->SetWordWrapping(DWRITE_WORD_WRAPPING_EMERGENCY_BREAK));
        std::vector<DWRITE_LINE_METRICS> lines = LineMetrics(layout.get());
        // With a single line the loop below would check nothing and the test would pass without
        // having seen a break.
        ASSERT_GE(lines.size(), 2u);
        UINT32 start = 0;
        // The last line is left out because no character follows it that could have been tried on
        // it.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::u16string line = text.substr(start, lines[i].length);
            // Taking one more code unit is the same as one more character because the texts are
            // plain ASCII. A text with surrogate pairs added to the table would be cut in the
            // middle of a character here.
            const std::u16string longer = text.substr(start, lines[i].length + 1);
            // A box of 10000 DIPs keeps both pieces on one line, so what is measured is the
            // natural width of the text and not another wrapped result.
            Ref<IDWriteTextLayout> alone(MakeLayout(line, 10000.0f, 10.0f));
            Ref<IDWriteTextLayout> more(MakeLayout(longer, 10000.0f, 10.0f));
            EXPECT_LE(Metrics(alone.get()).width, c.maxWidth + kMetricTolerance) << "line " << i;
            // Compared without a tolerance: one character more has to exceed the box, or the break
            // came too early. A hyphen that took up room at the break would show up here.
            EXPECT_GT(Metrics(more.get()).width, c.maxWidth)
                << "line " << i << " could hold one more character";
            // Line lengths are consecutive counts of code units, so their running sum is where the
            // next line starts in the text.
            start += lines[i].length;
        }
    }
}

// Covers the choice of a break at a space, the two widths that differ by trailing spaces, and
// switching wrapping off. "300" is 3 * 12.671 = 38.013 DIPs, so two of them need more than 76 and
// cannot share a line of 60.
TEST_F(DWriteTest, WrappingPrefersSpacesAndCanBeTurnedOff) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"300 600", 60.0f, 10.0f));
    std::vector<DWRITE_LINE_METRICS> lines = LineMetrics(layout.get());
    ASSERT_EQ(2u, lines.size());
    // The space stays with the line it ends: "300 " has 4 code units, one of them trailing
    // whitespace, and "600" has 3. No code unit is dropped at the break.
    EXPECT_EQ(4u, lines[0].length);
    EXPECT_EQ(1u, lines[0].trailingWhitespaceLength);
    EXPECT_EQ(3u, lines[1].length);
    // The width of a space is not among the constants, so the expected width with whitespace is
    // taken from the first line laid out alone in a box where nothing wraps.
    Ref<IDWriteTextLayout> firstLine(MakeLayout(u"300 ", 1000.0f, 10.0f));
    DWRITE_TEXT_METRICS wrapped = Metrics(layout.get());
    EXPECT_NEAR(3 * kWidth1500 / 4, wrapped.width, kMetricTolerance);
    EXPECT_NEAR(Metrics(firstLine.get()).widthIncludingTrailingWhitespace,
                wrapped.widthIncludingTrailingWhitespace, kMetricTolerance)
        << "the space at the wrap counts in the width with whitespace";

    // Trailing spaces count only in the width that includes them.
    Ref<IDWriteTextLayout> spaced(MakeLayout(u"300   ", 1000.0f, 10.0f));
    DWRITE_TEXT_METRICS m = Metrics(spaced.get());
    EXPECT_NEAR(3 * kWidth1500 / 4, m.width, kMetricTolerance);
    // At 25 DIPs a space of a fifth of an em is about 5, so three add about 15. The bound of 9
    // leaves room for the inexact figure but is not reached if just one space is counted.
    EXPECT_GT(m.widthIncludingTrailingWhitespace, m.width + 9.0f)
        << "three spaces of about a fifth of an em";

    // The layout has already been measured as two lines, so this also requires that lines computed
    // earlier are not reused once the wrapping mode changes.
    EXPECT_EQ(S_OK, layout->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP));
    EXPECT_EQ(1u, Metrics(layout.get()).lineCount);

    // Without wrapping, centred text wider than its box overhangs both sides equally.
    Ref<IDWriteTextLayout> wide(MakeLayout(u"1500", 28.0f, 5.0f));
    wide->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    wide->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    DWRITE_TEXT_METRICS w = Metrics(wide.get());
    EXPECT_EQ(1u, w.lineCount);
    EXPECT_NEAR((28.0f - kWidth1500) / 2, w.left, kMetricTolerance);
}

// Changes the box of a layout that has already been measured. "300 600" fits on one line at 100;
// at 28 each word of 38.013 is too wide for the box, yet the text still breaks at the space,
// giving two lines.
TEST_F(DWriteTest, ChangingTheMaximumWidthLaysTheTextOutAgain) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"300 600", 100.0f, 10.0f));
    EXPECT_EQ(1u, Metrics(layout.get()).lineCount);
    EXPECT_EQ(S_OK, layout->SetMaxWidth(28.0f));
    EXPECT_EQ(2u, Metrics(layout.get()).lineCount);
    EXPECT_EQ(E_INVALIDARG, layout->SetMaxWidth(-1.0f));
    EXPECT_EQ(E_INVALIDARG, layout->SetMaxWidth(kNaN));
    // The two refused widths must not have replaced the last accepted one, otherwise later metrics
    // would be computed from -1 or NaN.
    EXPECT_EQ(28.0f, layout->GetMaxWidth());
    EXPECT_EQ(S_OK, layout->SetMaxHeight(100.0f));
    layout->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_FAR);
    // Two lines are 2 * 30.518 = 61.036 high, so the top is 100 - 61.036 = 38.964. The value is
    // right only if the new height, the new alignment and the narrower width have all taken
    // effect.
    EXPECT_NEAR(100.0f - 2 * kLine25, Metrics(layout.get()).top, kMetricTolerance);
}

TEST_F(DWriteTest, AMissingFamilyFallsBackInsteadOfFailing) {
    Ref<IDWriteTextFormat> format(MakeFormat(u"No Such Family Anywhere", 25.0f));
    ASSERT_TRUE(format);
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 100.0f, 10.0f, format.get()));
    ASSERT_TRUE(layout);
    DWRITE_TEXT_METRICS m = Metrics(layout.get());
    EXPECT_EQ(1u, m.lineCount);
    // Which font stands in depends on the system, so the bounds are loose: 25 DIPs is about half
    // of what "1500" takes in the usual font, and still far from the zero width of a layout
    // without glyphs.
    EXPECT_GT(m.width, 25.0f) << "four digits of a real font";
    EXPECT_GT(m.height, 20.0f);
    WCHAR name[64];
    EXPECT_EQ(S_OK, format->GetFontFamilyName(name, 64));
    EXPECT_EQ(std::u16string(u"No Such Family Anywhere"), std::u16string(name))
        << "the format keeps the asked name";

    // An empty family name and an empty text are no reason to fail either.
    Ref<IDWriteTextFormat> unnamed(MakeFormat(u"", 25.0f));
    ASSERT_TRUE(unnamed);
    Ref<IDWriteTextLayout> empty(MakeLayout(u"", 100.0f, 10.0f, unnamed.get()));
    ASSERT_TRUE(empty);
    DWRITE_TEXT_METRICS e = Metrics(empty.get());
    // An empty text still has one line. It takes its height from the font and has a width of
    // exactly 0, so code that stacks or aligns labels gets a usable box for it.
    EXPECT_EQ(1u, e.lineCount);
    EXPECT_EQ(0.0f, e.width);
    EXPECT_GT(e.height, 0.0f);
}

// Each row spoils one argument of an otherwise valid call, so a failure points at the check for
// that argument. The last rows take the smallest and largest accepted weights and stretches and
// extreme sizes, and must succeed.
TEST_F(DWriteTest, CreateTextFormatRejectsInvalidArguments) {
    static const struct {
        const char* what;
        const char16_t* family;
        DWRITE_FONT_WEIGHT weight;
        DWRITE_FONT_STYLE style;
        DWRITE_FONT_STRETCH stretch;
        float size;
        const char16_t* locale;
        // False passes a null out pointer in place of the address of the variable.
        bool out;
        HRESULT expected;
    } cases[] = {
        {"size 0", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, 0.0f, u"en-us", true, E_INVALIDARG},
        {"negative size", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, -25.0f, u"en-us", true, E_INVALIDARG},
        {"NaN size", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, kNaN, u"en-us", true, E_INVALIDARG},
        {"infinite size", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, kInf, u"en-us", true, E_INVALIDARG},
        {"weight 0", u"Calibri", DWRITE_FONT_WEIGHT(0), DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, 25.0f, u"en-us", true, E_INVALIDARG},
        {"weight 1000", u"Calibri", DWRITE_FONT_WEIGHT(1000), DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, 25.0f, u"en-us", true, E_INVALIDARG},
        {"style 3", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE(3),
         DWRITE_FONT_STRETCH_NORMAL, 25.0f, u"en-us", true, E_INVALIDARG},
        {"stretch undefined", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_UNDEFINED, 25.0f, u"en-us", true, E_INVALIDARG},
        {"stretch 10", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH(10), 25.0f, u"en-us", true, E_INVALIDARG},
        {"no family", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, 25.0f, u"en-us", true, E_INVALIDARG},
        {"no locale", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, 25.0f, nullptr, true, E_INVALIDARG},
        {"no out pointer", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, 25.0f, u"en-us", false, E_INVALIDARG},
        // The edges of the valid ranges.
        {"weight 1", u"Calibri", DWRITE_FONT_WEIGHT(1), DWRITE_FONT_STYLE_ITALIC,
         DWRITE_FONT_STRETCH_ULTRA_CONDENSED, 25.0f, u"en-us", true, S_OK},
        {"weight 999", u"Calibri", DWRITE_FONT_WEIGHT(999), DWRITE_FONT_STYLE_OBLIQUE,
         DWRITE_FONT_STRETCH_ULTRA_EXPANDED, 25.0f, u"en-us", true, S_OK},
        {"tiny size", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, 1e-6f, u"en-us", true, S_OK},
        {"huge size", u"Calibri", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
         DWRITE_FONT_STRETCH_NORMAL, 1e30f, u"", true, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a marker that is neither null nor an object, so the check after a failed call
        // shows that the callee cleared it and did not just leave it alone.
        IDWriteTextFormat* format = reinterpret_cast<IDWriteTextFormat*>(0x1);
        HRESULT hr = m_factory->CreateTextFormat(c.family, nullptr, c.weight, c.style, c.stretch,
                                                 c.size, c.locale, c.out ? &format : nullptr);
        EXPECT_EQ(c.expected, hr);
        // The callee was not given the variable, so it still holds the marker and must be neither
        // compared with null nor released.
        if (!c.out)
            continue;
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, format) << "a failed creation hands out no object";
            continue;
        }
        ASSERT_NE(nullptr, format);
        // Every valid format gives a usable layout, whatever the size.
        Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 100.0f, 10.0f, format));
        ASSERT_TRUE(layout);
        DWRITE_TEXT_METRICS m = Metrics(layout.get());
        // By the digit figure, "1500" at size 1e30 is about 2e30 DIPs wide, which a float can
        // hold, as its limit is about 3.4e38. An infinite or NaN result would therefore come from
        // an overflow on the way, not from the final value.
        EXPECT_TRUE(std::isfinite(m.width) && std::isfinite(m.height));
        // The layout is still alive at this point. A count of 0 shows that the test held the last
        // reference and that the layout keeps none on its format.
        EXPECT_EQ(0u, format->Release());
    }
}

// Built like the table for formats: one wrong argument a row, then the valid limits. A null text
// is refused when a length comes with it and accepted with length 0, so it is the pair that counts
// and not the pointer alone.
TEST_F(DWriteTest, CreateTextLayoutRejectsInvalidArguments) {
    const std::u16string text = u"1500";
    static const struct {
        const char* what;
        // This flag and the two further down say whether the real pointer or null is passed for
        // the text, the format and the out pointer.
        bool text;
        UINT32 length;
        bool format;
        float maxWidth;
        float maxHeight;
        bool out;
        HRESULT expected;
    } cases[] = {
        {"negative width", true, 4, true, -1.0f, 10.0f, true, E_INVALIDARG},
        {"NaN width", true, 4, true, kNaN, 10.0f, true, E_INVALIDARG},
        {"infinite width", true, 4, true, kInf, 10.0f, true, E_INVALIDARG},
        {"negative height", true, 4, true, 56.0f, -10.0f, true, E_INVALIDARG},
        {"NaN height", true, 4, true, 56.0f, kNaN, true, E_INVALIDARG},
        {"infinite height", true, 4, true, 56.0f, kInf, true, E_INVALIDARG},
        {"no format", true, 4, false, 56.0f, 10.0f, true, E_INVALIDARG},
        {"no text but a length", false, 4, true, 56.0f, 10.0f, true, E_INVALIDARG},
        {"no out pointer", true, 4, true, 56.0f, 10.0f, false, E_INVALIDARG},
        // Valid: an empty box, the largest float, no text at all.
        {"zero box", true, 4, true, 0.0f, 0.0f, true, S_OK},
        {"largest width", true, 4, true, std::numeric_limits<float>::max(), 10.0f, true, S_OK},
        {"no text, no length", false, 0, true, 56.0f, 10.0f, true, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IDWriteTextLayout* layout = reinterpret_cast<IDWriteTextLayout*>(0x1);
        HRESULT hr = m_factory->CreateTextLayout(c.text ? text.data() : nullptr, c.length,
                                                 c.format ? m_format.get() : nullptr, c.maxWidth,
                                                 c.maxHeight, c.out ? &layout : nullptr);
        EXPECT_EQ(c.expected, hr);
        if (!c.out)
            continue;
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, layout);
            continue;
        }
        ASSERT_NE(nullptr, layout);
        DWRITE_TEXT_METRICS m = Metrics(layout);
        // The left edge is checked as well because it is derived from the box width, which goes up
        // to the largest float in this table.
        EXPECT_TRUE(std::isfinite(m.width) && std::isfinite(m.height) && std::isfinite(m.left));
        EXPECT_EQ(0u, layout->Release());
    }
}

// Passes each setter a value it must refuse. The enum values are the first ones past their ranges,
// for example 4 after the four text alignments 0 to 3, so a check that is off by one is caught.
TEST_F(DWriteTest, ParagraphSettersCheckTheirValues) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    // The layout was made before the loop and has its own copy of the paragraph settings, so both
    // objects enter the body with the defaults, although the first round changes the tab stop of
    // the format.
    for (IDWriteTextFormat* f : {m_format.get(), static_cast<IDWriteTextFormat*>(layout.get())}) {
        EXPECT_EQ(E_INVALIDARG, f->SetTextAlignment(DWRITE_TEXT_ALIGNMENT(4)));
        EXPECT_EQ(E_INVALIDARG, f->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT(3)));
        EXPECT_EQ(E_INVALIDARG, f->SetWordWrapping(DWRITE_WORD_WRAPPING(5)));
        EXPECT_EQ(E_INVALIDARG, f->SetReadingDirection(DWRITE_READING_DIRECTION(4)));
        EXPECT_EQ(E_INVALIDARG, f->SetFlowDirection(DWRITE_FLOW_DIRECTION(4)));
        EXPECT_EQ(E_INVALIDARG, f->SetIncrementalTabStop(0.0f));
        EXPECT_EQ(E_INVALIDARG, f->SetIncrementalTabStop(kNaN));
        EXPECT_EQ(E_INVALIDARG, f->SetTrimming(nullptr, nullptr));
        EXPECT_EQ(E_INVALIDARG, f->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_DEFAULT, -1.0f, 0.0f));
        // What this layer does not lay out says so instead of pretending.
        EXPECT_EQ(E_NOTIMPL, f->SetReadingDirection(DWRITE_READING_DIRECTION_TOP_TO_BOTTOM));
        const DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
        EXPECT_EQ(E_NOTIMPL, f->SetTrimming(&trimming, nullptr));
        // Rejected values leave the defaults in place.
        EXPECT_EQ(DWRITE_TEXT_ALIGNMENT_LEADING, f->GetTextAlignment());
        // Covers both refusals of a direction above: the value out of range and the valid one that
        // is not implemented.
        EXPECT_EQ(DWRITE_READING_DIRECTION_LEFT_TO_RIGHT, f->GetReadingDirection());
        // Asking for no trimming is accepted, although real trimming is not implemented: it is the
        // state the object is already in.
        const DWRITE_TRIMMING none{DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0};
        EXPECT_EQ(S_OK, f->SetTrimming(&none, nullptr));
        // After the refusals a valid value must still be taken, so a refused call does not leave
        // the object unusable.
        EXPECT_EQ(S_OK, f->SetIncrementalTabStop(30.0f));
        EXPECT_EQ(30.0f, f->GetIncrementalTabStop());
    }
}

// The format's alignment is centre when the layout is made and trailing afterwards. The left edge
// tells the two apart: 24.658 for the copied value, 49.316 if the layout still read the format.
TEST_F(DWriteTest, ALayoutCopiesItsFormatAndLaterFormatChangesDoNotReachIt) {
    m_format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 100.0f, 10.0f));
    m_format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);
    EXPECT_EQ(DWRITE_TEXT_ALIGNMENT_CENTER, layout->GetTextAlignment());
    EXPECT_NEAR((100.0f - kWidth1500) / 2, Metrics(layout.get()).left, kMetricTolerance);
    // A layout is a text format too, and can be the format of another layout.
    Ref<IDWriteTextLayout> copy(MakeLayout(u"300", 100.0f, 10.0f, layout.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(DWRITE_TEXT_ALIGNMENT_CENTER, copy->GetTextAlignment());
    // "300" is 38.013 wide, so centring gives (100 - 38.013) / 2 = 30.9935. The alignment has come
    // through two copies, from the format to the first layout and from there to this one.
    EXPECT_NEAR((100.0f - 3 * kWidth1500 / 4) / 2, Metrics(copy.get()).left, kMetricTolerance);
}

TEST_F(DWriteTest, TextIsReadAsUtf16OfExactlyTheGivenLength) {
    // Exactly two code units on the heap and no terminator: reading past them would be
    // caught by the address sanitizer and would change the width.
    std::unique_ptr<WCHAR[]> two(new WCHAR[2]{u'1', u'5'});
    Ref<IDWriteTextLayout> exact;
    // Calls the factory directly because MakeLayout takes a std::u16string, whose data is followed
    // by a terminating zero; an overrun by one unit would go unnoticed there.
    ASSERT_EQ(S_OK, m_factory->CreateTextLayout(two.get(), 2, m_format.get(), 100.0f, 10.0f,
                                                exact.Out()));
    EXPECT_NEAR(kWidth1500 / 2, Metrics(exact.get()).width, kMetricTolerance);

    static const struct {
        const char* what;
        // In the rows with an embedded zero the literal is split after \0, since the digit 5
        // behind it would be read as part of the octal escape. The explicit length 3 is needed as
        // well: without it the string would end at the zero.
        std::u16string text;
        UINT32 lines;
        // Code units on the first line, line break included: a surrogate pair counts 2, so 1 + 2 +
        // 1 = 4, and "15" with a carriage return and line feed is 2 + 2 = 4. A lone surrogate
        // counts 1 and must not be dropped.
        UINT32 firstLength;
    } cases[] = {
        {"surrogate pair",
         std::u16string(u"1\U0001F600"
                        u"5"),
         1, 4},
        {"lone high surrogate", std::u16string(u"1") + char16_t(0xD800) + u"5", 1, 3},
        {"lone low surrogate at the end", std::u16string(u"15") + char16_t(0xDC00), 1, 3},
        {"embedded zero",
         std::u16string(u"1\0"
                        u"5",
                        3),
         1, 3},
        {"line feed", u"15\n00", 2, 3},
        {"carriage return and line feed", u"15\r\n00", 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The box is far wider than any of the texts, so a second line can come from a line break
        // in the text but not from wrapping.
        Ref<IDWriteTextLayout> layout(MakeLayout(c.text, 1000.0f, 100.0f));
        ASSERT_TRUE(layout);
        std::vector<DWRITE_LINE_METRICS> lines = LineMetrics(layout.get());
        ASSERT_EQ(c.lines, lines.size());
        EXPECT_EQ(c.firstLength, lines[0].length) << "lengths count UTF-16 code units";
        UINT32 total = 0;
        for (const DWRITE_LINE_METRICS& line : lines)
            total += line.length;
        // The lengths have to add up to the input even for malformed UTF-16; otherwise positions
        // in the text and positions in the layout would drift apart.
        EXPECT_EQ(c.text.size(), total);
    }

    // A zero draws nothing and takes no room.
    Ref<IDWriteTextLayout> zero(MakeLayout(std::u16string(u"1\0"
                                                          u"5",
                                                          3),
                                           1000.0f, 100.0f));
    EXPECT_NEAR(kWidth1500 / 2, Metrics(zero.get()).width, kMetricTolerance);
    // A line break counts as trailing whitespace of its line.
    Ref<IDWriteTextLayout> broken(MakeLayout(u"15\r\n00", 1000.0f, 100.0f));
    std::vector<DWRITE_LINE_METRICS> lines = LineMetrics(broken.get());
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(2u, lines[0].newlineLength);
    // The trailing whitespace includes the newline units and is not added to them: the 4 units of
    // this line are two digits and two units of line break.
    EXPECT_EQ(2u, lines[0].trailingWhitespaceLength);
    // The widest line is two digits, 25.342 DIPs, so the line break itself must add nothing to the
    // width.
    EXPECT_NEAR(kWidth1500 / 2, Metrics(broken.get()).width, kMetricTolerance);
}

// "15" and "00" are 25.342 wide each, so either fits in 28 but not both, and the text takes two
// lines. The LineMetrics helper relies on the behaviour checked here: a short buffer fails but
// still reports the full count.
TEST_F(DWriteTest, GetLineMetricsReportsTheCountWhenTheBufferIsShort) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"15 00", 28.0f, 10.0f));
    UINT32 count = 0;
    EXPECT_TRUE(FAILED(layout->GetLineMetrics(nullptr, 0, &count)));
    EXPECT_EQ(2u, count);
    DWRITE_LINE_METRICS one{};
    // One entry is too few for two lines. The count must again be the number needed, 2, and not
    // the number of entries that had room.
    EXPECT_TRUE(FAILED(layout->GetLineMetrics(&one, 1, &count)));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(E_INVALIDARG, layout->GetLineMetrics(&one, 1, nullptr));
}

// Makes a factory, a format and a layout of its own while the journal runs, because the fixture's
// objects were created in SetUp, before recording began. The recorded calls are then checked one
// kind at a time and finally for their order.
TEST_F(DWriteTest, JournalRecordsTheTextCallsWithTheirArguments) {
    pt::StartJournal();
    Ref<IDWriteFactory> factory;
    ASSERT_EQ(S_OK, DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                        reinterpret_cast<IUnknown**>(factory.Out())));
    Ref<IDWriteTextFormat> format;
    ASSERT_EQ(S_OK, factory->CreateTextFormat(u"Calibri", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                              DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                              25.0f, u"en-us", format.Out()));
    Ref<IDWriteTextLayout> layout;
    const std::u16string text = u"-300";
    ASSERT_EQ(S_OK,
              factory->CreateTextLayout(text.data(), 4, format.get(), 56.0f, 10.0f, layout.Out()));
    layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    // Recording ends before the checks, so nothing done from here on can add to the counts of
    // calls.
    pt::StopJournal();

    std::vector<pt::Call> create = CallsOf("DWriteCreateFactory");
    ASSERT_EQ(1u, create.size());
    // Creating the factory is a free function, so there is no object to record; the calls below
    // are recorded with the object they were made on.
    EXPECT_EQ(nullptr, create[0].object);
    EXPECT_EQ(S_OK, create[0].result);
    // The single value is the factory type, where shared is 0. The requested interface is recorded
    // as text.
    EXPECT_EQ(std::vector<double>({0}), create[0].values);
    EXPECT_EQ("iid={B859EE5A-D838-4B5B-A2E8-1ADC7D93DB48}", create[0].text);

    std::vector<pt::Call> formats = CallsOf("CreateTextFormat");
    ASSERT_EQ(1u, formats.size());
    // Comparing addresses is meaningful because the factory is still held here, so its address
    // cannot have been given to another object.
    EXPECT_EQ(factory.get(), formats[0].object);
    // Weight, style, stretch and size, in the order of the arguments: 400 is normal weight, 0
    // normal style and 5 normal stretch.
    EXPECT_EQ(std::vector<double>({400, 0, 5, 25}), formats[0].values);
    EXPECT_EQ("family=Calibri locale=en-us collection=null", formats[0].text);

    std::vector<pt::Call> layouts = CallsOf("CreateTextLayout");
    ASSERT_EQ(1u, layouts.size());
    EXPECT_EQ(factory.get(), layouts[0].object);
    // The length in code units, then the maximum width and height of the box.
    EXPECT_EQ(std::vector<double>({4, 56, 10}), layouts[0].values);
    EXPECT_EQ("text=-300", layouts[0].text);

    std::vector<pt::Call> align = CallsOf("SetTextAlignment");
    ASSERT_EQ(1u, align.size());
    EXPECT_EQ(layout.get(), align[0].object);
    EXPECT_EQ(S_OK, align[0].result);
    EXPECT_EQ(std::vector<double>({DWRITE_TEXT_ALIGNMENT_CENTER}), align[0].values);

    // The order the rulers rely on: format, then layout, then its alignment.
    std::vector<std::string> order;
    for (const std::string& op : pt::JournalOps())
        if (op == "DWriteCreateFactory" || op == "CreateTextFormat" || op == "CreateTextLayout" ||
            op == "SetTextAlignment")
            order.push_back(op);
    EXPECT_EQ(std::vector<std::string>({"DWriteCreateFactory", "CreateTextFormat",
                                        "CreateTextLayout", "SetTextAlignment"}),
              order);
}

// Makes each of the three creating calls fail once and checks the result, the cleared out pointer,
// the count of live objects and the journal entry. After that it does the same for a setter, where
// the state before the call has to survive.
TEST_F(DWriteTest, InjectedFaultsFailTheCallAndLeaveNothingBehind) {
    // Taken after SetUp, so it includes the factory and format of the fixture. Each failed
    // creation has to bring the count back to this value.
    const long liveBefore = pt::LiveObjectCount();
    const std::u16string text = u"1500";
    static const char* const ops[] = {"DWriteCreateFactory", "CreateTextFormat",
                                      "CreateTextLayout"};
    for (const char* op : ops) {
        SCOPED_TRACE(op);
        pt::StartJournal();
        // The fault is set for the first call of this name, which is the one made below.
        pt::FailCall(op, 1, E_OUTOFMEMORY);
        IUnknown* made = reinterpret_cast<IUnknown*>(0x1);
        // Starts with an error other than the injected one, so the check further down can pass
        // only with a result that came from the call.
        HRESULT hr = E_FAIL;
        if (std::string(op) == "DWriteCreateFactory") {
            hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), &made);
        } else if (std::string(op) == "CreateTextFormat") {
            // The out parameter needs a variable of its exact type, so the result goes into a
            // typed pointer first and is then widened to IUnknown for the common checks below.
            IDWriteTextFormat* format = reinterpret_cast<IDWriteTextFormat*>(0x1);
            hr = m_factory->CreateTextFormat(u"Calibri", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                             DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                             25.0f, u"en-us", &format);
            made = format;
        } else {
            IDWriteTextLayout* layout = reinterpret_cast<IDWriteTextLayout*>(0x1);
            hr = m_factory->CreateTextLayout(text.data(), 4, m_format.get(), 56.0f, 10.0f, &layout);
            made = layout;
        }
        pt::StopJournal();
        EXPECT_EQ(E_OUTOFMEMORY, hr);
        EXPECT_EQ(nullptr, made);
        EXPECT_EQ(liveBefore, pt::LiveObjectCount());
        std::vector<pt::Call> calls = CallsOf(op);
        ASSERT_EQ(1u, calls.size());
        // A call that was made to fail is still journaled, once and with the injected result, so a
        // test can see that the fault was hit.
        EXPECT_EQ(E_OUTOFMEMORY, calls[0].result);
    }
    // The fault was for one call only: the next one succeeds.
    Ref<IDWriteTextLayout> layout(MakeLayout(text, 56.0f, 10.0f));
    EXPECT_TRUE(layout);

    // A failed alignment leaves the layout as it was.
    pt::FailCall("SetTextAlignment", 1, E_FAIL);
    EXPECT_EQ(E_FAIL, layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER));
    EXPECT_EQ(DWRITE_TEXT_ALIGNMENT_LEADING, layout->GetTextAlignment());
    // Had the centring been applied in spite of the error, the left edge would be (56 - 50.684) /
    // 2 = 2.658.
    EXPECT_EQ(0.0f, Metrics(layout.get()).left);
    // The fault is used up by the failed call, so repeating the same call works.
    EXPECT_EQ(S_OK, layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER));
}

// Follows the live counts by interface name through creation, an early release and QueryInterface.
// It compares with counts taken at the start, because the fixture already holds a format and a
// factory.
TEST_F(DWriteTest, EveryObjectCountsItselfWhileItLives) {
    const long formats = pt::LiveObjectCount("IDWriteTextFormat");
    const long layouts = pt::LiveObjectCount("IDWriteTextLayout");
    const long factories = pt::LiveObjectCount("IDWriteFactory");
    {
        Ref<IDWriteTextFormat> format(MakeFormat(u"Calibri", 10.0f));
        Ref<IDWriteTextLayout> a(MakeLayout(u"0", 56.0f, 10.0f, format.get()));
        Ref<IDWriteTextLayout> b(MakeLayout(u"300", 56.0f, 10.0f, format.get()));
        // Just one more format, although two layouts exist that are text formats too: an object is
        // counted under the name of its own kind and not under that of its base interface.
        EXPECT_EQ(formats + 1, pt::LiveObjectCount("IDWriteTextFormat"));
        EXPECT_EQ(layouts + 2, pt::LiveObjectCount("IDWriteTextLayout"));
        // A layout outlives the format and factory it was made from.
        format.Reset();
        // The format is gone at once while both layouts live, so neither holds a reference to it;
        // the next line then measures one of them without it.
        EXPECT_EQ(formats, pt::LiveObjectCount("IDWriteTextFormat"));
        EXPECT_EQ(1u, Metrics(a.get()).lineCount);
        // QueryInterface hands out the same object with one more reference.
        Ref<IDWriteTextFormat> asFormat;
        EXPECT_EQ(S_OK, a->QueryInterface(__uuidof(IDWriteTextFormat),
                                          reinterpret_cast<void**>(asFormat.Out())));
        // The cast brings both pointers to the same type, so the comparison is one of object
        // identity: a layout asked for its text format interface returns itself and not a separate
        // object.
        EXPECT_EQ(static_cast<IDWriteTextFormat*>(a.get()), asFormat.get());
        Ref<IDWriteFactory> notFactory;
        EXPECT_EQ(E_NOINTERFACE, a->QueryInterface(__uuidof(IDWriteFactory),
                                                   reinterpret_cast<void**>(notFactory.Out())));
        EXPECT_FALSE(notFactory);
    }
    // The scope has released both layouts and the extra reference from QueryInterface. If that
    // reference were not balanced, one layout would still be counted here.
    EXPECT_EQ(layouts, pt::LiveObjectCount("IDWriteTextLayout"));
    EXPECT_EQ(factories, pt::LiveObjectCount("IDWriteFactory"));
}

// Uses no fixture, so the test makes and releases its factories itself. It goes through the
// refused arguments first, checking that they leave no object behind, and then creates both
// factory types through the base interface.
TEST(DWriteCreateFactoryTest, ChecksTypeInterfaceAndOutPointer) {
    const long live = pt::LiveObjectCount();
    IUnknown* factory = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED,
                                                 __uuidof(IDWriteTextFormat), &factory));
    EXPECT_EQ(nullptr, factory);
    // The two valid factory types are 0 and 1, so 2 is the first value out of range.
    EXPECT_EQ(E_INVALIDARG,
              DWriteCreateFactory(DWRITE_FACTORY_TYPE(2), __uuidof(IDWriteFactory), &factory));
    EXPECT_EQ(nullptr, factory);
    EXPECT_EQ(E_INVALIDARG,
              DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), nullptr));
    EXPECT_EQ(live, pt::LiveObjectCount());
    for (DWRITE_FACTORY_TYPE type : {DWRITE_FACTORY_TYPE_SHARED, DWRITE_FACTORY_TYPE_ISOLATED}) {
        // Asking for IUnknown must work as well; the typed interface is then obtained from the
        // same object through QueryInterface.
        ASSERT_EQ(S_OK, DWriteCreateFactory(type, __uuidof(IUnknown), &factory));
        ASSERT_NE(nullptr, factory);
        IDWriteFactory* typed = nullptr;
        EXPECT_EQ(S_OK, factory->QueryInterface(__uuidof(IDWriteFactory),
                                                reinterpret_cast<void**>(&typed)));
        // Release returns the references that are left: 1 for the pointer from the creation, then
        // 0. A shared factory that kept a reference somewhere else would not get down to 0.
        EXPECT_EQ(1u, typed->Release());
        EXPECT_EQ(0u, factory->Release());
    }
    EXPECT_EQ(live, pt::LiveObjectCount());
}
