// glassmap's CSV reading: a header row that names the columns, the separator (comma,
// semicolon or tab) taken from the header, '#' comment lines and blank lines skipped,
// fields optionally in double quotes, and numbers in the C locale. Errors name the file,
// the line, the column and the value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace glassmap::csv {

// The columns a reader knows, by name (as in the header, compared without case), and
// which of them a file must have.
struct Column {
    const char* name;
    bool required;
};

// One data row: its fields by the index of the known column (empty when the file has no
// such column or the row stops before it), and where it came from, for errors.
class Row {
public:
    std::string_view Field(size_t nColumn) const { return m_fields[nColumn]; }
    bool Has(size_t nColumn) const { return m_present[nColumn]; }
    size_t Line() const { return m_nLine; }

    // The error text for a value of a column: "FILE:LINE: column 'NAME': 'VALUE' WHAT".
    std::string Error(size_t nColumn, const std::string& what) const;

private:
    friend bool ReadTable(const std::string&, std::string_view, const std::vector<Column>&,
                          const std::function<bool(const Row&, std::string&)>&, std::string&);
    std::vector<std::string_view> m_fields;
    std::vector<bool> m_present;
    const std::vector<Column>* m_pColumns = nullptr;
    const std::string* m_pPath = nullptr;
    size_t m_nLine = 0;
};

// Reads `text`, the contents of the file `path`: the header, then each data row, handed to
// `row` in file order. A row handler that returns false stops the reading with its error.
// Returns false with a one-line error (naming the file, line, and what is wrong) when the
// header lacks a required column, a quote is not closed, or a handler refuses a row.
bool ReadTable(const std::string& path, std::string_view text, const std::vector<Column>& columns,
               const std::function<bool(const Row&, std::string&)>& row, std::string& error);

// Field values, surrounding blanks ignored; each returns false for anything else.
// A finite number in the C locale ("1.5", "-2e3"; no "inf", "nan", or thousands marks).
bool ParseNumber(std::string_view text, float& value);
// A whole number in range.
bool ParseWhole(std::string_view text, long long nMin, long long nMax, long long& value);
// A colour as six hexadecimal digits RRGGBB, with an optional leading '#' or "0x".
bool ParseColor(std::string_view text, uint32_t& value);

// The whole of a file, or false with an error naming it.
bool ReadFile(const std::string& path, std::string& text, std::string& error);

} // namespace glassmap::csv
