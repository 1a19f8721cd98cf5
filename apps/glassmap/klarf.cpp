/*
 * Turns the text of a KLARF file into a KlarfPlate in three passes: cut the text into tokens, walk
 * them with one of two grammars, then place defects and dies. A first word of Record selects the
 * nested record grammar, and anything else the flat one of statements ended by ';'. Both feed the
 * same ScalarField, List and Defects, so the meaning of a name is settled in one place. Positions
 * stay raw, in micrometres, until Finish, because the die grid may follow the data that needs it.
 * Every step returns false on failure and leaves its message in m_error. Size and classes go to
 * the plate as they are read, so a failed read can leave it partly filled.
 */
#include "klarf.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "csv.h"

namespace glassmap {
namespace {

// A Punct token is one of '{', '}', ',' and ';'. A String holds its text without the quotes, and
// its kind is what later stops "5" in quotes from passing as a number.
struct Token {
    enum Kind { Word, String, Punct } kind;
    std::string text;
    size_t line;
};

// A statement of the flat form ("DiePitch 5000 5000;") or a field of the record form
// ("Field DiePitch 2 {5000, 5000}"): its name and values.
struct Statement {
    std::string name;
    // The flat form keeps a list's leading count here as values[0]; the record form checks its
    // count and drops it.
    std::vector<Token> values;
    size_t line;
};

// A list of the record form, or the flat form's list statements taken apart: named
// columns and rows of values.
struct Table {
    std::string name;
    std::vector<std::string> columns;
    // Each row holds exactly one value per column, which both forms ensure before handing the
    // table on. An index from ColumnOf is therefore valid in every row.
    std::vector<std::vector<Token>> rows;
    size_t line;
};

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Makes file text fit for a one-line error: control characters become '?', and text over 60 bytes
// is cut and marked. The cast to unsigned keeps bytes above 0x7F from counting as negative and
// being replaced.
std::string Shown(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, 60))
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return text.size() > 60 ? out + "..." : out;
}

// Good for one Read: the token position, the first error and the collected data are never reset.
// The path and plate are held by reference and must outlive it.
class Reader {
public:
    Reader(const std::string& path, KlarfPlate& plate) : m_path(path), m_plate(plate) {}

    bool Read(std::string_view text, std::string& error) {
        // A byte order mark left in place would stick to the first word, and a file starting with
        // Record would then be taken for the flat form.
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        // The whole text is tokenized before any of it is interpreted, so an unclosed quote fails
        // the file even after EndOfFile.
        if (!Tokenize(text))
            return Fail(error);
        const bool nested = !m_tokens.empty() && m_tokens[0].kind == Token::Word &&
                            SameName(m_tokens[0].text, "Record");
        // Finish runs only after the form has been read without error, since it relies on complete
        // data.
        if (!(nested ? ReadNested() : ReadFlat()) || !Finish())
            return Fail(error);
        return true;
    }

private:
    // ---- Tokens ------------------------------------------------------------------------

    bool Tokenize(std::string_view text) {
        size_t line = 1;
        // No step in the loop header: each branch moves i past what it took.
        for (size_t i = 0; i < text.size();) {
            const char c = text[i];
            // Only the line feed counts, so a CR LF pair is one line; the CR is skipped as a
            // blank.
            if (c == '\n') {
                ++line;
                ++i;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
            } else if (c == '"') {
                // Looking for the quote and the line end together shows which comes first. There
                // is no escape character, so the next quote always closes the text.
                const size_t end = text.find_first_of("\"\n", i + 1);
                if (end == std::string_view::npos || text[end] != '"')
                    return Error(line, "a quoted text is not closed on its line");
                m_tokens.push_back({Token::String, std::string(text.substr(i + 1, end - i - 1)),
                                    line});
                i = end + 1;
            } else if (c == '{' || c == '}' || c == ',' || c == ';') {
                m_tokens.push_back({Token::Punct, std::string(1, c), line});
                ++i;
            } else {
                // This set must hold just the characters the branches above handle. One listed
                // here but not there would give an empty word and leave i where it is, for ever.
                // As it stands "5000;" gives the word 5000 and then ';'.
                const size_t end = text.find_first_of(" \t\r\n\f\v\"{},;", i);
                const size_t stop = end == std::string_view::npos ? text.size() : end;
                m_tokens.push_back({Token::Word, std::string(text.substr(i, stop - i)), line});
                i = stop;
            }
        }
        return true;
    }

