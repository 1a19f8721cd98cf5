#include "csv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace glassmap::csv {
namespace {

bool IsBlank(char c) {
    // Counting '\r' as a blank lets files with CRLF line ends work, since lines are cut at '\n'
    // alone.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // Only ASCII letters change, whatever the locale; other bytes, such as those of UTF-8 text,
    // pass through as they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A value as it is quoted in an error: control characters shown as '?', long ones cut.
std::string Shown(std::string_view value) {
    std::string out;
    // The limit counts bytes: a value of 61 gives its first 60 and "...". The cast matters where
    // char is signed, as bytes from 0x80 up would otherwise be negative and turn into '?'.
    for (char c : value.substr(0, 60))
        out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    if (value.size() > 60)
        out += "...";
    return out;
}

std::string Where(const std::string& path, size_t nLine) {
    return "glassmap: " + path + ":" + std::to_string(nLine) + ": ";
}

// What splitting a line found wrong, and in which field.
struct SplitError {
    enum Kind { None, OpenQuote, TextAfterQuote } kind = None;
    size_t nField = 0;
    std::string_view text; // the field as the line writes it
};

// Splits one line into fields at the separator. A field that starts (after blanks) with a
// double quote runs to the closing quote, a doubled quote inside standing for one; only
// blanks may follow the closing quote before the separator. Its text without the quotes
// goes to `unquoted`, which must not reallocate while the fields are in use (it is
// reserved for one entry per field).
SplitError SplitFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                       std::vector<std::string>& unquoted) {
    fields.clear();
    unquoted.clear();
    if (line.find('"') != std::string_view::npos)
        unquoted.reserve(static_cast<size_t>(std::count(line.begin(), line.end(), separator)) + 1);
    size_t at = 0;
    while (true) {
        size_t start = at;
        while (start < line.size() && IsBlank(line[start]) && line[start] != separator)
            ++start;
        if (start < line.size() && line[start] == '"') {
            std::string text;
            size_t i = start + 1;
            bool closed = false;
            for (; i < line.size(); ++i) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        text += '"';
                        ++i;
                    } else {
                        closed = true;
                        ++i;
                        break;
                    }
                } else {
                    text += line[i];
                }
            }
            if (!closed)
                return {SplitError::OpenQuote, fields.size(), line.substr(start)};
            size_t next = line.find(separator, i);
            const std::string_view after =
                line.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
            if (!Trim(after).empty())
                return {SplitError::TextAfterQuote, fields.size(),
                        line.substr(start, i - start + after.size())};
            unquoted.push_back(std::move(text));
            fields.push_back(unquoted.back());
            if (next == std::string_view::npos)
                return {};
            at = next + 1;
            continue;
        }
        size_t next = line.find(separator, at);
        if (next == std::string_view::npos) {
            fields.push_back(Trim(line.substr(at)));
            return {};
        }
        fields.push_back(Trim(line.substr(at, next - at)));
        at = next + 1;
    }
}

// The header's separator: a semicolon or a comma, whichever stands more often outside
// quotes, or else a tab. Tabs beside another separator are only padding, and a quoted
// name may hold any of them.
char DetectSeparator(std::string_view header) {
    size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            ++commas;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == '\t')
            ++tabs;
    }
    if (commas || semicolons)
        return semicolons >= commas ? ';' : ',';
    return tabs ? '\t' : ',';
}

// The line of `text` that starts at `at` (without its newline), `at` moved past it; false
// at the end of the text.
bool NextLine(std::string_view text, size_t& at, std::string_view& line) {
    if (at >= text.size())
        return false;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
        end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
}

bool IsBlankLine(std::string_view line) {
    return Trim(line).empty();
}

bool IsComment(std::string_view line) {
    std::string_view t = Trim(line);
    return !t.empty() && t.front() == '#';
}

// A header's name for a column: its base name (without case) and the unit it names,
// "X [mm]", "x(um)", "x_mm" and "x mm" all giving "x" and millimetres.
struct HeaderName {
    std::string base;
    std::string unit; // as written, empty for none
};

HeaderName SplitHeaderName(std::string_view name) {
    HeaderName out;
    std::string_view t = Trim(name);
    if (!t.empty() && (t.back() == ']' || t.back() == ')')) {
        const char open = t.back() == ']' ? '[' : '(';
        const size_t at = t.rfind(open);
        if (at != std::string_view::npos) {
            out.base = Lower(Trim(t.substr(0, at)));
            out.unit = std::string(Trim(t.substr(at + 1, t.size() - at - 2)));
            return out;
        }
    }
    out.base = Lower(t);
    return out;
}

bool NameMatches(const Column& column, const std::string& base) {
    if (base == column.name)
        return true;
    for (const char* synonym : column.synonyms)
        if (base == synonym)
            return true;
    return false;
}

