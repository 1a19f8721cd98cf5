// glassmap's CSV files: the reader (header, separators, comments, quotes, numbers in the C
// locale) and the three formats, with tables of good files and of every kind of bad row;
// each error must name the file, the line, the column and the value.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "csv.h"
#include "defect_files.h"
#include "random_plate.h"

using namespace glassmap;

namespace {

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
        float v = -1;
        EXPECT_EQ(c.ok, csv::ParseNumber(c.text, v));
        if (c.ok) {
            EXPECT_EQ(c.value, v);
        }
    }
    long long n = 0;
    EXPECT_TRUE(csv::ParseWhole("4294967295", 0, 4294967295LL, n));
    EXPECT_FALSE(csv::ParseWhole("4294967296", 0, 4294967295LL, n));
    EXPECT_FALSE(csv::ParseWhole("-1", 0, 10, n));
    EXPECT_FALSE(csv::ParseWhole("1.0", 0, 10, n));
    uint32_t color = 0;
    EXPECT_TRUE(csv::ParseColor("#1a2B3c", color));
    EXPECT_EQ(0x1A2B3Cu, color);
    EXPECT_TRUE(csv::ParseColor("0xFFFFFF", color));
    EXPECT_FALSE(csv::ParseColor("12345", color));
    EXPECT_FALSE(csv::ParseColor("GG0000", color));
}