    bool AtEnd() const { return m_at >= m_tokens.size(); }
    // Past the end this is the last token's line, and 1 for a file without tokens, so an error has
    // a line to name.
    size_t LineHere() const {
        return AtEnd() ? (m_tokens.empty() ? 1 : m_tokens.back().line) : m_tokens[m_at].line;
    }
    // False at the end of the file, and false for a quoted ";", which is a String.
    bool IsPunct(char c) const {
        return !AtEnd() && m_tokens[m_at].kind == Token::Punct && m_tokens[m_at].text[0] == c;
    }
    // Steps over the character only when it is there; otherwise it records the error and stays
    // put.
    bool Expect(char c, const std::string& where) {
        if (IsPunct(c)) {
            ++m_at;
            return true;
        }
        return Error(LineHere(), where + ": expected '" + std::string(1, c) + "', found " +
                                     (AtEnd() ? "the end of the file"
                                              : "'" + Shown(m_tokens[m_at].text) + "'"));
    }
    // Takes quoted text as well as a bare word and returns the text alone. A caller that needs to
    // tell them apart must look at the token's kind first.
    bool ExpectWord(std::string& word, const std::string& where) {
        if (!AtEnd() && m_tokens[m_at].kind != Token::Punct) {
            word = m_tokens[m_at++].text;
            return true;
        }
        return Error(LineHere(), where + ": expected a name, found " +
                                     (AtEnd() ? "the end of the file"
                                              : "'" + Shown(m_tokens[m_at].text) + "'"));
    }

    // ---- The flat form -----------------------------------------------------------------

    bool ReadFlat() {
        while (!AtEnd()) {
            Statement s;
            s.line = LineHere();
            if (!ExpectWord(s.name, "a statement"))
                return false;
            // EndOfFile needs no ';', and nothing after it is interpreted. It is not required
            // either: the loop also ends with the last token.
            if (SameName(s.name, "EndOfFile"))
                return true;
            while (!AtEnd() && !IsPunct(';'))
                s.values.push_back(m_tokens[m_at++]);
            // Names the line where the statement starts, as the end of the file would say little
            // about which one is open.
            if (AtEnd())
                return Error(s.line, s.name + ": no ';' ends the statement");
            ++m_at;
            if (!FlatStatement(s))
                return false;
        }
        return true;
    }

    // The flat form's lists: a count, then that many entries of a fixed width; the
    // defects' width comes from DefectRecordSpec.
    bool FlatStatement(const Statement& s) {
        // The column names given to FlatList are those List looks up, so the flat lists pass
        // through the same code as the record form's.
        if (SameName(s.name, "SampleTestPlan"))
            return FlatList(s, {"XINDEX", "YINDEX"});
        if (SameName(s.name, "ClassLookup"))
            return FlatList(s, {"CLASSNUMBER", "CLASSNAME"});
        if (SameName(s.name, "DefectRecordSpec")) {
            long long n = 0;
            // Whole records its own error, so only the empty case needs one here.
            if (s.values.empty() || !Whole(s.values[0], s.name, 0, 10000, n))
                return s.values.empty() ? Error(s.line, s.name + ": no count of columns") : false;
            // The count is itself one of the values: "3 DEFECTID XREL YREL" says 3 and holds 4.
            if (static_cast<size_t>(n) + 1 != s.values.size())
                return Error(s.line, s.name + ": says " + std::to_string(n) + " columns, names " +
                                         std::to_string(s.values.size() - 1));
            // A later specification replaces the earlier one and holds for the DefectList that
            // follows it.
            m_spec.clear();
            for (size_t k = 1; k < s.values.size(); ++k)
                m_spec.push_back(s.values[k].text);
            m_specLine = s.line;
            return true;
        }
        if (SameName(s.name, "DefectList")) {
            // A specification of 0 columns is refused here too: with none, the loop below would
            // take no value and never end.
            if (m_spec.empty())
                return Error(s.line, "DefectList comes before any DefectRecordSpec");
            Table t{"DefectList", m_spec, {}, s.line};
            // The list gives no count, so records are told apart by their width alone, and k moves
            // only inside the loop.
            for (size_t k = 0; k < s.values.size();) {
                std::vector<Token> row;
                for (const std::string& column : m_spec) {
                    if (k >= s.values.size())
                        return Error(s.values[row.empty() ? k - 1 : k - row.size()].line,
                                     "DefectList record " + std::to_string(t.rows.size() + 1) +
                                         ": ends after " + std::to_string(row.size()) + " of the " +
                                         std::to_string(m_spec.size()) +
                                         " values DefectRecordSpec (line " +
                                         std::to_string(m_specLine) + ") names");
                    row.push_back(s.values[k++]);
                    // An image list is its count followed by that many pairs of values.
                    if (SameName(column, "IMAGELIST")) {
                        long long n = 0;
                        if (!Whole(row.back(), "DefectList IMAGELIST", 0, 1000000, n))
                            return false;
                        // The count stays in the row as the column's one value and the pairs are
                        // skipped, which keeps the row as wide as the specification. A count of 2
                        // skips 4 values.
                        k += 2 * static_cast<size_t>(n);
                        // Reaching the size exactly is fine: the images then end the list.
                        if (k > s.values.size())
                            return Error(row.back().line,
                                         "DefectList record " + std::to_string(t.rows.size() + 1) +
                                             ": IMAGELIST names more images than follow");
                    }
                }
                t.rows.push_back(std::move(row));
            }
            return Defects(t);
        }
        // Any other statement is a scalar or something ScalarField passes over.
        return ScalarField(s);
    }

