/*
 * Turns CSV text into rows of string views and field text into values. ReadTable cuts the text
 * into lines, takes the separator and the column order from the first line that is neither blank
 * nor a comment, then refills a single Row for each later line and passes it to the caller's
 * handler. The handler calls the Parse functions on the fields and Row::Error for its messages.
 * Fields are views into the text or into a scratch list of unquoted strings, so they hold only
 * until the handler returns.
 */
#include "csv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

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

// Splits one line into fields at the separator. A field that starts (after blanks) with a
// double quote runs to the closing quote, a doubled quote inside standing for one; its
// text without the quotes goes to `unquoted`, which must not reallocate while the fields
// are in use (it is reserved for one entry per field). False for a quote left open.
bool SplitFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                 std::vector<std::string>& unquoted) {
    fields.clear();
    unquoted.clear();
    // Each field but the last uses up one separator, so separators plus one is an upper bound,
    // even if some stand inside quotes. Without the reserve, a growing vector would move its
    // strings, and views of short ones, stored inside the string object, would dangle.
    if (line.find('"') != std::string_view::npos)
        unquoted.reserve(static_cast<size_t>(std::count(line.begin(), line.end(), separator)) + 1);
    size_t at = 0;
    while (true) {
        size_t start = at;
        // A tab is both a blank and a possible separator. Skipping it here when it separates would
        // swallow an empty field before a quoted one.
        while (start < line.size() && IsBlank(line[start]) && line[start] != separator)
            ++start;
        if (start < line.size() && line[start] == '"') {
            std::string text;
            size_t i = start + 1;
            bool closed = false;
            for (; i < line.size(); ++i) {
                if (line[i] == '"') {
                    // A doubled quote adds one quote and steps over both, so "a""b" in quotes
                    // reads as a"b. A single one closes the field.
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
                return false;
            unquoted.push_back(std::move(text));
            fields.push_back(unquoted.back());
            // The search starts after the closing quote, so separators within the quotes don't
            // split the field.
            size_t next = line.find(separator, i);
            if (next == std::string_view::npos)
                return true;
            at = next + 1;
            continue;
        }
        // After a trailing separator, `at` equals the line's length and the search finds nothing,
        // so "a," gives two fields, the second empty.
        size_t next = line.find(separator, at);
        if (next == std::string_view::npos) {
            fields.push_back(Trim(line.substr(at)));
            return true;
        }
        fields.push_back(Trim(line.substr(at, next - at)));
        at = next + 1;
    }
}

bool IsSkipped(std::string_view line) {
    std::string_view t = Trim(line);
    // The test sees the raw line, so a first field that begins with '#' has to be quoted to be
    // read as data.
    return t.empty() || t.front() == '#';
}

} // namespace

std::string Row::Error(size_t nColumn, const std::string& what) const {
    // Needs a row filled by ReadTable: in a default Row both pointers are null. nColumn indexes
    // the known columns, not the file's order.
    return Where(*m_pPath, m_nLine) + "column '" + (*m_pColumns)[nColumn].name + "': '" +
           Shown(m_fields[nColumn]) + "' " + what;
}

bool ReadTable(const std::string& path, std::string_view text, const std::vector<Column>& columns,
               const std::function<bool(const Row&, std::string&)>& handle, std::string& error) {
    Row row;
    row.m_pColumns = &columns;
    row.m_pPath = &path;
    row.m_fields.assign(columns.size(), std::string_view());
    row.m_present.assign(columns.size(), false);

    std::vector<std::string_view> fields;
    std::vector<std::string> unquoted;
    // Which known column each field of the header names (-1: one this reader ignores).
    std::vector<int> columnOf;
    char separator = ',';
    bool haveHeader = false;
    size_t nLine = 0;
    // Text that ends in '\n' leaves `at` at the size and ends the loop with no extra empty line.
    // Because lines are cut before quotes are looked at, a quoted field can't run over a line end.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Counted before the skip, so that errors give the line number an editor shows.
        ++nLine;
        if (IsSkipped(line))
            continue;

        if (!haveHeader) {
            // A tab anywhere in the header wins over a semicolon, and that over a comma: "x;y,z"
            // splits into "x" and "y,z". A header of one column falls to the comma.
            separator = line.find('\t') != std::string_view::npos  ? '\t'
                        : line.find(';') != std::string_view::npos ? ';'
                                                                   : ',';
            if (!SplitFields(line, separator, fields, unquoted)) {
                error = Where(path, nLine) + "a quote in the header is not closed";
                return false;
            }
            std::vector<bool> seen(columns.size(), false);
            for (std::string_view name : fields) {
                int known = -1;
                const std::string lower = Lower(name);
                // Only the header's name is lowered, so the names in `columns` must be in lower
                // case to match at all.
                for (size_t k = 0; k < columns.size(); ++k)
                    if (lower == columns[k].name)
                        known = static_cast<int>(k);
                if (known >= 0 && seen[static_cast<size_t>(known)]) {
                    error = Where(path, nLine) + "the header names column '" +
                            columns[static_cast<size_t>(known)].name + "' twice";
                    return false;
                }
                if (known >= 0)
                    seen[static_cast<size_t>(known)] = true;
                // Ignored columns get an entry too, which keeps columnOf in step with the
                // positions of the fields.
                columnOf.push_back(known);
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

        if (!SplitFields(line, separator, fields, unquoted)) {
            error = Where(path, nLine) + "a quote is not closed";
            return false;
        }
        // The row is reused, so a short line would otherwise keep views of the previous line's
        // fields, some into strings already cleared.
        for (size_t k = 0; k < columns.size(); ++k)
            row.m_fields[k] = std::string_view();
        // Fields beyond the header's last column are dropped; columns that the line doesn't reach
        // stay empty.
        for (size_t f = 0; f < fields.size() && f < columnOf.size(); ++f)
            if (columnOf[f] >= 0)
                row.m_fields[static_cast<size_t>(columnOf[f])] = fields[f];
        row.m_nLine = nLine;
        // The handler sets the error itself. Rows handed over before a refusal are not taken back.
        if (!handle(row, error))
            return false;
    }
    if (!haveHeader) {
        error = "glassmap: " + path + ": no header row naming the columns";
        return false;
    }
    return true;
}

bool ParseNumber(std::string_view text, float& value) {
    text = Trim(text);
    // std::from_chars takes no leading plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    float v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    // The pointer test refuses trailing text such as "1.5x" or "1,5"; isfinite is needed because
    // from_chars accepts "inf" and "nan". `value` is written only on success, which callers rely
    // on to keep a default.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(v))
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

bool ReadFile(const std::string& path, std::string& text, std::string& error) {
    // Binary mode keeps the bytes as stored, with no newline translation.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "glassmap: cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    bool ok = true;
    // Caught here so that the file is still closed when the string can't grow.
    try {
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        // fread returns 0 both at the end and on an error; ferror tells them apart. After a
        // failure `text` may hold the part read so far.
        if (std::ferror(file)) {
            error = "glassmap: cannot read " + path + ": " + std::strerror(errno);
            ok = false;
        }
    } catch (const std::bad_alloc&) {
        error = "glassmap: " + path + " does not fit in memory";
        ok = false;
    }
    std::fclose(file);
    return ok;
}

} // namespace glassmap::csv