// The known column a header name stands for, or -1; `unit` gets the unit it names.
int FindColumn(const std::vector<Column>& columns, std::string_view name, std::string& unit) {
    HeaderName h = SplitHeaderName(name);
    for (size_t k = 0; k < columns.size(); ++k)
        if (NameMatches(columns[k], h.base)) {
            unit = h.unit;
            return static_cast<int>(k);
        }
    // "x_mm", "x mm": a unit after the name, for a length only.
    if (h.unit.empty()) {
        const size_t at = h.base.find_last_of("_ ");
        if (at != std::string::npos && ParseUnit(h.base.substr(at + 1))) {
            const std::string base(Trim(h.base.substr(0, at)));
            for (size_t k = 0; k < columns.size(); ++k)
                if (columns[k].length && NameMatches(columns[k], base)) {
                    unit = h.base.substr(at + 1);
                    return static_cast<int>(k);
                }
        }
    }
    return -1;
}

struct UnitEntry {
    const char* name;
    Unit unit;
    double metres;
};

const UnitEntry kUnits[] = {
    {"mm", Unit::Millimetre, 1e-3}, {"um", Unit::Micrometre, 1e-6},
    {"nm", Unit::Nanometre, 1e-9},  {"m", Unit::Metre, 1.0},
    {"in", Unit::Inch, 0.0254},     {"mil", Unit::Mil, 0.0000254},
};

} // namespace

std::optional<Unit> ParseUnit(std::string_view name) {
    std::string lower = Lower(Trim(name));
    // The micro sign and the Greek small mu, as UTF-8, both stand for "u".
    for (const char* micro : {"\xC2\xB5", "\xCE\xBC"})
        if (lower.rfind(micro, 0) == 0)
            lower = "u" + lower.substr(2);
    if (lower == "inch" || lower == "inches")
        lower = "in";
    for (const UnitEntry& e : kUnits)
        if (lower == e.name)
            return e.unit;
    return std::nullopt;
}

const char* UnitName(Unit unit) {
    for (const UnitEntry& e : kUnits)
        if (e.unit == unit)
            return e.name;
    return "";
}

double UnitInMetres(Unit unit) {
    for (const UnitEntry& e : kUnits)
        if (e.unit == unit)
            return e.metres;
    return 1.0;
}

bool Row::Number(size_t nColumn, float& value) const {
    float v = 0;
    if (!ParseNumber(m_fields[nColumn], v, m_bDecimalComma))
        return false;
    if (m_scale[nColumn] != 1.0) {
        v = static_cast<float>(static_cast<double>(v) * m_scale[nColumn]);
        if (!std::isfinite(v))
            return false;
    }
    value = v;
    return true;
}

std::string Row::Error(size_t nColumn, const std::string& what) const {
    return Where(*m_pPath, m_nLine) + "column '" + m_headerNames[nColumn] + "': '" +
           Shown(m_fields[nColumn]) + "' " + what;
}

bool ReadTable(const std::string& path, std::string_view text, const std::vector<Column>& columns,
               const std::function<bool(const Row&, std::string&)>& handle, std::string& error,
               const ReadOptions& options) {
    Row row;
    row.m_pPath = &path;
    row.m_fields.assign(columns.size(), std::string_view());
    row.m_present.assign(columns.size(), false);
    row.m_scale.assign(columns.size(), 1.0);
    for (const Column& c : columns)
        row.m_headerNames.push_back(c.name);

    // A spreadsheet's UTF-8 export starts with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    std::vector<std::string_view> fields;
    std::vector<std::string> unquoted;
    // Which known column each field of the header names (-1: one this reader ignores).
    std::vector<int> columnOf;
    std::vector<std::string> headerFields;
    char separator = ',';
    bool haveHeader = false;
    size_t nLine = 0;
    std::string_view line;
    for (size_t at = 0; NextLine(text, at, line);) {
        ++nLine;
        if (IsBlankLine(line) || (!haveHeader && IsComment(line)))
            continue;

        if (!haveHeader) {
            separator = DetectSeparator(line);
            row.m_bDecimalComma = separator != ',';
            const SplitError split = SplitFields(line, separator, fields, unquoted);
            if (split.kind != SplitError::None) {
                error = Where(path, nLine) + "header field " + std::to_string(split.nField + 1) +
                        ": '" + Shown(split.text) + "' " +
                        (split.kind == SplitError::OpenQuote ? "has a quote that is not closed"
                                                             : "has text after its closing quote");
                return false;
            }
            std::vector<bool> seen(columns.size(), false);
            for (std::string_view name : fields) {
                std::string unit;
                const int known = FindColumn(columns, name, unit);
                headerFields.emplace_back(Trim(name));
                columnOf.push_back(known);
                if (known < 0)
                    continue;
                const size_t k = static_cast<size_t>(known);
                if (seen[k]) {
                    error = Where(path, nLine) + "the header names column '" + columns[k].name +
                            "' twice";
                    return false;
                }
                seen[k] = true;
                row.m_headerNames[k] = headerFields.back();
                if (columns[k].length && options.units && !unit.empty()) {
                    const std::optional<Unit> from = ParseUnit(unit);
                    if (!from) {
                        error = Where(path, nLine) + "column '" + headerFields.back() +
                                "': unknown unit '" + Shown(unit) +
                                "' (mm, um, nm, m, in or mil)";
                        return false;
                    }
                    row.m_scale[k] = UnitInMetres(*from) / UnitInMetres(*options.units);
                }
            }
            for (size_t k = 0; k < columns.size(); ++k) {
                if (columns[k].required && !seen[k]) {
                    error = Where(path, nLine) + "the header row has no column '" +
                            columns[k].name + "', which is required";
                    return false;
                }
                row.m_present[k] = seen[k];
            }
            haveHeader = true;
            continue;
        }

        const SplitError split = SplitFields(line, separator, fields, unquoted);
        if (split.kind != SplitError::None) {
            const std::string column = split.nField < headerFields.size()
                                           ? "column '" + headerFields[split.nField] + "'"
                                           : "field " + std::to_string(split.nField + 1);
            error = Where(path, nLine) + column + ": '" + Shown(split.text) + "' " +
                    (split.kind == SplitError::OpenQuote ? "has a quote that is not closed"
                                                         : "has text after its closing quote");
            return false;
        }
        for (size_t k = 0; k < columns.size(); ++k)
            row.m_fields[k] = std::string_view();
        for (size_t f = 0; f < fields.size() && f < columnOf.size(); ++f)
            if (columnOf[f] >= 0)
                row.m_fields[static_cast<size_t>(columnOf[f])] = fields[f];
        row.m_nLine = nLine;
        if (!handle(row, error))
            return false;
    }
    if (!haveHeader) {
        error = "glassmap: " + path + ": no header row naming the columns";
        return false;
    }
    return true;
}