    bool FlatList(const Statement& s, std::vector<std::string> columns) {
        long long n = 0;
        if (s.values.empty())
            return Error(s.line, s.name + ": no count of entries");
        if (!Whole(s.values[0], s.name, 0, 100000000, n))
            return false;
        // Two entries of two values need 2 * 2 + 1 = 5 values, the count included. An exact match
        // here is what keeps the slices below within the values.
        if (static_cast<size_t>(n) * columns.size() + 1 != s.values.size())
            return Error(s.line, s.name + ": says " + std::to_string(n) + " entries of " +
                                     std::to_string(columns.size()) + " values, holds " +
                                     std::to_string(s.values.size() - 1) + " values");
        // The columns are moved into the table, so from here on the width must come from
        // t.columns.
        Table t{s.name, std::move(columns), {}, s.line};
        for (size_t k = 1; k < s.values.size(); k += t.columns.size())
            t.rows.emplace_back(s.values.begin() + static_cast<std::ptrdiff_t>(k),
                                s.values.begin() + static_cast<std::ptrdiff_t>(k + t.columns.size()));
        return List(t);
    }

    // ---- The record form ---------------------------------------------------------------

    bool ReadNested() {
        // A file may hold several top-level items, one after another.
        while (!AtEnd())
            if (!Item())
                return false;
        return true;
    }

