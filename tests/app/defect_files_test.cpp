// glassmap's CSV files: the reader (header, separators, comments, quotes, numbers in the C
// locale) and the three formats, with tables of good files and of every kind of bad row;
// each error must name the file, the line, the column and the value. Then the KLARF
// reader, with files written here from the format's description, and the generated plate
// against values stored from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <iterator>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "csv.h"
#include "defect_files.h"
#include "klarf.h"
#include "random_plate.h"

using namespace glassmap;

namespace {

// The rows mark where ParseNumber is stricter than strtod, which would take "nan", "inf", "0x10"
// and the leading "12" of "12abc". The whole field has to be one decimal number once the blanks
// around it are dropped, so "1 2" fails as well. 1e39 is a fine double but lies above the largest
// float, about 3.4e38, and so counts as not finite.
TEST(CsvNumbers, OnlyFiniteCLocaleNumbersAndWholeNumbersInRange) {
    static const struct {
        const char* text;
        bool ok;
        float value;
    } numbers[] = {{"1.5", true, 1.5f},     {" -2e3 ", true, -2000.0f}, {"+7", true, 7.0f},
                   {"0", true, 0.0f},       {".25", true, 0.25f},       {"1,5", false, 0},
                   {"", false, 0},          {"nan", false, 0},          {"inf", false, 0},
                   {"-infinity", false, 0}, {"1e39", false, 0},         {"12abc", false, 0},
                   {"0x10", false, 0},      {"1 2", false, 0}};
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.text);
        // No row expects -1, so a call that returned true without storing a number would show up
        // in the comparison below.
        float v = -1;
        EXPECT_EQ(c.ok, csv::ParseNumber(c.text, v));
        // The value is compared for accepted texts only; what v holds after a refusal is left
        // open, and callers should not rely on it.
        if (c.ok) {
            EXPECT_EQ(c.value, v);
        }
    }
    // A decimal comma, where the file is not separated by commas: one comma, no point.
    static const struct {
        const char* text;
        bool ok;
        float value;
    } commas[] = {{"2,5", true, 2.5f},   {"-0,125", true, -0.125f}, {"1,5e3", true, 1500.0f},
                  {"2.5", true, 2.5f},   {"1.234,5", false, 0},     {"1,2,3", false, 0},
                  {",", false, 0},       {"1e-50", true, 0.0f}};
    for (const auto& c : commas) {
        SCOPED_TRACE(c.text);
        float v = -1;
        // The third argument lets a comma stand for the decimal point and still accepts a point,
        // so "2.5" passes here too. A text with both marks, "1.234,5", or with two commas is
        // refused rather than guessed at. Underflow is treated unlike overflow: 1e-50 is too small
        // for a float and is accepted as 0.
        EXPECT_EQ(c.ok, csv::ParseNumber(c.text, v, true));
        if (c.ok) {
            EXPECT_EQ(c.value, v);
        }
    }
    long long n = 0;
    // Both bounds are inclusive: 4294967295 is 2^32 - 1, the largest unsigned 32-bit number, and
    // one more is refused. The bounds and the result are long long, so that the number just beyond
    // 32 bits can be held and compared.
    EXPECT_TRUE(csv::ParseWhole("4294967295", 0, 4294967295LL, n));
    EXPECT_FALSE(csv::ParseWhole("4294967296", 0, 4294967295LL, n));
    EXPECT_FALSE(csv::ParseWhole("-1", 0, 10, n));
    // The value would lie within 0 to 10, but a decimal point alone is enough to refuse a whole
    // number.
    EXPECT_FALSE(csv::ParseWhole("1.0", 0, 10, n));
    uint32_t color = 0;
    // The six hex digits may be in either case, here with a # or a 0x before them, and are read as
    // one number with the first pair highest. Five digits are refused, not padded, and so is a
    // digit beyond F.
    EXPECT_TRUE(csv::ParseColor("#1a2B3c", color));
    EXPECT_EQ(0x1A2B3Cu, color);
    EXPECT_TRUE(csv::ParseColor("0xFFFFFF", color));
    EXPECT_FALSE(csv::ParseColor("12345", color));
    EXPECT_FALSE(csv::ParseColor("GG0000", color));
}

