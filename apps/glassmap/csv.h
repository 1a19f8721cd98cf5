// glassmap's CSV reading, for the files spreadsheets and inspection tools write: a header
// row that names the columns (without regard to case, by any of their synonyms, with an
// optional unit in brackets or parentheses: "X [mm]", "x(um)", "x_mm"), the separator
// (comma, semicolon or tab) taken from the header outside quotes, a UTF-8 byte-order mark
// and blank lines skipped, fields optionally in double quotes, numbers in the C locale or,
// in a file separated by semicolons or tabs, with a decimal comma.
//
// Comments: lines starting with '#' before the header are skipped; after the header every
// line that is not blank is a row, so a value such as "#D55E00" in the first column is
// always read as a value and no row is ever taken for a comment.
//
// Errors name the file, the line, the column and the value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glassmap::csv {

// The length units a header may name and --units converts to.
enum class Unit { Millimetre, Micrometre, Nanometre, Metre, Inch, Mil };

// The unit a name gives ("mm", "um", "µm", "nm", "m", "in", "mil"; without case), if any.
std::optional<Unit> ParseUnit(std::string_view name);
// Its name as --units takes it.
const char* UnitName(Unit unit);
// How many metres one unit is.
double UnitInMetres(Unit unit);

// The columns a reader knows, by name (as in the header, compared without case), with
// the other names a header may use for them, whether a file must have them, and whether
// they hold lengths (converted between units).
struct Column {
    const char* name;
    bool required;
    std::vector<const char*> synonyms = {};
    bool length = false;
};

// How a table's numbers are taken: the unit lengths are converted to, when the header
// names a unit for a length column (none: the file's own numbers).
struct ReadOptions {
    std::optional<Unit> units;
};

// One data row: its fields by the index of the known column (empty when the file has no
// such column or the row stops before it), and where it came from, for errors.
class Row {
public:
    std::string_view Field(size_t nColumn) const { return m_fields[nColumn]; }
    bool Has(size_t nColumn) const { return m_present[nColumn]; }
    size_t Line() const { return m_nLine; }
    // Whether numbers may carry a decimal comma (the file is not separated by commas).
    bool DecimalComma() const { return m_bDecimalComma; }

    // The field as a finite number (ParseNumber), converted to the unit asked for when it
    // is a length whose header names a unit.
    bool Number(size_t nColumn, float& value) const;

    // The error text for a value of a column: "FILE:LINE: column 'NAME': 'VALUE' WHAT",
    // the column named as the header names it.
    std::string Error(size_t nColumn, const std::string& what) const;

private:
    friend bool ReadTable(const std::string&, std::string_view, const std::vector<Column>&,
                          const std::function<bool(const Row&, std::string&)>&, std::string&,
                          const ReadOptions&);
    std::vector<std::string_view> m_fields;
    std::vector<bool> m_present;
    std::vector<std::string> m_headerNames; // as the header writes each known column
    std::vector<double> m_scale;            // 1 unless the column's unit is converted
    const std::string* m_pPath = nullptr;
    size_t m_nLine = 0;
    bool m_bDecimalComma = false;
};

// Reads `text`, the contents of the file `path`: the header, then each data row, handed to
// `row` in file order. A row handler that returns false stops the reading with its error.
// Returns false with a one-line error (naming the file, line, and what is wrong) when the
// header lacks a required column or names one twice, a quote is not closed or is followed
// by anything but the separator, a length's unit cannot be converted, or a handler
// refuses a row.
bool ReadTable(const std::string& path, std::string_view text, const std::vector<Column>& columns,
               const std::function<bool(const Row&, std::string&)>& row, std::string& error,
               const ReadOptions& options = {});

// Field values, surrounding blanks ignored; each returns false for anything else.
// A finite number in the C locale ("1.5", "-2e3"; no "inf", "nan", or thousands marks), or
// with `decimalComma` also "1,5" (one comma, no point). A value too small for a float
// ("1e-50") is taken as zero of its sign; one too large is refused.
bool ParseNumber(std::string_view text, float& value, bool decimalComma = false);
// A whole number in range.
bool ParseWhole(std::string_view text, long long nMin, long long nMax, long long& value);
// A colour as six hexadecimal digits RRGGBB, with an optional leading '#' or "0x".
bool ParseColor(std::string_view text, uint32_t& value);

// The number of data rows in `text`, as ReadTable reads them: its lines that are not
// blank, less the header and the comments before it.
size_t CountRows(std::string_view text);

// The whole of a file, or false with an error naming it. A file that does not fit in
// memory throws std::bad_alloc, which is not a fault of the file.
bool ReadFile(const std::string& path, std::string& text, std::string& error);

// A float written so that ParseNumber reads back the same value ("1.5", "1e-07").
std::string FormatNumber(float value);

} // namespace glassmap::csv