    // Reads one Record, Field or List, and calls itself for what a Record holds. Nesting leaves no
    // trace: a field counts the same at any depth, and a later DiePitch replaces an earlier one.
    bool Item() {
        std::string kind;
        const size_t line = LineHere();
        if (!ExpectWord(kind, "a record"))
            return false;
        if (SameName(kind, "Record")) {
            std::string type;
            if (!ExpectWord(type, "Record"))
                return false;
            // Stops at any punctuation, so that a wrong one is reported by the Expect below
            // instead of being skipped.
            while (!AtEnd() && !IsPunct('{') && m_tokens[m_at].kind != Token::Punct)
                ++m_at; // the record's own name or number
            if (!Expect('{', "Record " + type))
                return false;
            while (!AtEnd() && !IsPunct('}'))
                if (!Item())
                    return false;
            return Expect('}', "Record " + type);
        }
        if (SameName(kind, "Field")) {
            Statement s;
            s.line = line;
            long long n = 0;
            std::string count;
            if (!ExpectWord(s.name, "Field") || !ExpectWord(count, "Field " + s.name))
                return false;
            if (!Whole({Token::Word, count, line}, "Field " + s.name, 0, 100000000, n) ||
                !Expect('{', "Field " + s.name))
                return false;
            while (!AtEnd() && !IsPunct('}')) {
                // A comma is wanted before each value but the first. "{}" is an empty field, while
                // "{1, 2,}" fails at the '}' because a value must follow the comma.
                if (!s.values.empty() && !Expect(',', "Field " + s.name))
                    return false;
                std::string value;
                // Must be read before ExpectWord steps past the token, as the kind is lost there.
                const bool quoted = !AtEnd() && m_tokens[m_at].kind == Token::String;
                if (!ExpectWord(value, "Field " + s.name))
                    return false;
                s.values.push_back({quoted ? Token::String : Token::Word, value, LineHere()});
            }
            if (!Expect('}', "Field " + s.name))
                return false;
            if (static_cast<size_t>(n) != s.values.size())
                return Error(line, "Field " + s.name + ": says " + std::to_string(n) +
                                       " values, holds " + std::to_string(s.values.size()));
            return ScalarField(s);
        }
        // The shape is: List name { Columns n { type name, ... } Data m { v v; v v; } }. Both
        // counts are checked against what was read.
        if (SameName(kind, "List")) {
            Table t;
            t.line = line;
            std::string word, count;
            long long n = 0;
            if (!ExpectWord(t.name, "List") || !Expect('{', "List " + t.name) ||
                !ExpectWord(word, "List " + t.name))
                return false;
            if (!SameName(word, "Columns"))
                return Error(line, "List " + t.name + ": no Columns");
            if (!ExpectWord(count, "Columns") ||
                !Whole({Token::Word, count, line}, "List " + t.name + " Columns", 0, 10000, n) ||
                !Expect('{', "List " + t.name + " Columns"))
                return false;
            while (!AtEnd() && !IsPunct('}')) {
                std::string type, name;
                if (!t.columns.empty() && !Expect(',', "List " + t.name + " Columns"))
                    return false;
                // The type must be there but is not kept: values are checked by the column's use,
                // not by its declared type.
                if (!ExpectWord(type, "List " + t.name + " Columns") ||
                    !ExpectWord(name, "List " + t.name + " Columns"))
                    return false;
                t.columns.push_back(name);
            }
            if (!Expect('}', "List " + t.name + " Columns"))
                return false;
            if (static_cast<size_t>(n) != t.columns.size())
                return Error(line, "List " + t.name + ": says " + std::to_string(n) +
                                       " columns, names " + std::to_string(t.columns.size()));
            const size_t dataLine = LineHere();
            if (!ExpectWord(word, "List " + t.name))
                return false;
            if (!SameName(word, "Data"))
                return Error(dataLine, "List " + t.name + ": no Data after the columns");
            // The control's limit on defects bounds the records of every list, not only of
            // DefectList.
            if (!ExpectWord(count, "Data") ||
                !Whole({Token::Word, count, dataLine}, "List " + t.name + " Data", 0,
                       static_cast<long long>(GDM_MAX_DEFECTS), n) ||
                !Expect('{', "List " + t.name + " Data"))
                return false;
            while (!AtEnd() && !IsPunct('}')) {
                std::vector<Token> row;
                const size_t rowLine = LineHere();
                // Stopping at '}' as well keeps a missing ';' an error of this row, before it can
                // take in what follows the list.
                while (!AtEnd() && !IsPunct(';') && !IsPunct('}'))
                    row.push_back(m_tokens[m_at++]);
                if (!Expect(';', "List " + t.name + " row " + std::to_string(t.rows.size() + 1)))
                    return false;
                // Upholds the one-value-per-column rule that List and Defects index by.
                if (row.size() != t.columns.size())
                    return Error(rowLine, t.name + " record " + std::to_string(t.rows.size() + 1) +
                                              ": holds " + std::to_string(row.size()) +
                                              " values, the columns name " +
                                              std::to_string(t.columns.size()));
                t.rows.push_back(std::move(row));
            }
            if (!Expect('}', "List " + t.name + " Data") || !Expect('}', "List " + t.name))
                return false;
            if (static_cast<size_t>(n) != t.rows.size())
                return Error(dataLine, "List " + t.name + ": Data says " + std::to_string(n) +
                                           " records, holds " + std::to_string(t.rows.size()));
            return SameName(t.name, "DefectList") ? Defects(t) : List(t);
        }
        return Error(line, "'" + Shown(kind) + "' is neither a Record, a Field nor a List");
    }

    // ---- What both forms say -----------------------------------------------------------