TEST(CsvNumbers, TheProcessLocaleDoesNotChangeThem) {
    // A locale with a decimal comma, where one is installed; the C locale otherwise.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    float v = 0;
    EXPECT_TRUE(csv::ParseNumber("2.5", v));
    EXPECT_EQ(2.5f, v);
    EXPECT_FALSE(csv::ParseNumber("2,5", v));
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(DefectFiles, GoodFilesInEverySeparatorAndColumnOrder) {
    static const struct {
        const char* name;
        const char* text;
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
        {"comments, blank lines, CRLF, blanks around fields",
         "# exported by a scanner\r\n\r\n X , Y ,Class\r\n  # a note\r\n 1 , 2 , 3 \r\n\r\n",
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
        ASSERT_EQ(c.expected.size(), defects.size());
        for (size_t i = 0; i < defects.size(); ++i) {
            EXPECT_EQ(c.expected[i].m_nID, defects[i].m_nID);
            EXPECT_EQ(c.expected[i].m_nClass, defects[i].m_nClass);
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
        const char* error; // the error must contain this
    } cases[] = {
        {"no x column", "y,class\n1,2\n", "d.csv:1: the header row has no column 'x'"},
        {"no header at all", "# nothing\n\n", "d.csv: no header row"},
        {"a column named twice", "x,y,x\n1,2,3\n", "d.csv:1: the header names column 'x' twice"},
        {"a word for a number", "x,y\n1,2\nabc,4\n",
         "d.csv:3: column 'x': 'abc' is not a finite number"},
        {"a decimal comma", "x;y\n1;2,5\n", "d.csv:2: column 'y': '2,5' is not a finite number"},
        {"a missing field", "x,y,class\n1\n", "d.csv:2: column 'y': '' is not a finite number"},
        {"not finite", "x,y\n1,inf\n", "column 'y': 'inf' is not a finite number"},
        {"a negative class", "x,y,class\n1,2,-1\n", "column 'class': '-1' is not a class number"},
        {"a fractional class", "x,y,class\n1,2,1.5\n",
         "column 'class': '1.5' is not a class number"},
        {"an id beyond 32 bits", "x,y,id\n1,2,3000000000\n",
         "column 'id': '3000000000' is not a whole number"},
        {"a bad width", "x,y,w\n1,2,wide\n", "column 'w': 'wide' is not a finite number"},
        {"a quote left open", "x,y\n\"1,2\n", "d.csv:2: a quote is not closed"},
        {"after comments, the line counts them", "# a\n# b\nx,y\n\n1,z\n",
         "d.csv:5: column 'y': 'z'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDrawData_Defect> defects;
        std::string error;
        EXPECT_FALSE(ParseDefects("d.csv", c.text, defects, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(0u, error.find("glassmap: ")) << error;
        EXPECT_EQ(std::string::npos, error.find('\n')) << "one line: " << error;
    }
}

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
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(ParseClasses("c.csv", c.text, classes, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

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
    EXPECT_EQ(0.5f, cells[0].m_fLineOpacity);
    EXPECT_EQ(0xD2D237u, cells[1].m_nFillColor);
    EXPECT_EQ(0x969696u, cells[1].m_nLineColor);
    EXPECT_EQ(1.0f, cells[1].m_fLineWidth);
    EXPECT_FALSE(ParseCells("k.csv", "left,top,right\n1,2,3\n", cells, error));
    EXPECT_NE(error.find("no column 'bottom'"), std::string::npos) << error;
    EXPECT_FALSE(ParseCells("k.csv", "left,top,right,bottom,opacity\n1,2,3,4,2\n", cells, error));
    EXPECT_NE(error.find("column 'opacity': '2' is not an opacity"), std::string::npos) << error;
}

// The plate is the same under every compiler: stored values of seed 1 (a few records, and
// a hash of all 20,000 records' bytes).
TEST(RandomPlate, TheGeneratedPlateMatchesItsStoredValues) {
    const std::vector<CDrawData_Defect> plate = RandomPlate(20000, 1, 1500, 1300);
    ASSERT_EQ(20000u, plate.size());
    static const struct {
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
        EXPECT_EQ(s.defect.m_ptPos.x, d.m_ptPos.x);
        EXPECT_EQ(s.defect.m_ptPos.y, d.m_ptPos.y);
        EXPECT_EQ(s.defect.m_szSize.width, d.m_szSize.width);
        EXPECT_EQ(s.defect.m_szSize.height, d.m_szSize.height);
    }
    // FNV-1a over the records' bytes.
    uint64_t hash = 1469598103934665603ull;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(plate.data());
    for (size_t i = 0; i < plate.size() * sizeof(plate[0]); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    EXPECT_EQ(0x2e883fb480e686fdull, hash);
}

TEST(DefectFiles, AMillionRowsParse) {
    std::string text = "x,y,class\n";
    text.reserve(16 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        text += std::to_string(i % 1500) + "," + std::to_string(i % 1300) + "," +
                std::to_string(i % 7) + "\n";
    std::vector<CDrawData_Defect> defects;
    std::string error;
    ASSERT_TRUE(ParseDefects("big.csv", text, defects, error)) << error;
    ASSERT_EQ(1000000u, defects.size());
    EXPECT_EQ(999999 % 1500, defects.back().m_ptPos.x);
    EXPECT_EQ(1000000, defects.back().m_nID);
}

TEST(RandomPlate, TheSameSeedGivesTheSamePlateAndEveryDefectLiesOnIt) {
    const std::vector<CDrawData_Defect> a = RandomPlate(20000, 42, 1500, 1300);
    const std::vector<CDrawData_Defect> b = RandomPlate(20000, 42, 1500, 1300);
    const std::vector<CDrawData_Defect> c = RandomPlate(20000, 43, 1500, 1300);
    ASSERT_EQ(20000u, a.size());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])));
    EXPECT_NE(0, std::memcmp(a.data(), c.data(), a.size() * sizeof(a[0])));
    std::vector<size_t> perClass(8, 0);
    for (const CDrawData_Defect& d : a) {
        EXPECT_TRUE(d.m_ptPos.x >= 0 && d.m_ptPos.x <= 1500 && d.m_ptPos.y >= 0 &&
                    d.m_ptPos.y <= 1300);
        ASSERT_LT(d.m_nClass, perClass.size());
        ++perClass[d.m_nClass];
    }
    // Several classes, and clusters: a tenth of the plate's area holds far more than a tenth
    // of the defects somewhere.
    EXPECT_GE(std::count_if(perClass.begin(), perClass.end(), [](size_t n) { return n > 0; }), 6);
    size_t densest = 0;
    for (int gx = 0; gx < 10; ++gx)
        for (int gy = 0; gy < 10; ++gy) {
            size_t n = 0;
            for (const CDrawData_Defect& d : a)
                n += static_cast<int>(d.m_ptPos.x / 150) == gx &&
                     static_cast<int>(d.m_ptPos.y / 130) == gy;
            densest = std::max(densest, n);
        }
    EXPECT_GT(densest, 20000u / 100 * 5) << "no cluster";
    EXPECT_EQ(7u, RandomPlateClasses().size());
}

} // namespace