TEST(CsvNumbers, TheProcessLocaleDoesNotChangeThem) {
    // A locale with a decimal comma, where one is installed; the C locale otherwise.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text setlocale returns may be overwritten by the next setlocale call, so it is copied
    // before the locale is changed.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    float v = 0;
    EXPECT_TRUE(csv::ParseNumber("2.5", v));
    EXPECT_EQ(2.5f, v);
    // Under a German locale strtod would read this as 2.5, so the refusal shows that the decimal
    // comma comes only from the argument and not from the process.
    EXPECT_FALSE(csv::ParseNumber("2,5", v));
    // The locale belongs to the whole process, and tests that run later would inherit it. The
    // checks above are EXPECT and not ASSERT, so that a failing one still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Columns are found by their header names, without regard to case, and not by position. Files
// without an id column, or with an empty id field, get ids from the row's place among the data
// rows, starting at 1; class and size are 0 where nothing is given.
TEST(DefectFiles, GoodFilesInEverySeparatorAndColumnOrder) {
    static const struct {
        const char* name;
        const char* text;
        // A record is written as id, class, {x, y}, {width, height}, whatever the order in the
        // file: the row 9;4;1;2;20;10 under id;class;h;w;y;x becomes {9, 4, {10, 20}, {2, 1}}.
        std::vector<CDrawData_Defect> expected;
    } cases[] = {
        {"comma, x and y only",
         "x,y\n1,2\n3.5,-4\n",
         {{1, 0, {1, 2}, {0, 0}}, {2, 0, {3.5f, -4}, {0, 0}}}},
        {"semicolon, every column in another order",
         "id;class;h;w;y;x\n9;4;1;2;20;10\n",
         {{9, 4, {10, 20}, {2, 1}}}},
        {"tab, unknown columns ignored",
         "note\tx\ty\tclass\nabc\t5\t6\t2\n",
         {{1, 2, {5, 6}, {0, 0}}}},
        {"comments before the header, blank lines, CRLF, blanks around fields",
         "# exported by a scanner\r\n\r\n  # a note\r\n X , Y ,Class\r\n 1 , 2 , 3 \r\n\r\n",
         {{1, 3, {1, 2}, {0, 0}}}},
        {"quoted fields", "\"x\",\"y\",\"class\"\n\"7\",\"8\",\"1\"\n", {{1, 1, {7, 8}, {0, 0}}}},
        {"empty optional fields keep their defaults",
         "x,y,w,h,class,id\n1,2,,,,\n",
         {{1, 0, {1, 2}, {0, 0}}}},
        {"a header and no rows", "x,y\n", {}},
        {"no line end after the last row", "x,y\n1,2", {{1, 0, {1, 2}, {0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDrawData_Defect> defects;
        std::string error;
        ASSERT_TRUE(ParseDefects("d.csv", c.text, defects, error)) << error;
        // The loop below runs over defects but also indexes c.expected, so a difference in count
        // must stop the test here, before it reads past the end of the shorter list. Stopping
        // leaves the later cases of the table unrun.
        ASSERT_EQ(c.expected.size(), defects.size());
        for (size_t i = 0; i < defects.size(); ++i) {
            EXPECT_EQ(c.expected[i].m_nID, defects[i].m_nID);
            EXPECT_EQ(c.expected[i].m_nClass, defects[i].m_nClass);
            // Exact comparison is right here, since the coordinates in the table, such as 3.5 and
            // -4, have exact float values and nothing is converted.
            EXPECT_EQ(c.expected[i].m_ptPos.x, defects[i].m_ptPos.x);
            EXPECT_EQ(c.expected[i].m_ptPos.y, defects[i].m_ptPos.y);
            EXPECT_EQ(c.expected[i].m_szSize.width, defects[i].m_szSize.width);
            EXPECT_EQ(c.expected[i].m_szSize.height, defects[i].m_szSize.height);
        }
    }
}

TEST(DefectFiles, EachKindOfBadFileNamesTheFileLineColumnAndValue) {
    static const struct {
        const char* name;
        const char* text;
        // Several rows give only the tail of the message, where the place is already covered by
        // another row.
        const char* error; // the error must contain this
    } cases[] = {
        {"no x column", "y,class\n1,2\n", "d.csv:1: the header row has no column 'x'"},
        {"no header at all", "# nothing\n\n", "d.csv: no header row"},
        {"a column named twice", "x,y,x\n1,2,3\n", "d.csv:1: the header names column 'x' twice"},
        {"a word for a number", "x,y\n1,2\nabc,4\n",
         "d.csv:3: column 'x': 'abc' is not a finite number"},
        {"a decimal comma in a file separated by commas", "x,y\n1,\"2,5\"\n",
         "d.csv:2: column 'y': '2,5' is not a finite number"},
        {"a missing field", "x,y,class\n1\n", "d.csv:2: column 'y': '' is not a finite number"},
        {"not finite", "x,y\n1,inf\n", "column 'y': 'inf' is not a finite number"},
        {"a negative class", "x,y,class\n1,2,-1\n", "column 'class': '-1' is not a class number"},
        {"a fractional class", "x,y,class\n1,2,1.5\n",
         "column 'class': '1.5' is not a class number"},
        {"an id beyond 32 bits", "x,y,id\n1,2,3000000000\n",
         "column 'id': '3000000000' is not a whole number"},
        {"a bad width", "x,y,w\n1,2,wide\n", "column 'w': 'wide' is not a finite number"},
        {"a quote left open", "x,y\n\"1,2\n",
         "d.csv:2: column 'x': '\"1,2' has a quote that is not closed"},
        {"after comments, the line counts them", "# a\n# b\nx,y\n\n1,z\n",
         "d.csv:5: column 'y': 'z'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDrawData_Defect> defects;
        std::string error;
        EXPECT_FALSE(ParseDefects("d.csv", c.text, defects, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Position 0 makes this a check of the prefix, while the expected text above may stand
        // anywhere in the message.
        EXPECT_EQ(0u, error.find("glassmap: ")) << error;
        EXPECT_EQ(std::string::npos, error.find('\n')) << "one line: " << error;
    }
}

// A shape may be given by name or by number: "circle" is stored as 1, and "3" is stored as 3. The
// comma in "Scratch, long" belongs to the name because the field is quoted.
TEST(DefectFiles, ClassesTakeNamesShapesAndOnlyTheFieldsGiven) {
    std::vector<ClassStyle> classes;
    std::string error;
    ASSERT_TRUE(ParseClasses("c.csv",
                             "class,name,color,shape,size,visible\n"
                             "0,Particle,#D55E00,circle,4,1\n"
                             "7,\"Scratch, long\",0x00ff00,3,6.5,0\n"
                             "9,,,,,\n",
                             classes, error))
        << error;
    ASSERT_EQ(3u, classes.size());
    EXPECT_STREQ("Particle", static_cast<LPCSTR>(classes[0].style.m_strName));
    EXPECT_EQ(0xD55E00u, classes[0].style.m_nColor);
    EXPECT_EQ(1, classes[0].style.m_nShape);
    EXPECT_STREQ("Scratch, long", static_cast<LPCSTR>(classes[1].style.m_strName));
    EXPECT_EQ(3, classes[1].style.m_nShape);
    EXPECT_EQ(6.5f, classes[1].style.m_fMarkSize);
    EXPECT_FALSE(classes[1].style.m_bVisible);
    // An empty field leaves its flag false, so that code applying the style can tell a setting
    // that was given from one that merely holds its default. The row for class 9 has only its
    // number and sets none of the five flags.
    EXPECT_FALSE(classes[2].hasName || classes[2].hasColor || classes[2].hasShape ||
                 classes[2].hasSize || classes[2].hasVisible);

    static const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"class,shape\n1,hexagon\n", "column 'shape': 'hexagon' is not a shape"},
        {"class,shape\n1,5\n", "column 'shape': '5' is not a shape"},
        {"class,color\n1,red\n", "column 'color': 'red' is not a colour"},
        {"class,size\n1,0\n", "column 'size': '0' is not a mark size"},
        {"class,visible\n1,yes\n", "column 'visible': 'yes' is not 0 or 1"},
        {"name,color\nA,FF0000\n", "c.csv:1: the header row has no column 'class'"},
    };
    // The same classes and error variables go through all the cases. A message left over from an
    // earlier case could not pass for the next one, as each row looks for a text of its own.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(ParseClasses("c.csv", c.text, classes, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The first row fills every column and the second leaves fill and opacity empty, so the second
// shows the defaults for a column that is present but blank. The line colour and line width have
// no column here and come from the defaults in both rows.
TEST(DefectFiles, CellsDefaultToTheControlsCellStyle) {
    std::vector<CDrawData> cells;
    std::string error;
    ASSERT_TRUE(ParseCells("k.csv",
                           "left;top;right;bottom;fill;opacity\n0;0;10;20;#102030;0.5\n"
                           "5;5;6;6;;\n",
                           cells, error))
        << error;
    ASSERT_EQ(2u, cells.size());
    EXPECT_EQ(20.0f, cells[0].m_rcDraw.bottom);
    EXPECT_EQ(0x102030u, cells[0].m_nFillColor);
    EXPECT_EQ(0.5f, cells[0].m_fFillOpacity);
    // One opacity column sets the fill and the line together: 0.5 arrives in both fields.
    EXPECT_EQ(0.5f, cells[0].m_fLineOpacity);
    EXPECT_EQ(0xD2D237u, cells[1].m_nFillColor);
    EXPECT_EQ(0x969696u, cells[1].m_nLineColor);
    EXPECT_EQ(1.0f, cells[1].m_fLineWidth);
    // The four edges are required, unlike fill and opacity, so a header that lacks one fails
    // before any row matters.
    EXPECT_FALSE(ParseCells("k.csv", "left,top,right\n1,2,3\n", cells, error));
    EXPECT_NE(error.find("no column 'bottom'"), std::string::npos) << error;
    EXPECT_FALSE(ParseCells("k.csv", "left,top,right,bottom,opacity\n1,2,3,4,2\n", cells, error));
    EXPECT_NE(error.find("column 'opacity': '2' is not an opacity"), std::string::npos) << error;
}

// What spreadsheets and inspection tools write, each read as the file means it.
TEST(DefectFiles, SpreadsheetExportsAreReadAsTheyMean) {
    // A flat record of the fields to compare, in the order id, class, x, y, width, height, which
    // keeps the rows of the table short.
    struct Expected {
        int id;
        UINT cls;
        float x, y, w, h;
    };
    static const struct {
        const char* name;
        const char* text;
        // The unit that lengths are converted to. Left empty, the numbers stay as written even
        // where the header names a unit. When set, each column is converted from its own unit:
        // with millimetres wanted, 0.5 under "x [m]" becomes 500, while 3 under a plain "y" stays
        // 3.
        std::optional<csv::Unit> units;
        std::vector<Expected> expected;
    } cases[] = {
        {"a byte-order mark before an id column",
         "\xEF\xBB\xBFID,x,y\n7,1,2\n",
         {},
         {{7, 0, 1, 2, 0, 0}}},
        {"a byte-order mark before x", "\xEF\xBB\xBFx,y\n1,2\n", {}, {{1, 0, 1, 2, 0, 0}}},
        {"semicolons and decimal commas",
         "x;y;w;h\n1,5;2,25;0,5;0\n",
         {},
         {{1, 0, 1.5f, 2.25f, 0.5f, 0}}},
        {"tabs and decimal commas", "x\ty\n1,5\t-2,5\n", {}, {{1, 0, 1.5f, -2.5f, 0, 0}}},
        {"units in brackets, kept without --units",
         "X [mm];Y [mm]\n1;2\n",
         {},
         {{1, 0, 1, 2, 0, 0}}},
        {"micrometres in parentheses to millimetres",
         "x(um),y(um),w (um),h(\xC2\xB5m)\n1500,2500,10,20\n",
         csv::Unit::Millimetre,
         {{1, 0, 1.5f, 2.5f, 0.01f, 0.02f}}},
        {"a unit after an underscore, to micrometres",
         "x_mm,y_mm\n1.5,2\n",
         csv::Unit::Micrometre,
         {{1, 0, 1500, 2000, 0, 0}}},
        {"inches to millimetres", "x [in],y [in]\n1,2\n", csv::Unit::Millimetre,
         {{1, 0, 25.4f, 50.8f, 0, 0}}},
        {"a column without a unit is not converted",
         "x [m],y\n0.5,3\n",
         csv::Unit::Millimetre,
         {{1, 0, 500, 3, 0, 0}}},
        {"an inspection tool's names, in capitals",
         "DEFECTID,XREL,YREL,XSIZE,YSIZE,CLASSNUMBER\n12,3,4,0.5,0.25,2\n",
         {},
         {{12, 2, 3, 4, 0.5f, 0.25f}}},
        {"spreadsheet names with spaces",
         "Defect ID;X Position;Y Position;Width;Height;Class Number\n5;1;2;3;4;6\n",
         {},
         {{5, 6, 1, 2, 3, 4}}},
        {"a quoted header holding the other separator",
         "\"x\",\"y\",\"note; long\"\n1,2,a;b\n",
         {},
         {{1, 0, 1, 2, 0, 0}}},
        {"tabs padding the commas", "x,\ty,\tclass\n1,\t2,\t3\n", {}, {{1, 3, 1, 2, 0, 0}}},
        {"numbers that underflow a float", "x,y,w\n1e-50,2,1e-400\n", {}, {{1, 0, 0, 2, 0, 0}}},
        {"a quoted number", "x,y\n\"1\" ,2\n", {}, {{1, 0, 1, 2, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDrawData_Defect> defects;
        std::string error;
        DefectFileOptions options;
        options.units = c.units;
        // The separator is found from the text and is not an option. A header such as
        // "x","y","note; long" must still be read as separated by commas, because the semicolon
        // lies inside quotes; and in files separated by semicolons or tabs a comma in a number is
        // its decimal mark.
        ASSERT_TRUE(ParseDefects("d.csv", c.text, defects, error, options)) << error;
        ASSERT_EQ(c.expected.size(), defects.size());
        for (size_t i = 0; i < defects.size(); ++i) {
            EXPECT_EQ(c.expected[i].id, defects[i].m_nID);
            EXPECT_EQ(c.expected[i].cls, defects[i].m_nClass);
            // Converted lengths need the few units in the last place that EXPECT_FLOAT_EQ allows:
            // 10 micrometres is 0.01 mm, which has no exact float value.
            EXPECT_FLOAT_EQ(c.expected[i].x, defects[i].m_ptPos.x);
            EXPECT_FLOAT_EQ(c.expected[i].y, defects[i].m_ptPos.y);
            EXPECT_FLOAT_EQ(c.expected[i].w, defects[i].m_szSize.width);
            EXPECT_FLOAT_EQ(c.expected[i].h, defects[i].m_szSize.height);
        }
    }
}

// Quoted fields, units and synonyms each bring errors of their own. The message keeps the header's
// spelling, "Y [mm]", so that the user can find the column, but a column named twice is reported
// under its plain name, since "x" and "XREL" both mean x.
TEST(DefectFiles, BadSpreadsheetRowsNameTheFileLineColumnAndValue) {
    static const struct {
        const char* name;
        const char* text;
        std::optional<csv::Unit> units;
        const char* error;
    } cases[] = {
        {"text after a closing quote", "x,y\n\"1\"abc,2\n", {},
         "d.csv:2: column 'x': '\"1\"abc' has text after its closing quote"},
        {"a comment-like row after the header is a row", "x,y\n# 1,2\n", {},
         "d.csv:2: column 'x': '# 1' is not a finite number"},
        {"a thousands mark", "x;y\n1.234,5;2\n", {}, "d.csv:2: column 'x': '1.234,5'"},
        {"a unit that cannot be converted", "x [furlong],y\n1,2\n", csv::Unit::Millimetre,
         "d.csv:1: column 'x [furlong]': unknown unit 'furlong'"},
        {"a conversion beyond a float", "x [m],y\n1e36,2\n", csv::Unit::Nanometre,
         "d.csv:2: column 'x [m]': '1e36' is not a finite number"},
        {"too large a number", "x,y\n1e39,2\n", {}, "column 'x': '1e39' is not a finite number"},
        {"a header quote left open", "\"x,y\n1,2\n", {}, "d.csv:1: header field 1"},
        {"the column named twice through a synonym", "x,XREL,y\n1,2,3\n", {},
         "d.csv:1: the header names column 'x' twice"},
        {"a class that is neither a number nor a name", "x,y,class\n1,2,-1\n", {},
         "column 'class': '-1' is not a class number"},
        {"the header's own spelling in the error", "X [mm];Y [mm]\n1;zz\n", {},
         "d.csv:2: column 'Y [mm]': 'zz' is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDrawData_Defect> defects;
        std::string error;
        DefectFileOptions options;
        options.units = c.units;
        EXPECT_FALSE(ParseDefects("d.csv", c.text, defects, error, options));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(std::string::npos, error.find('\n')) << "one line: " << error;
    }
}

// Class names in the defects file: those of --classes by their number, the others numbered
// in order of appearance above every number in use, and named.
TEST(DefectFiles, ClassNamesInTheDefectsFileBecomeClasses) {
    // One class known beforehand, number 3 named "Pit". The file of the third case writes "pit"
    // and must get 3, which also shows that the case of letters is ignored; "Bubble" is new and
    // gets the next number, 4.
    std::vector<ClassStyle> given(1);
    given[0].nClass = 3;
    given[0].style.m_strName = "Pit";
    given[0].hasName = true;
    static const struct {
        const char* name;
        const char* text;
        bool withGiven;
        // New numbers start above the highest number anywhere in the file, so they cannot be given
        // out before the whole column has been seen. With the classes Particle, 7, Scratch, the 7
        // is the highest, Particle becomes 8 although it comes first, and Scratch becomes 9.
        std::vector<UINT> classes;                         // of the defects, in order
        std::vector<std::pair<UINT, std::string>> named;   // the classes the names made
    } cases[] = {
        {"names alone, from 0", "x,y,class\n1,1,Particle\n2,2,Scratch\n3,3,particle\n", false,
         {0, 1, 0}, {{0, "Particle"}, {1, "Scratch"}}},
        {"names above the file's numbers, even later ones",
         "x,y,class\n1,1,Particle\n2,2,7\n3,3,Scratch\n", false, {8, 7, 9},
         {{8, "Particle"}, {9, "Scratch"}}},
        {"a --classes name, without case, and a new one above it",
         "x,y,class\n1,1,pit\n2,2,Bubble\n", true, {3, 4}, {{4, "Bubble"}}},
        {"quoted names with the separator", "x;y;class\n1;1;\"Chip; edge\"\n", false, {0},
         {{0, "Chip; edge"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDrawData_Defect> defects;
        std::vector<ClassStyle> named;
        std::string error;
        DefectFileOptions options;
        // The options hold a pointer to the list and not a copy, so given has to outlive the call.
        // Without it, names are matched only among those met in the file.
        if (c.withGiven)
            options.classes = &given;
        ASSERT_TRUE(ParseDefects("d.csv", c.text, defects, error, options, &named)) << error;
        ASSERT_EQ(c.classes.size(), defects.size());
        for (size_t i = 0; i < defects.size(); ++i)
            EXPECT_EQ(c.classes[i], defects[i].m_nClass) << "defect " << i;
        // The output lists only the classes that the call itself made: "Pit" is not repeated
        // there, and "Particle" and "particle" make one entry with the spelling met first.
        ASSERT_EQ(c.named.size(), named.size());
        for (size_t i = 0; i < named.size(); ++i) {
            EXPECT_EQ(c.named[i].first, named[i].nClass);
            EXPECT_EQ(c.named[i].second, static_cast<LPCSTR>(named[i].style.m_strName));
            // A class made from a name carries nothing but that name; its colour stays unset, to
            // be chosen elsewhere.
            EXPECT_TRUE(named[i].hasName && !named[i].hasColor);
        }
    }
}

// A colour first in a row is a value, not a comment: the row is read.
TEST(DefectFiles, AColourFirstInARowIsAValue) {
    std::vector<ClassStyle> classes;
    std::string error;
    // Lines that start with # are skipped as comments only before the header. After it they are
    // rows, otherwise both classes here would vanish without an error.
    ASSERT_TRUE(ParseClasses("c.csv", "color,class\n#FF0000,1\n#00ff00,2\n", classes, error))
        << error;
    ASSERT_EQ(2u, classes.size());
    EXPECT_EQ(0xFF0000u, classes[0].style.m_nColor);
    EXPECT_EQ(2u, classes[1].nClass);
    std::vector<CDrawData> cells;
    ASSERT_TRUE(ParseCells("k.csv", "fill,left,top,right,bottom\n#00FF00,0,0,1,1\n", cells, error))
        << error;
    ASSERT_EQ(1u, cells.size());
    EXPECT_EQ(0x00FF00u, cells[0].m_nFillColor);
    // Cells' edges are lengths too.
    ASSERT_TRUE(ParseCells("k.csv", "left [um];top [um];right [um];bottom [um]\n0;0;1500,5;2000\n",
                           cells, error, csv::Unit::Millimetre))
        << error;
    // The fields are separated by semicolons, so 1500,5 is 1500.5 micrometres, or 1.5005 mm.
    EXPECT_FLOAT_EQ(1.5005f, cells[0].m_rcDraw.right);
    EXPECT_FLOAT_EQ(2.0f, cells[0].m_rcDraw.bottom);
}

// ---- KLARF -----------------------------------------------------------------------------

// A small inspection result in the flat form: a 1850 x 1500 mm plate of 2 x 2 dies, three
// classes and four defects (micrometres).
const char* const kFlatKlarf =
    "FileVersion 1 2;\n"                                   // 1
    "LotID \"L1\";\n"                                      // 2
    "SampleSize 1 1850 1500;\n"                            // 3
    "DiePitch 9.0e+05 7.0e+05;\n"                          // 4
    "DieOrigin 25000 50000;\n"                             // 5
    "SampleTestPlan 4\n"                                   // 6
    " 0 0\n 1 0\n 0 1\n 1 1;\n"                            // 7-10
    "ClassLookup 3\n"                                      // 11
    " 0 \"Unclassified\"\n 1 \"Particle\"\n 2 \"Scratch long\";\n" // 12-14
    "DefectRecordSpec 8 DEFECTID XREL YREL XINDEX YINDEX XSIZE YSIZE CLASSNUMBER;\n" // 15
    "DefectList\n"                                         // 16
    " 11 1000 2000 0 0 5 5 1\n"                            // 17
    " 12 450000 350000 1 0 0 0 2\n"                        // 18
    " 13 0 0 0 1 100000 20000 1\n"                         // 19
    " 14 899999 699999 1 1 1.5 2.5 0;\n"                   // 20
    "EndOfFile;\n";

// The same in the record form.
const char* const kNestedKlarf =
    "Record FileRecord \"1.8\"\n"
    "{\n"
    "  Field FileVersion 2 {1, 8}\n"
    "  Record LotRecord \"L1\"\n"
    "  {\n"
    "    Field SampleSize 3 {1, 1850, 1500}\n"
    "    Field DiePitch 2 {9.0e+05, 7.0e+05}\n"
    "    Field DieOrigin 2 {25000, 50000}\n"
    "    Record WaferRecord \"W1\"\n"
    "    {\n"
    "      List ClassLookupList\n"
    "      {\n"
    "        Columns 2 { int32 CLASSNUMBER, string CLASSNAME }\n"
    "        Data 3\n"
    "        {\n"
    "          0 \"Unclassified\";\n"
    "          1 \"Particle\";\n"
    "          2 \"Scratch long\";\n"
    "        }\n"
    "      }\n"
    "      List SampleTestPlanList\n"
    "      {\n"
    "        Columns 2 { int32 XINDEX, int32 YINDEX }\n"
    "        Data 4 { 0 0; 1 0; 0 1; 1 1; }\n"
    "      }\n"
    "      List DefectList\n"
    "      {\n"
    "        Columns 9 { int32 DEFECTID, float XREL, float YREL, int32 XINDEX, int32 YINDEX,\n"
    "                    float XSIZE, float YSIZE, float DEFECTAREA, int32 CLASSNUMBER }\n"
    "        Data 4\n"
    "        {\n"
    "          11 1000 2000 0 0 5 5 25 1;\n"
    "          12 450000 350000 1 0 0 0 0 2;\n"
    "          13 0 0 0 1 100000 20000 2e9 1;\n"
    "          14 899999 699999 1 1 1.5 2.5 3.75 0;\n"
    "        }\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

// The expected plate is shared by both forms of the file, so any change to one text has to be made
// in the other as well. The ASSERT macros need a function that returns void, and they leave only
// this function, not the test that calls it.
void ExpectTheSmallPlate(const KlarfPlate& plate) {
    // Reading an empty optional is undefined, so this has to stop the function before the size is
    // looked at. The sample size is taken in millimetres as written, unlike the pitch, origin and
    // positions, which are in micrometres.
    ASSERT_TRUE(plate.size.has_value());
    EXPECT_EQ(1850.0f, plate.size->first);
    EXPECT_EQ(1500.0f, plate.size->second);
    // The dies follow the order of the test plan, so index 3 is its last entry, "1 1". The count
    // must hold before that index is used.
    ASSERT_EQ(4u, plate.cells.size());
    // Die (1, 1): from the origin (25, 50) mm, one pitch (900, 700) mm on each way.
    EXPECT_EQ(925.0f, plate.cells[3].m_rcDraw.left);
    EXPECT_EQ(750.0f, plate.cells[3].m_rcDraw.top);
    // The right and bottom edges are the corner plus one full pitch, 925 + 900 and 750 + 700, so
    // neighbouring dies touch without a gap.
    EXPECT_EQ(1825.0f, plate.cells[3].m_rcDraw.right);
    EXPECT_EQ(1450.0f, plate.cells[3].m_rcDraw.bottom);
    EXPECT_EQ(DefaultCell().m_nFillColor, plate.cells[3].m_nFillColor);
    ASSERT_EQ(3u, plate.classes.size());
    EXPECT_EQ(2u, plate.classes[2].nClass);
    EXPECT_STREQ("Scratch long", static_cast<LPCSTR>(plate.classes[2].style.m_strName));
    struct Expected {
        int id;
        UINT cls;
        float x, y, w, h;
    };
    // A position is the die origin, plus the die index times the pitch, plus the position within
    // the die, divided by 1000 to give millimetres. For defect 12, x is 25000 + 1 * 900000 +
    // 450000 = 1375000 micrometres, or 1375 mm, and y is 50000 + 0 + 350000, or 400 mm. Sizes are
    // only divided: 5 becomes 0.005.
    const Expected expected[] = {{11, 1, 26.0f, 52.0f, 0.005f, 0.005f},
                                 {12, 2, 1375.0f, 400.0f, 0, 0},
                                 {13, 1, 25.0f, 750.0f, 100.0f, 20.0f},
                                 {14, 0, 1824.999f, 1449.999f, 0.0015f, 0.0025f}};
    ASSERT_EQ(std::size(expected), plate.defects.size());
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].id, plate.defects[i].m_nID);
        EXPECT_EQ(expected[i].cls, plate.defects[i].m_nClass);
        EXPECT_FLOAT_EQ(expected[i].x, plate.defects[i].m_ptPos.x);
        EXPECT_FLOAT_EQ(expected[i].y, plate.defects[i].m_ptPos.y);
        EXPECT_FLOAT_EQ(expected[i].w, plate.defects[i].m_szSize.width);
        EXPECT_FLOAT_EQ(expected[i].h, plate.defects[i].m_szSize.height);
    }
}

// The record form carries an extra DEFECTAREA column ahead of CLASSNUMBER, and the result must not
// change: values are picked by column name, and columns that are not needed are passed over.
TEST(Klarf, BothFormsGiveThePlateItsDiesClassesAndDefects) {
    for (const char* text : {kFlatKlarf, kNestedKlarf}) {
        // Comparing the pointers is enough, since text is a copy of one of the two in the list.
        SCOPED_TRACE(text == kFlatKlarf ? "flat form" : "record form");
        KlarfPlate plate;
        std::string error;
        ASSERT_TRUE(ParseKlarf("p.klarf", text, plate, error)) << error;
        ExpectTheSmallPlate(plate);
    }
}

// Variants of the flat form that tools write.
TEST(Klarf, FlatVariantsAreRead) {
    static const struct {
        const char* name;
        const char* text;
        // In millimetres. A sample size of one number is a diameter and gives both sides, so "1
        // 200" becomes 200 by 200.
        float width, height;
        size_t defects;
        // In the first case the columns are YREL CLASSNUMBER XREL, so 20000 1 10000 is x = 10 mm
        // and y = 20 mm. In the second, the sample centre is added to the position: 0 + 150000
        // micrometres gives 150 mm on both axes.
        float firstX, firstY;
        // A file without DEFECTID numbers its records from 1.
        int firstId;
    } cases[] = {
        {"a round sample, no dies, no ids, columns in another order",
         "SampleSize 1 200;\nDefectRecordSpec 3 YREL CLASSNUMBER XREL;\n"
         "DefectList 20000 1 10000\n 1 0 2;\n",
         200, 200, 2, 10.0f, 20.0f, 1},
        {"a sample centre offset and an image list",
         "SampleSize 1 300 300;\nSampleCenterLocation 150000 150000;\n"
         "DefectRecordSpec 4 DEFECTID XREL YREL IMAGELIST;\n"
         "DefectList 5 0 0 2 1 1 2 2\n 6 1000 1000 0;\n",
         300, 300, 2, 150.0f, 150.0f, 5},
        {"statements on one line, CRLF, a byte-order mark, unknown statements",
         "\xEF\xBB\xBF" "SampleSize 1 10 20; InspectionStationID \"A\" \"B\" \"C\";\r\n"
         "DefectRecordSpec 2 XREL YREL;\r\nDefectList 1 2;\r\n",
         10, 20, 1, 0.001f, 0.002f, 1},
        {"no defects at all", "SampleSize 1 100 50;\nEndOfFile;\n", 100, 50, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KlarfPlate plate;
        std::string error;
        ASSERT_TRUE(ParseKlarf("p.klarf", c.text, plate, error)) << error;
        ASSERT_TRUE(plate.size.has_value());
        EXPECT_EQ(c.width, plate.size->first);
        EXPECT_EQ(c.height, plate.size->second);
        // The image list makes records differ in length, and the count shows that they were split
        // rightly. In "5 0 0 2 1 1 2 2" the fourth value says two images and two numbers follow
        // for each, so the next record starts at 6, whose own count of 0 ends it at once.
        ASSERT_EQ(c.defects, plate.defects.size());
        // A file with a sample size and no defect list is valid and gives an empty plate, which
        // has no first defect to look at; the zeros in that row are placeholders.
        if (c.defects) {
            EXPECT_FLOAT_EQ(c.firstX, plate.defects[0].m_ptPos.x);
            EXPECT_FLOAT_EQ(c.firstY, plate.defects[0].m_ptPos.y);
            EXPECT_EQ(c.firstId, plate.defects[0].m_nID);
        }
    }
}

TEST(Klarf, AMalformedFileNamesTheLineAndTheRecord) {
    static const struct {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"a defect list before its columns", "SampleSize 1 10;\nDefectList 1 2;\n",
         "p.klarf:2: DefectList comes before any DefectRecordSpec"},
        {"a word for a number",
         "SampleSize 1 10;\nDefectRecordSpec 2 XREL YREL;\nDefectList\n 1 2\n abc 4;\n",
         "p.klarf:5: DefectList record 2, XREL: 'abc' is not a finite number"},
        {"a record cut short",
         "SampleSize 1 10;\nDefectRecordSpec 3 XREL YREL CLASSNUMBER;\nDefectList\n 1 2 0\n 3 4;\n",
         "p.klarf:5: DefectList record 2: ends after 2 of the 3 values"},
        {"no ';' at the end", "SampleSize 1 10;\nDiePitch 1 1\n", "p.klarf:2: DiePitch: no ';'"},
        {"a pitch of one number", "SampleSize 1 10;\nDiePitch 5000;\n",
         "p.klarf:2: DiePitch: expected two numbers"},
        {"a test plan that miscounts", "SampleSize 1 10;\nDiePitch 1 1;\nSampleTestPlan 3\n 0 0\n 1 0;\n",
         "p.klarf:3: SampleTestPlan: says 3 entries of 2 values, holds 4 values"},
        {"a column count that does not match", "DefectRecordSpec 3 XREL YREL;\n",
         "p.klarf:1: DefectRecordSpec: says 3 columns, names 2"},
        {"no positions", "SampleSize 1 10;\nDefectRecordSpec 1 DEFECTID;\nDefectList 1;\n",
         "p.klarf:3: DefectList: its columns name no XREL and YREL"},
        {"a class name's quote left open", "ClassLookup 1\n 0 \"Particle\n;\n",
         "p.klarf:2: a quoted text is not closed"},
        {"a negative size", "DefectRecordSpec 3 XREL YREL XSIZE;\nDefectList 1 1 -5;\n",
         "p.klarf:2: DefectList record 1: a negative XSIZE or YSIZE"},
        {"a die index with no pitch", "DefectRecordSpec 3 XREL YREL XINDEX;\nDefectList 1 1 2;\n",
         "p.klarf:2: DefectList record 1: a die index with no DiePitch"},
        {"a fractional class", "DefectRecordSpec 3 XREL YREL CLASSNUMBER;\nDefectList 1 1 2.5;\n",
         "p.klarf:2: DefectList record 1, CLASSNUMBER: '2.5' is not a whole number"},
        {"a CSV file", "x,y\n1,2\n", "p.klarf:1: x: no ';' ends the statement"},
        {"an empty file", "", "p.klarf:1: no SampleSize and no DefectList"},
        {"two defect lists",
         "DefectRecordSpec 2 XREL YREL;\nDefectList 1 2;\nDefectList 3 4;\n",
         "p.klarf:3: a second DefectList"},
        {"record form: a field that miscounts", "Record F \"1.8\"\n{\n Field DiePitch 2 {1}\n}\n",
         "p.klarf:3: Field DiePitch: says 2 values, holds 1"},
        {"record form: data that miscounts",
         "Record F \"1.8\" {\n List DefectList {\n  Columns 2 { float XREL, float YREL }\n"
         "  Data 2 { 1 2; }\n }\n}\n",
         "p.klarf:4: List DefectList: Data says 2 records, holds 1"},
        {"record form: a row of the wrong width",
         "Record F \"1.8\" {\n List DefectList {\n  Columns 2 { float XREL, float YREL }\n"
         "  Data 2 {\n 1 2;\n 3;\n }\n }\n}\n",
         "p.klarf:6: DefectList record 2: holds 1 values, the columns name 2"},
        {"record form: a brace left open", "Record F \"1.8\" {\n Field SampleSize 2 {1, 10}\n",
         "p.klarf:2: Record F: expected '}', found the end of the file"},
        {"record form: something else", "Record F \"1.8\" {\n Thing X;\n}\n",
         "p.klarf:2: 'Thing' is neither a Record, a Field nor a List"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KlarfPlate plate;
        std::string error;
        EXPECT_FALSE(ParseKlarf("p.klarf", c.text, plate, error));
        // Messages have the same shape as those of the CSV reader: the program's name first, then
        // the place, all on one line.
        EXPECT_EQ(0u, error.find("glassmap: ")) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(std::string::npos, error.find('\n')) << "one line: " << error;
    }
}

// The plate is the same under every compiler: stored values of seed 1 (a few records, and
// a hash of all 20,000 records' bytes).
TEST(RandomPlate, TheGeneratedPlateMatchesItsStoredValues) {
    const std::vector<CDrawData_Defect> plate = RandomPlate(20000, 1, 1500, 1300);
    ASSERT_EQ(20000u, plate.size());
    static const struct {
        // Records are numbered from 1, so the defect at index 159 has the id 160.
        size_t index;
        CDrawData_Defect defect;
    } stored[] = {
        {0, {1, 0, {857.681824f, 298.442139f}, {0, 0}}},
        {1, {2, 1, {733.050781f, 454.051483f}, {0, 0}}},
        // The first two stains, whose two sizes are two draws.
        {159, {160, 6, {1338.125f, 1228.11902f}, {10.1765995f, 5.97420835f}}},
        {212, {213, 6, {450.054108f, 1104.14478f}, {23.3604755f, 17.3382683f}}},
    };
    for (const auto& s : stored) {
        SCOPED_TRACE(s.index);
        const CDrawData_Defect& d = plate[s.index];
        EXPECT_EQ(s.defect.m_nID, d.m_nID);
        EXPECT_EQ(s.defect.m_nClass, d.m_nClass);
        // The comparison is exact on purpose, as the point is that every compiler yields the same
        // bits. Nine significant digits are enough to name one float and no other, so the literals
        // lose nothing.
        EXPECT_EQ(s.defect.m_ptPos.x, d.m_ptPos.x);
        EXPECT_EQ(s.defect.m_ptPos.y, d.m_ptPos.y);
        EXPECT_EQ(s.defect.m_szSize.width, d.m_szSize.width);
        EXPECT_EQ(s.defect.m_szSize.height, d.m_szSize.height);
    }
    // FNV-1a over the records' bytes.
    uint64_t hash = 1469598103934665603ull;
    // The hash runs over the records as they lie in memory. A change to the order, type or number
    // of the record's fields therefore changes it, even where each defect keeps its values.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(plate.data());
    for (size_t i = 0; i < plate.size() * sizeof(plate[0]); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    // This covers the records that the table above does not list. Any change to the order or
    // number of random draws moves it, and the stored records usually with it, so they have to be
    // renewed together.
    EXPECT_EQ(0x2e883fb480e686fdull, hash);
}

TEST(DefectFiles, AMillionRowsParse) {
    std::string text = "x,y,class\n";
    // The longest row is "1499,1299,6" with its line end, 12 characters, so 16 for each row leaves
    // room for the header and the text is never moved while it grows.
    text.reserve(16 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        text += std::to_string(i % 1500) + "," + std::to_string(i % 1300) + "," +
                std::to_string(i % 7) + "\n";
    std::vector<CDrawData_Defect> defects;
    std::string error;
    ASSERT_TRUE(ParseDefects("big.csv", text, defects, error)) << error;
    ASSERT_EQ(1000000u, defects.size());
    // The last row is i = 999999, whose x is 999 and whose id, counted from 1, is 1000000.
    // Together they show that no row was dropped or read twice on the way.
    EXPECT_EQ(999999 % 1500, defects.back().m_ptPos.x);
    EXPECT_EQ(1000000, defects.back().m_nID);
}

TEST(RandomPlate, TheSameSeedGivesTheSamePlateAndEveryDefectLiesOnIt) {
    const std::vector<CDrawData_Defect> a = RandomPlate(20000, 42, 1500, 1300);
    const std::vector<CDrawData_Defect> b = RandomPlate(20000, 42, 1500, 1300);
    const std::vector<CDrawData_Defect> c = RandomPlate(20000, 43, 1500, 1300);
    ASSERT_EQ(20000u, a.size());
    // Whole records are compared as bytes, so the ids, classes and sizes must repeat too, not just
    // the positions.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])));
    EXPECT_NE(0, std::memcmp(a.data(), c.data(), a.size() * sizeof(a[0])));
    std::vector<size_t> perClass(8, 0);
    for (const CDrawData_Defect& d : a) {
        EXPECT_TRUE(d.m_ptPos.x >= 0 && d.m_ptPos.x <= 1500 && d.m_ptPos.y >= 0 &&
                    d.m_ptPos.y <= 1300);
        // This has to be an ASSERT and come before the count, as a class of 8 or more would write
        // past the end of perClass.
        ASSERT_LT(d.m_nClass, perClass.size());
        ++perClass[d.m_nClass];
    }
    // Several classes, and clusters: a tenth of the plate's area holds far more than a tenth
    // of the defects somewhere.
    EXPECT_GE(std::count_if(perClass.begin(), perClass.end(), [](size_t n) { return n > 0; }), 6);
    size_t densest = 0;
    // The plate is cut into 10 by 10 cells of 150 by 130, and each is counted by a full pass over
    // the defects, 100 passes of 20000. A defect exactly on the far edge, x = 1500, would fall in
    // column 10 and be counted in no cell, which can only lower the result.
    for (int gx = 0; gx < 10; ++gx)
        for (int gy = 0; gy < 10; ++gy) {
            size_t n = 0;
            for (const CDrawData_Defect& d : a)
                n += static_cast<int>(d.m_ptPos.x / 150) == gx &&
                     static_cast<int>(d.m_ptPos.y / 130) == gy;
            densest = std::max(densest, n);
        }
    // An even spread would put 20000 / 100 = 200 defects in a cell. The densest must hold more
    // than five times that, 1000, which chance alone would not bring about.
    EXPECT_GT(densest, 20000u / 100 * 5) << "no cluster";
    EXPECT_EQ(7u, RandomPlateClasses().size());
}

} // namespace