    bool ScalarField(const Statement& s) {
        if (SameName(s.name, "SampleSize")) {
            // With two values the diameter is both the second and the last, so "1 300" gives 300
            // by 300, and "2 370 470" gives 370 by 470. The shape value is not looked at.
            if (s.values.size() != 2 && s.values.size() != 3)
                return Error(s.line, "SampleSize: expected a shape and a diameter, or a shape, "
                                     "a width and a height (mm), found " +
                                         std::to_string(s.values.size()) + " values");
            double w = 0, h = 0;
            if (!Number(s.values[1], s.name, w) ||
                !Number(s.values[s.values.size() - 1], s.name, h))
                return false;
            // The casts matter: 1e39 is a finite double but infinite as a float.
            if (!(w > 0 && h > 0) || !std::isfinite(static_cast<float>(w)) ||
                !std::isfinite(static_cast<float>(h)))
                return Error(s.line, "SampleSize: the plate must have a positive finite size");
            m_plate.size = std::make_pair(static_cast<float>(w), static_cast<float>(h));
            return true;
        }
        // Picks the member to fill. These pairs stay in micrometres as doubles, unlike SampleSize,
        // which is in millimetres already.
        std::optional<std::pair<double, double>>* pair =
            SameName(s.name, "DiePitch")               ? &m_pitch
            : SameName(s.name, "DieOrigin")            ? &m_origin
            : SameName(s.name, "SampleCenterLocation") ? &m_center
                                                       : nullptr;
        // An unknown name is no error, so its values are not checked at all.
        if (!pair)
            return true; // what glassmap does not draw
        double x = 0, y = 0;
        if (s.values.size() != 2)
            return Error(s.line, s.name + ": expected two numbers (micrometres), found " +
                                     std::to_string(s.values.size()) + " values");
        if (!Number(s.values[0], s.name, x) || !Number(s.values[1], s.name, y))
            return false;
        *pair = std::make_pair(x, y);
        return true;
    }

    // The column of a table with one of the names, or -1.
    static int ColumnOf(const Table& t, const char* name) {
        // The first of several columns with the same name wins.
        for (size_t k = 0; k < t.columns.size(); ++k)
            if (SameName(t.columns[k], name))
                return static_cast<int>(k);
        return -1;
    }

    bool List(const Table& t) {
        const std::string record = t.name;
        if (SameName(t.name, "SampleTestPlan") || SameName(t.name, "SampleTestPlanList")) {
            const int xi = ColumnOf(t, "XINDEX"), yi = ColumnOf(t, "YINDEX");
            if (xi < 0 || yi < 0)
                return Error(t.line, record + ": no XINDEX and YINDEX columns");
            for (const auto& row : t.rows) {
                long long x = 0, y = 0;
                if (!Whole(row[static_cast<size_t>(xi)], record + " XINDEX", INT_MIN, INT_MAX, x) ||
                    !Whole(row[static_cast<size_t>(yi)], record + " YINDEX", INT_MIN, INT_MAX, y))
                    return false;
                // row[0] exists because the two columns were found above. The line is kept for the
                // DiePitch check in Finish.
                m_dies.push_back({x, y, row[0].line});
            }
            return true;
        }
        if (SameName(t.name, "ClassLookup") || SameName(t.name, "ClassLookupList")) {
            const int number = ColumnOf(t, "CLASSNUMBER"), name = ColumnOf(t, "CLASSNAME");
            if (number < 0 || name < 0)
                return Error(t.line, record + ": no CLASSNUMBER and CLASSNAME columns");
            for (const auto& row : t.rows) {
                long long n = 0;
                if (!Whole(row[static_cast<size_t>(number)], record + " CLASSNUMBER", 0, UINT_MAX,
                           n))
                    return false;
                // Only the name is marked as given, so color, shape and the rest keep the
                // control's values. Repeated class numbers are not merged; each row adds an entry
                // in file order.
                ClassStyle c;
                c.nClass = static_cast<UINT>(n);
                c.style.m_strName = row[static_cast<size_t>(name)].text.c_str();
                c.hasName = true;
                m_plate.classes.push_back(c);
            }
            return true;
        }
        return true; // a list glassmap does not draw
    }

