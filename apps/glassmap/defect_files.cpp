/*
 * Builds the lists of defects, class styles and cells that glassmap draws, and passes them to the
 * control. Each Parse function gives csv::ReadTable a column table and a handler that checks one
 * row and appends one entry; the Load functions put the file reading in front. LoadMapData
 * combines generated and file data in an order that lets files win, and ApplyMapData then sets the
 * result on the map. A row that fails ends its file at once, leaving the entries before it in the
 * list.
 */
#include "defect_files.h"

#include <climits>

#include "csv.h"
#include "random_plate.h"

namespace glassmap {
namespace {

// A name's position is its shape number, so the order is fixed. The bounds 4 and 5 in ParseShape
// have to change along with the list.
const char* const kShapeNames[] = {"square", "circle", "cross", "diamond", "triangle"};

bool ParseShape(std::string_view text, int& shape) {
    long long n = 0;
    // The number is tried first and anything else is compared as a name: "1" and "Circle" both
    // give 1, while "5" is out of range, matches no name and fails.
    if (csv::ParseWhole(text, 0, 4, n)) {
        shape = static_cast<int>(n);
        return true;
    }
    std::string lower;
    // Blanks are dropped here because a quoted field arrives untrimmed.
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r')
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (int k = 0; k < 5; ++k)
        if (lower == kShapeNames[k]) {
            shape = k;
            return true;
        }
    return false;
}

bool Present(const csv::Row& row, size_t column) {
    // Unquoted blanks were trimmed to nothing and count as absent. Blanks inside quotes are kept,
    // so such a field counts as present and goes on to be parsed.
    return row.Has(column) && !row.Field(column).empty();
}

// A number column: absent or empty keeps `value`.
bool OptionalNumber(const csv::Row& row, size_t column, float& value, std::string& error) {
    if (!Present(row, column))
        return true;
    // Parsing straight into `value` is fine because ParseNumber writes it only on success.
    if (csv::ParseNumber(row.Field(column), value))
        return true;
    error = row.Error(column, "is not a finite number");
    return false;
}

bool OptionalColor(const csv::Row& row, size_t column, UINT& value, std::string& error) {
    if (!Present(row, column))
        return true;
    uint32_t color = 0;
    if (csv::ParseColor(row.Field(column), color)) {
        // Written only after a full parse, so a refused colour leaves the caller's value as it
        // was.
        value = color;
        return true;
    }
    error = row.Error(column, "is not a colour of six hexadecimal digits RRGGBB");
    return false;
}

} // namespace

bool ParseDefects(const std::string& path, const std::string& text,
                  std::vector<CDrawData_Defect>& defects, std::string& error) {
    // These are indexes into kColumns, so both must keep the same order. The file's own column
    // order doesn't matter, as ReadTable maps it.
    enum { X, Y, W, H, Class, Id };
    static const std::vector<csv::Column> kColumns = {
        {"x", true}, {"y", true}, {"w", false}, {"h", false}, {"class", false}, {"id", false}};
    defects.clear();
    return csv::ReadTable(
        path, text, kColumns,
        [&](const csv::Row& row, std::string& e) {
            // Tested before the append, so a file with exactly GDM_MAX_DEFECTS rows is accepted
            // and the next row is refused.
            if (defects.size() >= GDM_MAX_DEFECTS) {
                e = "glassmap: " + path + ":" + std::to_string(row.Line()) + ": more than " +
                    std::to_string(GDM_MAX_DEFECTS) + " defects, the most the control takes";
                return false;
            }
            CDrawData_Defect d;
            // The default ID counts data rows from 1, not file lines: the first defect gets 1 even
            // below a header and comments. The cap keeps the cast to int in range.
            d.m_nID = static_cast<int>(defects.size() + 1 > INT_MAX ? INT_MAX : defects.size() + 1);
            // ReadTable checks only that the header has the column. A row that leaves it empty or
            // stops short of it is refused here, as ParseNumber fails on empty text.
            if (!csv::ParseNumber(row.Field(X), d.m_ptPos.x)) {
                e = row.Error(X, "is not a finite number");
                return false;
            }
            if (!csv::ParseNumber(row.Field(Y), d.m_ptPos.y)) {
                e = row.Error(Y, "is not a finite number");
                return false;
            }
            if (!OptionalNumber(row, W, d.m_szSize.width, e) ||
                !OptionalNumber(row, H, d.m_szSize.height, e))
                return false;
            // ParseWhole works in long long, which holds the whole range of both UINT and int, so
            // the casts below lose nothing.
            long long n = 0;
            if (Present(row, Class)) {
                if (!csv::ParseWhole(row.Field(Class), 0, UINT_MAX, n)) {
                    e = row.Error(Class,
                                  "is not a class number of 0 to " + std::to_string(UINT_MAX));
                    return false;
                }
                d.m_nClass = static_cast<UINT>(n);
            }
            // A given ID replaces the row number. It may be negative, and IDs are not compared, so
            // two defects can share one.
            if (Present(row, Id)) {
                if (!csv::ParseWhole(row.Field(Id), INT_MIN, INT_MAX, n)) {
                    e = row.Error(Id, "is not a whole number that fits 32 bits");
                    return false;
                }
                d.m_nID = static_cast<int>(n);
            }
            defects.push_back(d);
            return true;
        },
        error);
}

// Rows are kept as they come, including several for one class; they are merged only in
// ApplyMapData, which is why the order of the list matters.
bool ParseClasses(const std::string& path, const std::string& text,
                  std::vector<ClassStyle>& classes, std::string& error) {
    enum { Class, Name, Color, Shape, Size, Visible, Opacity };
    static const std::vector<csv::Column> kColumns = {
        {"class", true}, {"name", false},    {"color", false},  {"shape", false},
        {"size", false}, {"visible", false}, {"opacity", false}};
    classes.clear();
    return csv::ReadTable(
        path, text, kColumns,
        [&](const csv::Row& row, std::string& e) {
            ClassStyle c;
            long long n = 0;
            if (!csv::ParseWhole(row.Field(Class), 0, UINT_MAX, n)) {
                e = row.Error(Class, "is not a class number of 0 to " + std::to_string(UINT_MAX));
                return false;
            }
            c.nClass = static_cast<UINT>(n);
            // The flag is set only for a field with text, so an empty name means "keep the current
            // one" and can't be used to clear it.
            if (Present(row, Name)) {
                // A string_view has no terminating null, so the field is copied to a std::string
                // to get a C string from it.
                c.style.m_strName = std::string(row.Field(Name)).c_str();
                c.hasName = true;
            }
            if (Present(row, Color)) {
                // The field is known to be present here, so a true result means that a colour was
                // really read and the flag may be set.
                if (!OptionalColor(row, Color, c.style.m_nColor, e))
                    return false;
                c.hasColor = true;
            }
            if (Present(row, Shape)) {
                if (!ParseShape(row.Field(Shape), c.style.m_nShape)) {
                    e = row.Error(Shape, "is not a shape (0 to 4, or square, circle, cross, "
                                         "diamond, triangle)");
                    return false;
                }
                c.hasShape = true;
            }
            if (Present(row, Size)) {
                // A failed row ends the parse and `c` is never appended, so writing into the style
                // before the range test does no harm. A size of 0 is refused.
                if (!csv::ParseNumber(row.Field(Size), c.style.m_fMarkSize) ||
                    !(c.style.m_fMarkSize > 0.0f)) {
                    e = row.Error(Size, "is not a mark size in pixels, above 0");
                    return false;
                }
                c.hasSize = true;
            }
            if (Present(row, Visible)) {
                if (!csv::ParseWhole(row.Field(Visible), 0, 1, n)) {
                    e = row.Error(Visible, "is not 0 or 1");
                    return false;
                }
                c.style.m_bVisible = n != 0 ? TRUE : FALSE;
                c.hasVisible = true;
            }
            if (Present(row, Opacity)) {
                // Both ends are allowed: 0 and 1 pass, 1.01 is refused.
                if (!csv::ParseNumber(row.Field(Opacity), c.style.m_fOpacity) ||
                    !(c.style.m_fOpacity >= 0.0f && c.style.m_fOpacity <= 1.0f)) {
                    e = row.Error(Opacity, "is not an opacity of 0 to 1");
                    return false;
                }
                c.hasOpacity = true;
            }
            classes.push_back(c);
            return true;
        },
        error);
}

bool ParseCells(const std::string& path, const std::string& text, std::vector<CDrawData>& cells,
                std::string& error) {
    // Left to Bottom must stay the first four, numbered from 0, because the loop below uses the
    // same index for the column and for `edges`.
    enum { Left, Top, Right, Bottom, Line, Fill, Width, Opacity };
    static const std::vector<csv::Column> kColumns = {
        {"left", true},  {"top", true},   {"right", true},  {"bottom", true},
        {"line", false}, {"fill", false}, {"width", false}, {"opacity", false}};
    cells.clear();
    return csv::ReadTable(
        path, text, kColumns,
        [&](const csv::Row& row, std::string& e) {
            // The control's default cell, for what the file leaves out.
            CDrawData cell;
            // Set before the optional columns are read, since those leave their target alone when
            // a field is absent or empty.
            cell.m_nLineColor = 0x969696;
            cell.m_nFillColor = 0xD2D237;
            cell.m_fLineWidth = 1.0f;
            float* edges[] = {&cell.m_rcDraw.left, &cell.m_rcDraw.top, &cell.m_rcDraw.right,
                              &cell.m_rcDraw.bottom};
            for (size_t k = Left; k <= Bottom; ++k)
                if (!csv::ParseNumber(row.Field(k), *edges[k])) {
                    e = row.Error(k, "is not a finite number");
                    return false;
                }
            float opacity = 1.0f;
            if (!OptionalColor(row, Line, cell.m_nLineColor, e) ||
                !OptionalColor(row, Fill, cell.m_nFillColor, e) ||
                !OptionalNumber(row, Width, cell.m_fLineWidth, e) ||
                !OptionalNumber(row, Opacity, opacity, e))
                return false;
            // Also runs when the column is absent, where the initial 1.0 passes.
            if (!(opacity >= 0.0f && opacity <= 1.0f)) {
                e = row.Error(Opacity, "is not an opacity of 0 to 1");
                return false;
            }
            // The one opacity column sets both the line and the fill.
            cell.m_fLineOpacity = opacity;
            cell.m_fFillOpacity = opacity;
            cells.push_back(cell);
            return true;
        },
        error);
}

namespace {

// Reads the file and parses its text into `out`.
template <class List, class Parse>
bool Load(const std::string& path, List& out, std::string& error, Parse parse) {
    std::string text;
    // A file that can't be read leaves `out` as it was, since the parser, which clears it first,
    // is not reached.
    return csv::ReadFile(path, text, error) && parse(path, text, out, error);
}

} // namespace

bool LoadDefects(const std::string& path, std::vector<CDrawData_Defect>& defects,
                 std::string& error) {
    return Load(path, defects, error, ParseDefects);
}

bool LoadClasses(const std::string& path, std::vector<ClassStyle>& classes, std::string& error) {
    return Load(path, classes, error, ParseClasses);
}

bool LoadCells(const std::string& path, std::vector<CDrawData>& cells, std::string& error) {
    return Load(path, cells, error, ParseCells);
}

// On failure `data` may be partly filled with what was loaded before the error, so it should be
// used only after true.
bool LoadMapData(const Options& options, MapData& data, std::string& error) {
    if (options.randomDefects) {
        // Without a given size the plate is 1500 by 1300, each side falling back on its own.
        const float w = options.plateWidth ? *options.plateWidth : 1500.0f;
        const float h = options.plateHeight ? *options.plateHeight : 1300.0f;
        data.defects =
            RandomPlate(static_cast<size_t>(*options.randomDefects), options.randomSeed, w, h);
        for (const auto& entry : RandomPlateClasses()) {
            ClassStyle c;
            c.nClass = entry.first;
            c.style = entry.second;
            // All flags are set so that a generated style replaces the class's current one in
            // full.
            c.hasName = c.hasColor = c.hasShape = c.hasSize = c.hasVisible = c.hasOpacity = true;
            data.classes.push_back(c);
        }
    }
    if (!options.defectsFile.empty()) {
        // Replaces generated defects, while the generated class styles stay. Even a file with a
        // header and no rows leaves a list that is set but empty, which ApplyMapData treats
        // differently from no list.
        data.defects.emplace();
        if (!LoadDefects(options.defectsFile, *data.defects, error))
            return false;
    }
    if (!options.classesFile.empty()) {
        std::vector<ClassStyle> classes;
        if (!LoadClasses(options.classesFile, classes, error))
            return false;
        // Appended after the generated styles, because ApplyMapData lets later entries win.
        data.classes.insert(data.classes.end(), classes.begin(), classes.end());
    }
    if (!options.cellsFile.empty()) {
        data.cells.emplace();
        if (!LoadCells(options.cellsFile, *data.cells, error))
            return false;
    }
    return true;
}

void ApplyMapData(const MapData& data, CGlassDefectMap& map) {
    // Later rows of a class override earlier ones field by field, over the built-in style.
    for (const ClassStyle& c : data.classes) {
        CDrawData_DefectClass style;
        // Read again for each entry, after the SetDefectClass of the one before. If one entry for
        // class 3 sets the colour and a later one the size, the second starts from a style that
        // already has the colour, so both last.
        map.GetDefectClass(c.nClass, style);
        if (c.hasName)
            style.m_strName = c.style.m_strName;
        if (c.hasColor)
            style.m_nColor = c.style.m_nColor;
        if (c.hasShape)
            style.m_nShape = c.style.m_nShape;
        if (c.hasSize)
            style.m_fMarkSize = c.style.m_fMarkSize;
        if (c.hasVisible)
            style.m_bVisible = c.style.m_bVisible;
        if (c.hasOpacity)
            style.m_fOpacity = c.style.m_fOpacity;
        map.SetDefectClass(c.nClass, style);
    }
    // No list leaves the map's cells alone; an empty list is still passed on.
    if (data.cells)
        map.SetCells(*data.cells);
    // The same holds for defects. For an empty list the count is 0 and the pointer may be null.
    if (data.defects)
        map.SetDefects(data.defects->data(), data.defects->size());
}

} // namespace glassmap
