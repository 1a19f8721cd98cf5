/*
 * Turns a random plate, a KLARF file and CSV files of defects, classes and cells into the lists
 * the defect map control draws, and writes the control's defects back out as CSV. Each CSV parser
 * gives csv::ReadTable a row handler that checks one row and appends one entry, or sets the error
 * and so ends the reading. LoadMapData runs the loaders in a fixed order and gathers their results
 * in a MapData, which ApplyMapData then hands to the control. Class styles travel as partial
 * records whose flags say which fields were given, so that several sources can be merged in order.
 */
#include "defect_files.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>

#include "csv.h"
#include "klarf.h"
#include "random_plate.h"

namespace glassmap {
namespace {

// The position of a name is the shape number ParseShape returns for it, so the order is part of
// the file format. Its bounds 4 and 5 follow the length of this array.
const char* const kShapeNames[] = {"square", "circle", "cross", "diamond", "triangle"};

// Takes a number of 0 to 4 or a name without case, so "3" and "Diamond" both give 3. `shape` is
// left alone when neither fits.
bool ParseShape(std::string_view text, int& shape) {
    long long n = 0;
    if (csv::ParseWhole(text, 0, 4, n)) {
        shape = static_cast<int>(n);
        return true;
    }
    std::string lower;
    // Quoted fields keep their inner blanks, so blanks are dropped here before the comparison: "
    // Circle " still matches "circle".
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

// A column named in the header may still be empty in a row, or the row may stop before it, so the
// header alone does not tell whether there is a value.
bool Present(const csv::Row& row, size_t column) {
    return row.Has(column) && !row.Field(column).empty();
}

// A number column: absent or empty keeps `value`.
bool OptionalNumber(const csv::Row& row, size_t column, float& value, std::string& error) {
    if (!Present(row, column))
        return true;
    // Row::Number writes `value` only when it succeeds, so a refused field leaves the default as
    // it was.
    if (row.Number(column, value))
        return true;
    error = row.Error(column, "is not a finite number");
    return false;
}

// An absent or empty field succeeds and keeps `value`, so a caller that must know whether a colour
// was given has to ask Present first.
bool OptionalColor(const csv::Row& row, size_t column, UINT& value, std::string& error) {
    if (!Present(row, column))
        return true;
    uint32_t color = 0;
    if (csv::ParseColor(row.Field(column), color)) {
        value = color;
        return true;
    }
    error = row.Error(column, "is not a colour of six hexadecimal digits RRGGBB");
    return false;
}

// The columns of each file, with the other names spreadsheets and inspection tools give
// them (compared without case, after a unit in brackets is taken off).
const std::vector<csv::Column>& DefectColumns() {
    // The order must match the enum in ParseDefects, because a Row is indexed by a column's
    // position here. The last `true` marks x, y, w and h as lengths, the columns ReadTable
    // converts between units; class and id are never scaled.
    static const std::vector<csv::Column> columns = {
        {"x", true, {"xrel", "xpos", "x_pos", "pos_x", "posx", "x position", "x_coord", "xcoord",
                     "center x", "center_x", "x_center", "cx"}, true},
        {"y", true, {"yrel", "ypos", "y_pos", "pos_y", "posy", "y position", "y_coord", "ycoord",
                     "center y", "center_y", "y_center", "cy"}, true},
        {"w", false, {"width", "xsize", "x_size", "size_x", "sizex", "dx"}, true},
        {"h", false, {"height", "ysize", "y_size", "size_y", "sizey", "dy"}, true},
        {"class", false, {"classnumber", "class_number", "class number", "class_id", "classid",
                          "class id", "classname", "class_name", "class name", "category"}},
        {"id", false, {"defectid", "defect_id", "defect id"}}};
    return columns;
}

// Only ASCII letters change. Bytes of UTF-8 letters pass through as they are, so names differing
// only in the case of an accented letter stay different.
std::string LowerName(std::string_view text) {
    std::string out;
    for (char c : text)
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

} // namespace

// ParseCells starts each row from this cell, so the colours (0xRRGGBB) and line width here are
// what a row gets when it leaves those columns out.
CDrawData DefaultCell() {
    CDrawData cell;
    cell.m_nLineColor = 0x969696;
    cell.m_nFillColor = 0xD2D237;
    cell.m_fLineWidth = 1.0f;
    return cell;
}

// Works in two passes, since a new class name can be numbered only after the last row. With
// "scratch" as class 3 in the class list, rows of class "Scratch", "7" and "dent" give 3, 7 and 8:
// the highest number seen is 7, so new names start at 8. After a failure `defects` may hold the
// rows before the bad one. `named` is appended to, not cleared.
bool ParseDefects(const std::string& path, const std::string& text,
                  std::vector<CDrawData_Defect>& defects, std::string& error,
                  const DefectFileOptions& options, std::vector<ClassStyle>* named) {
    // These index the columns of DefectColumns and must keep the same order.
    enum { X, Y, W, H, Class, Id };
    defects.clear();
    // Class names: those of --classes by their number; new ones in order of appearance,
    // numbered once the file's own numbers are all known.
    std::vector<std::pair<std::string, UINT>> known;
    // Starting at -1 makes the first new name class 0 when no number is given anywhere. The wider
    // type also holds UINT_MAX plus the count of new names without wrapping.
    long long highest = -1;
    if (options.classes)
        for (const ClassStyle& c : *options.classes) {
            // Classes without a name count too, so a new name cannot take over the number, and
            // with it the style, of a listed class.
            highest = (std::max)(highest, static_cast<long long>(c.nClass));
            if (c.hasName)
                known.emplace_back(LowerName(std::string(static_cast<LPCSTR>(c.style.m_strName))),
                                   c.nClass);
        }
    std::vector<std::string> newNames;            // as first written
    std::vector<std::pair<size_t, size_t>> named_; // defect index, new name index
    // The check for free class numbers runs after the reading, when there is no Row left to give a
    // line for its error.
    size_t lastNameLine = 0;
    csv::ReadOptions read;
    read.units = options.units;
    const bool ok = csv::ReadTable(
        path, text, DefectColumns(),
        [&](const csv::Row& row, std::string& e) {
            // Tested before the row is parsed, so the list never grows past the limit.
            if (defects.size() >= GDM_MAX_DEFECTS) {
                e = "glassmap: " + path + ":" + std::to_string(row.Line()) + ": more than " +
                    std::to_string(GDM_MAX_DEFECTS) + " defects, the most the control takes";
                return false;
            }
            CDrawData_Defect d;
            // Without an id the defect gets its place among the data rows, from 1; an id column
            // below overrides it.
            d.m_nID = static_cast<int>(defects.size() + 1 > INT_MAX ? INT_MAX : defects.size() + 1);
            // Position is read directly rather than through OptionalNumber: the column is
            // required, and an empty field in it is an error, not a default.
            if (!row.Number(X, d.m_ptPos.x)) {
                e = row.Error(X, "is not a finite number");
                return false;
            }
            if (!row.Number(Y, d.m_ptPos.y)) {
                e = row.Error(Y, "is not a finite number");
                return false;
            }
            // An absent size keeps what a new CDrawData_Defect holds.
            if (!OptionalNumber(row, W, d.m_szSize.width, e) ||
                !OptionalNumber(row, H, d.m_szSize.height, e))
                return false;
            long long n = 0;
            if (Present(row, Class)) {
                const std::string_view field = row.Field(Class);
                // Numbers are tried before names, so a field such as "12" means class 12 even if a
                // listed class has "12" as its name.
                if (csv::ParseWhole(field, 0, UINT_MAX, n)) {
                    d.m_nClass = static_cast<UINT>(n);
                    highest = (std::max)(highest, n);
                } else if (field.find_first_not_of("+-0123456789. \t\r") ==
                           std::string_view::npos) {
                    // A field of nothing but digits, signs, points and blanks that is no valid
                    // number, such as "-1", "2.5" or "4294967296", is refused here instead of
                    // quietly becoming a class name.
                    e = row.Error(Class, "is not a class number of 0 to " +
                                             std::to_string(UINT_MAX) + " nor a class name");
                    return false;
                } else {
                    const std::string lower = LowerName(field);
                    // Where two listed classes share a name, the first one in the list is taken.
                    auto match = std::find_if(known.begin(), known.end(),
                                              [&](const auto& k) { return k.first == lower; });
                    if (match != known.end()) {
                        d.m_nClass = match->second;
                    } else {
                        size_t k = 0;
                        // Compared without case but stored as first written: "Dent" followed by
                        // "DENT" gives one class, named "Dent".
                        while (k < newNames.size() && LowerName(newNames[k]) != lower)
                            ++k;
                        if (k == newNames.size())
                            newNames.emplace_back(field);
                        // The defect is not in the list yet, so the current size is the index it
                        // will get from the push_back below. Should the id then be refused, the
                        // whole parse fails and this entry is never used.
                        named_.emplace_back(defects.size(), k);
                        lastNameLine = row.Line();
                    }
                }
            }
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
        error, read);
    if (!ok)
        return false;
    if (newNames.empty())
        return true;
    // New names take the numbers from highest + 1 to highest + count. With a highest of 4294967294
    // one name still fits, as 4294967295; a second would not.
    if (highest + static_cast<long long>(newNames.size()) > static_cast<long long>(UINT_MAX)) {
        error = "glassmap: " + path + ":" + std::to_string(lastNameLine) +
                ": no class numbers are left above " + std::to_string(highest) +
                " for the class names";
        return false;
    }
    // At least one name passed the check above, so highest + 1 fits a UINT.
    const UINT base = static_cast<UINT>(highest + 1);
    for (const auto& [index, name] : named_)
        defects[index].m_nClass = base + static_cast<UINT>(name);
    // Only the name is flagged as given, so ApplyMapData leaves the colour, shape and other fields
    // of such a class as the control has them.
    if (named)
        for (size_t k = 0; k < newNames.size(); ++k) {
            ClassStyle c;
            c.nClass = base + static_cast<UINT>(k);
            c.style.m_strName = newNames[k].c_str();
            c.hasName = true;
            named->push_back(c);
        }
    return true;
}

// Each row becomes one ClassStyle, with a flag set for each field that holds a value. Rows for the
// same class are kept apart and in file order, because ApplyMapData merges them and later ones
// win.
bool ParseClasses(const std::string& path, const std::string& text,
                  std::vector<ClassStyle>& classes, std::string& error) {
    enum { Class, Name, Color, Shape, Size, Visible, Opacity };
    // Same order as the enum above. "class name" means the name column here, whereas in a defects
    // file it stands for the class itself.
    static const std::vector<csv::Column> kColumns = {
        {"class", true, {"classnumber", "class_number", "class number", "class_id", "classid",
                         "class id"}},
        {"name", false, {"classname", "class_name", "class name", "label"}},
        {"color", false, {"colour", "rgb"}},
        {"shape", false, {"mark", "symbol"}},
        {"size", false, {"mark size", "mark_size", "marksize"}},
        {"visible", false, {"shown", "show"}},
        {"opacity", false, {"alpha"}}};
    classes.clear();
    return csv::ReadTable(
        path, text, kColumns,
        [&](const csv::Row& row, std::string& e) {
            ClassStyle c;
            long long n = 0;
            // An empty field fails ParseWhole, so a row without a class number is refused. Names
            // are not accepted here, since this file is what defines them.
            if (!csv::ParseWhole(row.Field(Class), 0, UINT_MAX, n)) {
                e = row.Error(Class, "is not a class number of 0 to " + std::to_string(UINT_MAX));
                return false;
            }
            c.nClass = static_cast<UINT>(n);
            if (Present(row, Name)) {
                // The field is a view with no terminating zero, so a std::string is made to supply
                // one; it lives until the end of the statement.
                c.style.m_strName = std::string(row.Field(Name)).c_str();
                c.hasName = true;
            }
            // OptionalColor also succeeds on an empty field, so without this test hasColor would
            // be set for a colour nobody gave, and the default would override an earlier row.
            if (Present(row, Color)) {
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
                // Zero is refused as well, and so is a value too small for a float: "1e-50" reads
                // as 0.
                if (!row.Number(Size, c.style.m_fMarkSize) || !(c.style.m_fMarkSize > 0.0f)) {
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
                // Both ends are allowed: 0 and 1 pass, 1.01 does not.
                if (!row.Number(Opacity, c.style.m_fOpacity) ||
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

// Every cell needs its four edges; the other columns fall back to DefaultCell, and to an opacity
// of 1.
bool ParseCells(const std::string& path, const std::string& text, std::vector<CDrawData>& cells,
                std::string& error, std::optional<csv::Unit> units) {
    // Left to Bottom must stay 0 to 3 and in this order, as the loop below uses them both as
    // column numbers and as indexes into `edges`.
    enum { Left, Top, Right, Bottom, Line, Fill, Width, Opacity };
    // Only the four edges are lengths. The line width is not, so it keeps the file's number even
    // when the edges are converted to another unit.
    static const std::vector<csv::Column> kColumns = {
        {"left", true, {"l", "x0", "xmin", "x_min", "min_x"}, true},
        {"top", true, {"t", "y0", "ymin", "y_min", "min_y"}, true},
        {"right", true, {"r", "x1", "xmax", "x_max", "max_x"}, true},
        {"bottom", true, {"b", "y1", "ymax", "y_max", "max_y"}, true},
        {"line", false, {"line color", "line colour", "line_color", "outline"}},
        {"fill", false, {"fill color", "fill colour", "fill_color"}},
        {"width", false, {"line width", "line_width"}},
        {"opacity", false, {"alpha"}}};
    cells.clear();
    csv::ReadOptions read;
    read.units = units;
    return csv::ReadTable(
        path, text, kColumns,
        [&](const csv::Row& row, std::string& e) {
            CDrawData cell = DefaultCell();
            float* edges[] = {&cell.m_rcDraw.left, &cell.m_rcDraw.top, &cell.m_rcDraw.right,
                              &cell.m_rcDraw.bottom};
            for (size_t k = Left; k <= Bottom; ++k)
                if (!row.Number(k, *edges[k])) {
                    e = row.Error(k, "is not a finite number");
                    return false;
                }
            // One column sets both the line and the fill opacity. Starting from 1 lets a row
            // without it pass the range check.
            float opacity = 1.0f;
            // The chain stops at the first column that fails, so `e` describes that column and is
            // not overwritten by a later one.
            if (!OptionalColor(row, Line, cell.m_nLineColor, e) ||
                !OptionalColor(row, Fill, cell.m_nFillColor, e) ||
                !OptionalNumber(row, Width, cell.m_fLineWidth, e) ||
                !OptionalNumber(row, Opacity, opacity, e))
                return false;
            if (!(opacity >= 0.0f && opacity <= 1.0f)) {
                e = row.Error(Opacity, "is not an opacity of 0 to 1");
                return false;
            }
            cell.m_fLineOpacity = opacity;
            cell.m_fFillOpacity = opacity;
            cells.push_back(cell);
            return true;
        },
        error, read);
}

// Parses only if the file could be read, so a read error leaves `defects` untouched. LoadMapData
// does these two steps itself, as it needs the text in between to count the rows.
bool LoadDefects(const std::string& path, std::vector<CDrawData_Defect>& defects,
                 std::string& error, const DefectFileOptions& options,
                 std::vector<ClassStyle>* named) {
    std::string text;
    return csv::ReadFile(path, text, error) &&
           ParseDefects(path, text, defects, error, options, named);
}

bool LoadClasses(const std::string& path, std::vector<ClassStyle>& classes, std::string& error) {
    std::string text;
    return csv::ReadFile(path, text, error) && ParseClasses(path, text, classes, error);
}

bool LoadCells(const std::string& path, std::vector<CDrawData>& cells, std::string& error,
               std::optional<csv::Unit> units) {
    std::string text;
    return csv::ReadFile(path, text, error) && ParseCells(path, text, cells, error, units);
}

namespace {

// Serves both an allocation that fails while loading and a list the control did not take in
// ApplyMapData.
std::string NoMemoryForDefects(size_t nCount) {
    return "glassmap: not enough memory for " + std::to_string(nCount) + " defects";
}

std::string NoMemoryToRead(const std::string& path) {
    return "glassmap: not enough memory to read " + path;
}

} // namespace

// The order of the steps decides what wins. A later source of defects or cells replaces an earlier
// one, while class styles pile up, with the classes file last so that it overrides the rest.
// `options` may gain a plate size from the KLARF file. On Unusable, `data` may be partly filled.
LoadStatus LoadMapData(Options& options, MapData& data, std::string& error) {
    // What running out of memory at each step reports: the defects asked for once their
    // number is known, else the file being read.
    std::string noMemory;
    try {
        if (options.randomDefects) {
            const size_t nCount = static_cast<size_t>(*options.randomDefects);
            // The message is built before the large allocation it describes, and each later step
            // replaces it with its own, so the handler at the end reports the step that failed.
            noMemory = NoMemoryForDefects(nCount);
            const float w = options.plateWidth ? *options.plateWidth : 1500.0f;
            const float h = options.plateHeight ? *options.plateHeight : 1300.0f;
            data.defects = RandomPlate(nCount, options.randomSeed, w, h);
            for (const auto& entry : RandomPlateClasses()) {
                ClassStyle c;
                c.nClass = entry.first;
                c.style = entry.second;
                // These styles are complete, so every flag is set and ApplyMapData takes each
                // field from them.
                c.hasName = c.hasColor = c.hasShape = c.hasSize = c.hasVisible = c.hasOpacity =
                    true;
                data.classes.push_back(c);
            }
        }
        if (!options.klarfFile.empty()) {
            noMemory = NoMemoryToRead(options.klarfFile);
            KlarfPlate plate;
            if (!LoadKlarf(options.klarfFile, plate, error))
                return LoadStatus::Unusable;
            // The plate's size is taken as a pair, and only when no width was set, so a width from
            // the options keeps precedence over the file's.
            if (plate.size && !options.plateWidth) {
                options.plateWidth = plate.size->first;
                options.plateHeight = plate.size->second;
            }
            data.defects = std::move(plate.defects);
            data.cells = std::move(plate.cells);
            data.classes.insert(data.classes.end(), plate.classes.begin(), plate.classes.end());
        }
        // The classes come first, so that the defects file may name them.
        std::vector<ClassStyle> classes;
        if (!options.classesFile.empty()) {
            noMemory = NoMemoryToRead(options.classesFile);
            if (!LoadClasses(options.classesFile, classes, error))
                return LoadStatus::Unusable;
        }
        if (!options.defectsFile.empty()) {
            noMemory = NoMemoryToRead(options.defectsFile);
            std::string text;
            if (!csv::ReadFile(options.defectsFile, text, error))
                return LoadStatus::Unusable;
            // The list is made as long as the file's rows at once, so that it never needs
            // the room of two lists while it grows.
            const size_t nRows = csv::CountRows(text);
            noMemory = NoMemoryForDefects(nRows);
            // Starts a new list, dropping defects from a random plate or a KLARF file.
            data.defects.emplace();
            // ParseDefects clears the list first, which keeps the reserved room. The cap avoids
            // reserving for rows that ParseDefects would refuse anyway.
            data.defects->reserve((std::min)(nRows, static_cast<size_t>(GDM_MAX_DEFECTS)));
            DefectFileOptions read;
            read.units = options.units;
            read.classes = &classes;
            std::vector<ClassStyle> named;
            if (!ParseDefects(options.defectsFile, text, *data.defects, error, read, &named))
                return LoadStatus::Unusable;
            data.classes.insert(data.classes.end(), named.begin(), named.end());
        }
        // Kept apart until now for two reasons: ParseDefects looks names up in this list alone,
        // and being appended last lets it override KLARF and random plate styles of the same
        // class.
        data.classes.insert(data.classes.end(), classes.begin(), classes.end());
        if (!options.cellsFile.empty()) {
            noMemory = NoMemoryToRead(options.cellsFile);
            // LoadCells needs a list to fill; the new one also replaces cells from a KLARF file.
            data.cells.emplace();
            if (!LoadCells(options.cellsFile, *data.cells, error, options.units))
                return LoadStatus::Unusable;
        }
        // Real defects are drawn over their own cells or none: the control's default cell
        // stands for no data of the host's.
        if (data.defects && !data.cells)
            data.cells.emplace();
    } catch (const std::bad_alloc&) {
        // What was loaded goes, so that the memory is there for the message.
        data = MapData();
        error = noMemory;
        return LoadStatus::NoMemory;
    }
    return LoadStatus::Loaded;
}

// Returns false only when the control did not take the defects; classes and cells are already set
// by then.
bool ApplyMapData(const MapData& data, CGlassDefectMap& map, std::string& error) {
    // Later rows of a class override earlier ones field by field, over the built-in style.
    for (const ClassStyle& c : data.classes) {
        CDrawData_DefectClass style;
        // Starting from the control's current style is what merges rows: if one row names class 3
        // "dent" and a later one gives it only a colour, the second keeps the name.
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
    // No list and an empty list differ: without one the control keeps its default cell, while an
    // empty one is passed on and replaces it.
    if (data.cells)
        map.SetCells(*data.cells);
    if (data.defects) {
        // The control refuses a list it has no room for and keeps the previous one (none
        // here), which would otherwise pass for a plate without defects.
        map.SetDefects(data.defects->data(), data.defects->size());
        if (map.GetDefectCount() != data.defects->size()) {
            error = NoMemoryForDefects(data.defects->size());
            return false;
        }
    }
    return true;
}

// The header uses the names ParseDefects knows, and FormatNumber writes floats that read back
// unchanged, so the output can be loaded again. A defect gives a line such as "1,0,10.5,20,2,2".
// The header names no unit, so coordinates are read back without conversion.
std::string DefectsCsv(const CGlassDefectMap& map, const std::vector<size_t>* indices) {
    std::string text = "id,class,x,y,w,h\n";
    const size_t count = indices ? indices->size() : map.GetDefectCount();
    for (size_t i = 0; i < count; ++i) {
        // With indices {4, 9}, i = 1 asks for defect 9; without indices, i is the defect's own
        // index.
        const CDrawData_Defect* d = map.GetDefect(indices ? (*indices)[i] : i);
        // An index the control has no defect for is left out, so there may be fewer rows than
        // indices.
        if (!d)
            continue;
        text += std::to_string(d->m_nID) + ',' + std::to_string(d->m_nClass) + ',' +
                csv::FormatNumber(d->m_ptPos.x) + ',' + csv::FormatNumber(d->m_ptPos.y) + ',' +
                csv::FormatNumber(d->m_szSize.width) + ',' +
                csv::FormatNumber(d->m_szSize.height) + '\n';
    }
    return text;
}

// A rectangle that holds no defects passes an empty list, not a null one, so the result is the
// header alone and not the whole map.
std::string ExportedDefectsCsv(const Options& options, const CGlassDefectMap& map) {
    if (!options.exportRect)
        return DefectsCsv(map);
    const std::array<float, 4>& r = *options.exportRect;
    std::vector<size_t> inRect;
    map.GetDefectsInRect(D2D1::RectF(r[0], r[1], r[2], r[3]), inRect);
    return DefectsCsv(map, &inRect);
}

} // namespace glassmap