    bool Defects(const Table& t) {
        // An empty DefectList counts as the first one too.
        if (m_haveDefects)
            return Error(t.line, "a second DefectList: glassmap draws one plate a file");
        m_haveDefects = true;
        const int xrel = ColumnOf(t, "XREL"), yrel = ColumnOf(t, "YREL");
        if (xrel < 0 || yrel < 0)
            return Error(t.line, "DefectList: its columns name no XREL and YREL");
        // These columns are optional, and -1 marks a missing one for the lambdas below.
        const int xi = ColumnOf(t, "XINDEX"), yi = ColumnOf(t, "YINDEX");
        const int xs = ColumnOf(t, "XSIZE"), ys = ColumnOf(t, "YSIZE");
        const int id = ColumnOf(t, "DEFECTID"), cls = ColumnOf(t, "CLASSNUMBER");
        // The record form has met this limit at its Data count; for the flat form this is the
        // first check.
        if (t.rows.size() > GDM_MAX_DEFECTS)
            return Error(t.line, "DefectList: more than " + std::to_string(GDM_MAX_DEFECTS) +
                                     " defects, the most the control takes");
        m_raw.reserve(t.rows.size());
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const std::vector<Token>& row = t.rows[r];
            const std::string record = "DefectList record " + std::to_string(r + 1);
            // A missing column succeeds and leaves the value alone, so the defaults stand: size 0
            // (a point), die 0,0 and class 0.
            auto number = [&](int column, double& value) {
                return column < 0 || Number(row[static_cast<size_t>(column)],
                                            record + ", " + t.columns[static_cast<size_t>(column)],
                                            value);
            };
            auto whole = [&](int column, long long nMin, long long nMax, long long& value) {
                return column < 0 ||
                       Whole(row[static_cast<size_t>(column)],
                             record + ", " + t.columns[static_cast<size_t>(column)], nMin, nMax,
                             value);
            };
            Raw d;
            d.line = row.empty() ? t.line : row[0].line;
            d.record = r + 1;
            // Without a DEFECTID column the id is the record number from 1, capped to fit an int.
            // The parentheses around std::min keep a min macro from expanding.
            long long nId = static_cast<long long>((std::min)(r + 1, static_cast<size_t>(INT_MAX)));
            long long nClass = 0;
            // Values are checked in this order, not in that of the columns, so with two bad values
            // in a record the first one here is reported.
            if (!number(xrel, d.xrel) || !number(yrel, d.yrel) || !number(xs, d.w) ||
                !number(ys, d.h) || !whole(xi, INT_MIN, INT_MAX, d.xi) ||
                !whole(yi, INT_MIN, INT_MAX, d.yi) || !whole(id, INT_MIN, INT_MAX, nId) ||
                !whole(cls, 0, UINT_MAX, nClass))
                return false;
            if (d.w < 0 || d.h < 0)
                return Error(d.line, record + ": a negative XSIZE or YSIZE");
            d.id = static_cast<int>(nId);
            d.cls = static_cast<UINT>(nClass);
            m_raw.push_back(d);
        }
        return true;
    }

    // Places the defects and the dies once the whole file is read (the die grid may come
    // after the defects in the record form).
    bool Finish() {
        // Unknown statements are passed over, so without this check an unrelated text could read
        // as an empty plate. Either of the two is enough.
        if (!m_plate.size && !m_haveDefects)
            return Error(1, "no SampleSize and no DefectList: not an inspection results file");
        const auto pitch = m_pitch.value_or(std::make_pair(0.0, 0.0));
        const auto origin = m_origin.value_or(std::make_pair(0.0, 0.0));
        const auto center = m_center.value_or(std::make_pair(0.0, 0.0));
        // Micrometres in the file, millimetres on the plate.
        auto mm = [](double um) { return static_cast<float>(um / 1000.0); };
        for (const Raw& d : m_raw) {
            // Die 0,0 needs no pitch, since its offset is zero whatever the pitch. Any other index
            // without one would put the defect in the wrong place.
            if ((d.xi != 0 || d.yi != 0) && !m_pitch)
                return Error(d.line, "DefectList record " + std::to_string(d.record) +
                                         ": a die index with no DiePitch");
            CDrawData_Defect out;
            out.m_nID = d.id;
            out.m_nClass = d.cls;
            // Summed in double and narrowed once, to lose no precision on the way. With center
            // 100000, origin 0, pitch 5000, die -2 and XREL 250 the sum is 90250 micrometres,
            // 90.25 on the plate.
            out.m_ptPos.x = mm(center.first + origin.first + static_cast<double>(d.xi) * pitch.first +
                               d.xrel);
            out.m_ptPos.y = mm(center.second + origin.second +
                               static_cast<double>(d.yi) * pitch.second + d.yrel);
            out.m_szSize.width = mm(d.w);
            out.m_szSize.height = mm(d.h);
            // Catches finite doubles too large for a float.
            if (!std::isfinite(out.m_ptPos.x) || !std::isfinite(out.m_ptPos.y) ||
                !std::isfinite(out.m_szSize.width) || !std::isfinite(out.m_szSize.height))
                return Error(d.line, "DefectList record " + std::to_string(d.record) +
                                         ": the position or size is beyond a float");
            m_plate.defects.push_back(out);
        }
        // Without a pitch the dies would have no extent.
        if (!m_dies.empty() && !m_pitch)
            return Error(m_dies[0].line, "SampleTestPlan: dies with no DiePitch");
        for (const Die& die : m_dies) {
            // Line, fill and width come from the default cell; only the rectangle is the file's.
            CDrawData cell = DefaultCell();
            const double left = center.first + origin.first + static_cast<double>(die.x) * pitch.first;
            const double top =
                center.second + origin.second + static_cast<double>(die.y) * pitch.second;
            // One pitch wide and high, from the same center and origin as the defects, so both
            // line up. With those at 0 and pitch 5000 by 4000, die 1,0 spans 5,0 to 10,4.
            cell.m_rcDraw = D2D1::RectF(mm(left), mm(top), mm(left + pitch.first),
                                        mm(top + pitch.second));
            m_plate.cells.push_back(cell);
        }
        return true;
    }

    // ---- Values ------------------------------------------------------------------------

    bool Number(const Token& token, const std::string& what, double& value) {
        const char* first = token.text.data();
        const char* last = first + token.text.size();
        // from_chars accepts no leading plus sign.
        if (first != last && *first == '+')
            ++first;
        double v = 0;
        const auto result = std::from_chars(first, last, v);
        // The whole token must be used up, so "12um" fails. The finite check is needed because
        // from_chars also reads "inf" and "nan". On failure the caller's value is left as it was.
        if (token.kind == Token::Word && result.ec == std::errc() && result.ptr == last &&
            std::isfinite(v)) {
            value = v;
            return true;
        }
        return Error(token.line, what + ": '" + Shown(token.text) + "' is not a finite number");
    }

    // Quoted digits are refused, as in Number. The error gives the range, so a number that is
    // merely too large explains itself.
    bool Whole(const Token& token, const std::string& what, long long nMin, long long nMax,
               long long& value) {
        if (token.kind == Token::Word && csv::ParseWhole(token.text, nMin, nMax, value))
            return true;
        return Error(token.line, what + ": '" + Shown(token.text) + "' is not a whole number of " +
                                     std::to_string(nMin) + " to " + std::to_string(nMax));
    }

    // Keeps the first error, the one nearest the cause, and returns false so that callers can
    // return it directly.
    bool Error(size_t line, const std::string& what) {
        if (m_error.empty())
            m_error = "glassmap: " + m_path + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    bool Fail(std::string& error) {
        error = m_error;
        return false;
    }

    // A defect as the file gives it, lengths in micrometres. The line and the record number, from
    // 1, are there for the errors Finish may still raise.
    struct Raw {
        double xrel = 0, yrel = 0, w = 0, h = 0;
        long long xi = 0, yi = 0;
        int id = 0;
        UINT cls = 0;
        size_t line = 0, record = 0;
    };
    struct Die {
        long long x, y;
        size_t line;
    };

    const std::string& m_path;
    KlarfPlate& m_plate;
    std::vector<Token> m_tokens;
    // Index of the next token to read; it only moves forward.
    size_t m_at = 0;
    std::string m_error;
    // Optional, because Finish must tell a pitch that was not given from one of zero.
    std::optional<std::pair<double, double>> m_pitch, m_origin, m_center;
    std::vector<std::string> m_spec;
    size_t m_specLine = 0;
    std::vector<Die> m_dies;
    std::vector<Raw> m_raw;
    // Kept apart from m_raw, which is empty both for no DefectList and for one without records.
    bool m_haveDefects = false;
};

} // namespace

// Clears the plate first, so nothing of an earlier file remains. After false its contents are
// incomplete and only the error is of use.
bool ParseKlarf(const std::string& path, const std::string& text, KlarfPlate& plate,
                std::string& error) {
    plate = KlarfPlate();
    Reader reader(path, plate);
    return reader.Read(text, error);
}

// When the file cannot be read the parse is not reached, and the plate keeps what it held.
bool LoadKlarf(const std::string& path, KlarfPlate& plate, std::string& error) {
    std::string text;
    return csv::ReadFile(path, text, error) && ParseKlarf(path, text, plate, error);
}

} // namespace glassmap