bool ParseNumber(std::string_view text, float& value, bool decimalComma) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.size() > 400)
        return false;
    char buffer[401];
    if (decimalComma && text.find(',') != std::string_view::npos) {
        // One decimal comma and no point: "2,5". "1.234,5" is a thousands mark, refused.
        if (std::count(text.begin(), text.end(), ',') != 1 ||
            text.find('.') != std::string_view::npos)
            return false;
        std::memcpy(buffer, text.data(), text.size());
        *std::find(buffer, buffer + text.size(), ',') = '.';
        text = std::string_view(buffer, text.size());
    }
    const char* const first = text.data();
    const char* const last = first + text.size();
    float v = 0;
    auto result = std::from_chars(first, last, v);
    if (result.ec == std::errc::result_out_of_range && result.ptr == last) {
        // Beyond a float: what a double holds is rounded to a float (a tiny value to a
        // subnormal or zero, a huge one to infinity, refused below); what underflows even
        // a double, with its negative exponent, is zero.
        double d = 0;
        result = std::from_chars(first, last, d);
        if (result.ec == std::errc() && result.ptr == last) {
            v = static_cast<float>(d);
        } else if (result.ec == std::errc::result_out_of_range && result.ptr == last) {
            const size_t e = text.find_first_of("eE");
            if (e == std::string_view::npos || e + 1 >= text.size() || text[e + 1] != '-')
                return false;
            v = text.front() == '-' ? -0.0f : 0.0f;
            result.ec = std::errc();
        }
    }
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool ParseWhole(std::string_view text, long long nMin, long long nMax, long long& value) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    long long v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    // "3.0" fails as the parse stops at the point. As in ParseNumber, `value` is untouched on
    // failure.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || v < nMin || v > nMax)
        return false;
    value = v;
    return true;
}

bool ParseColor(std::string_view text, uint32_t& value) {
    text = Trim(text);
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Tested after the prefix is removed, so "0x1234" is refused for its four digits, while
    // "#FF8000" gives 0xFF8000.
    if (text.size() != 6)
        return false;
    uint32_t v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    value = v;
    return true;
}

size_t CountRows(std::string_view text) {
    // As ReadTable reads them: blank lines skipped, and comments before the header.
    size_t nRows = 0;
    bool haveHeader = false;
    std::string_view line;
    for (size_t at = 0; NextLine(text, at, line);) {
        if (IsBlankLine(line) || (!haveHeader && IsComment(line)))
            continue;
        if (haveHeader)
            ++nRows;
        haveHeader = true;
    }
    return nRows;
}

bool ReadFile(const std::string& path, std::string& text, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "glassmap: cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // Closes the file on every path, running out of memory included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    text.clear();
    // The text is made as large as the file at once where its size is known, so that a
    // large file needs its own size in memory, not the twice that growing by doubling
    // passes through.
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        text.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    if (std::ferror(file)) {
        error = "glassmap: cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string FormatNumber(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace glassmap::csv
