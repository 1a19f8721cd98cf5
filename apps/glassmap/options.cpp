/*
 * Turns a list of argument strings into an Options record, or into one error message ready to
 * print. ParseCommandLine walks the arguments once: switches set a bool in place, and an option
 * with a value is looked up in the ValueOptions table, whose handler checks the text and stores
 * the result. The small parsers above the table report a bad value by returning a non-empty
 * string, and an empty string means success. Rules that involve several options wait until every
 * argument has been read, so the order on the command line does not affect them. No file is opened
 * and nothing is printed here; both are left to the caller.
 */
#include "options.h"

#include <GlassDefectMap.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace glassmap {
namespace {

// A whole-string float: no leading blanks, nothing left over, finite, and inside a float's
// range (a value that only a double can hold would reach the control as infinity).
bool ParseFloat(const std::string& text, float& value) {
    // strtod skips leading white space by itself, so " 5" has to be refused here. Empty text needs
    // the test too: strtod would return 0 with its end pointer at the end of the text, which looks
    // like a complete number.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would reject a good number.
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    // The end test refuses trailing text such as "1.5mm", ERANGE catches "1e400", and isfinite
    // catches the words "inf" and "nan", which strtod accepts as numbers.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(d))
        return false;
    // "1e39" reaches this point as a valid double but is above the largest float, about 3.4e38.
    float f = static_cast<float>(d);
    if (!std::isfinite(f))
        return false;
    // The output is written only on success, so a caller's variable keeps its old value after a
    // failure.
    value = f;
    return true;
}

// A whole-string decimal integer made of digits only, with an optional leading minus.
bool ParseInt(const std::string& text, long& value) {
    // Index of the first digit: 1 after a minus, else 0. Empty text and a lone "-" both have a
    // size equal to it and are refused on the next line.
    size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    // Nine digits at most keep the value within 999,999,999 either way, which fits a 32-bit long,
    // so the strtol below cannot overflow and needs no errno check. Leading zeros count towards
    // the nine.
    if (text.size() == start || text.size() - start > 9)
        return false;
    // strtol would accept a plus sign or leading blanks and would stop quietly at trailing text;
    // checking each character rules all of that out.
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// Splits at the separator only when it occurs exactly once: "600x400" gives "600" and "400", while
// "1,2,3" fails. Either half may come out empty, as in ",5"; ParseFloat and ParseInt refuse an
// empty half, but --random-defects reads an empty seed as none given.
bool SplitPair(const std::string& text, char separator, std::string& first, std::string& second) {
    size_t at = text.find(separator);
    if (at == std::string::npos || text.find(separator, at + 1) != std::string::npos)
        return false;
    first = text.substr(0, at);
    second = text.substr(at + 1);
    return true;
}

// Builds the start of an error message, such as "glassmap: --zoom 'abc': ". It is never empty, so
// a message built on it always counts as a failure to the code that tests for an empty string.
std::string Quote(const std::string& option, const std::string& value) {
    return "glassmap: " + option + " '" + value + "': ";
}

using Handler = std::function<std::string(const std::string& value, Options& options)>;

// Stores a corner number, or returns the error and leaves `corner` as it was. "-1" is a whole
// number to ParseInt, so it gets the range message, while "two" gets the first one.
std::string ParseCorner(const std::string& option, const std::string& value,
                        std::optional<int>& corner) {
    long n = 0;
    if (!ParseInt(value, n))
        return Quote(option, value) + "not a whole number (expected a corner 0 to 3)";
    if (n < 0 || n > 3)
        return Quote(option, value) +
               "corner outside 0 to 3 (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right)";
    corner = static_cast<int>(n);
    return {};
}

// Checks only that the name is not empty; whether the file can be opened is found out later. An
// empty name must not be stored, because the checks at the end of ParseCommandLine take an empty
// string to mean that the option was not given.
std::string ParseFileName(const std::string& option, const std::string& value, std::string& file) {
    if (value.empty())
        return Quote(option, value) + "empty file name";
    file = value;
    return {};
}

// Sets both optionals or neither. Code that uses a pair relies on this: MapHost::Create tests only
// plateWidth, pitchX or centerX and then dereferences the partner as well.
std::string ParseFloatPair(const std::string& option, const std::string& value,
                           std::optional<float>& a, std::optional<float>& b) {
    std::string first, second;
    float x = 0, y = 0;
    // A third number is refused by SplitPair, since a second comma makes it fail.
    if (!SplitPair(value, ',', first, second) || !ParseFloat(first, x) || !ParseFloat(second, y))
        return Quote(option, value) + "expected two finite numbers X,Y";
    a = x;
    b = y;
    return {};
}

// Four finite numbers LEFT,TOP,RIGHT,BOTTOM.
std::string ParseRect(const std::string& option, const std::string& value,
                      std::array<float, 4>& rect) {
    size_t start = 0;
    // The first three numbers end at the next comma and the last one runs to the end of the text.
    // "1,2,3" fails at the third number, which finds no comma; "1,2,3,4,5" fails at the fourth,
    // where "4,5" is not a number. A failure can leave the first elements of `rect` already
    // written, so callers pass a local array and copy it only on success.
    for (size_t k = 0; k < rect.size(); ++k) {
        const size_t end = k + 1 < rect.size() ? value.find(',', start) : value.size();
        if (end == std::string::npos || !ParseFloat(value.substr(start, end - start), rect[k]))
            return Quote(option, value) + "expected four finite numbers LEFT,TOP,RIGHT,BOTTOM";
        start = end + 1;
    }
    return {};
}

// The table is built on the first call and shared by later ones, which matters when a scenes file
// parses many lines. A handler returns an empty string on success. Its option name is written
// twice, as the key and in its messages, and the two must be kept the same.
const std::map<std::string, Handler>& ValueOptions() {
    static const std::map<std::string, Handler> handlers = {
        {"--out",
         [](const std::string& value, Options& o) -> std::string {
             if (value.empty())
                 return Quote("--out", value) + "empty file name";
             o.out = value;
             // `out` has a default name, so its content cannot tell whether the option was given;
             // this flag lets the check against --view know.
             o.outGiven = true;
             return {};
         }},
        {"--size",
         [](const std::string& value, Options& o) -> std::string {
             std::string w, h;
             long width = 0, height = 0;
             // The separator is a lower-case x only, so "600X400" is refused.
             if (!SplitPair(value, 'x', w, h) || !ParseInt(w, width) || !ParseInt(h, height))
                 return Quote("--size", value) +
                        "expected WIDTHxHEIGHT in whole pixels, e.g. 600x400";
             // The range is tested on the long values, before they are narrowed to int.
             if (width < 1 || height < 1 || width > kMaxClientSize || height > kMaxClientSize)
                 return Quote("--size", value) + "each side must be 1 to " +
                        std::to_string(kMaxClientSize) + " pixels";
             o.width = static_cast<int>(width);
             o.height = static_cast<int>(height);
             return {};
         }},
        {"--zoom",
         [](const std::string& value, Options& o) -> std::string {
             float z = 0;
             if (!ParseFloat(value, z))
                 return Quote("--zoom", value) + "not a finite number";
             o.zoom = z;
             return {};
         }},
        {"--origin", [](const std::string& value,
                        Options& o) { return ParseCorner("--origin", value, o.origin); }},
        {"--mark",
         [](const std::string& value, Options& o) { return ParseCorner("--mark", value, o.mark); }},
        {"--plate",
         [](const std::string& value, Options& o) {
             return ParseFloatPair("--plate", value, o.plateWidth, o.plateHeight);
         }},
        {"--pitch",
         [](const std::string& value, Options& o) {
             return ParseFloatPair("--pitch", value, o.pitchX, o.pitchY);
         }},
        {"--back",
         [](const std::string& value, Options& o) -> std::string {
             std::string digits = value;
             // At most one prefix is removed: "#FF8800", "0xFF8800" and "FF8800" all leave the
             // same six digits, while "#0xFF8800" leaves eight characters and is refused below.
             if (digits.rfind("#", 0) == 0)
                 digits.erase(0, 1);
             else if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
                 digits.erase(0, 2);
             // Exactly six digits are required, so the short form "FFF" fails. The cast in the
             // loop is needed because isxdigit is undefined for a negative char.
             bool hex = digits.size() == 6;
             for (char c : digits)
                 hex = hex && std::isxdigit(static_cast<unsigned char>(c));
             if (!hex)
                 return Quote("--back", value) +
                        "expected a colour as six hexadecimal digits RRGGBB";
             // The first two digits become the highest byte, so "FF8800" is stored as 0xFF8800
             // with red on top. Six checked digits cannot make strtoul fail.
             o.back = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
             return {};
         }},
        {"--center",
         [](const std::string& value, Options& o) {
             return ParseFloatPair("--center", value, o.centerX, o.centerY);
         }},
        {"--zoom-rect",
         [](const std::string& value, Options& o) -> std::string {
             std::array<float, 4> rect{};
             if (std::string e = ParseRect("--zoom-rect", value, rect); !e.empty())
                 return e;
             // Only equal opposite edges are refused; reversed edges, as in "10,10,0,0", pass and
             // are stored in the order given.
             if (rect[0] == rect[2] || rect[1] == rect[3])
                 return Quote("--zoom-rect", value) + "the rectangle has no area";
             o.zoomRect = rect;
             return {};
         }},
        {"--export-rect",
         [](const std::string& value, Options& o) -> std::string {
             std::array<float, 4> rect{};
             if (std::string e = ParseRect("--export-rect", value, rect); !e.empty())
                 return e;
             // Unlike --zoom-rect, a rectangle without area is accepted here.
             o.exportRect = rect;
             return {};
         }},
        {"--klarf", [](const std::string& value,
                       Options& o) { return ParseFileName("--klarf", value, o.klarfFile); }},
        {"--export-defects",
         [](const std::string& value, Options& o) {
             return ParseFileName("--export-defects", value, o.exportDefects);
         }},
        {"--units",
         [](const std::string& value, Options& o) -> std::string {
             // The result is stored before it is tested. An unknown unit therefore clears an
             // earlier one, but the error returned below ends the parsing anyway.
             o.units = csv::ParseUnit(value);
             if (o.units)
                 return {};
             return Quote("--units", value) + "expected mm, um, nm, m, in or mil";
         }},
        {"--rulers",
         [](const std::string& value, Options& o) -> std::string {
             if (value == "classic")
                 o.rulers = RulerStyle::Classic;
             else if (value == "readable")
                 o.rulers = RulerStyle::Readable;
             else
                 return Quote("--rulers", value) + "expected classic or readable";
             return {};
         }},
        {"--defects", [](const std::string& value,
                         Options& o) { return ParseFileName("--defects", value, o.defectsFile); }},
        {"--classes", [](const std::string& value,
                         Options& o) { return ParseFileName("--classes", value, o.classesFile); }},
        {"--cells", [](const std::string& value,
                       Options& o) { return ParseFileName("--cells", value, o.cellsFile); }},
        {"--random-defects",
         [](const std::string& value, Options& o) -> std::string {
             // N, or N,SEED: the same seed gives the same plate.
             std::string count = value, seed;
             // Without a comma the whole value is the count and the seed stays empty. "5000,7"
             // splits into 5000 and 7, and "5000," is read like "5000".
             if (value.find(',') != std::string::npos && !SplitPair(value, ',', count, seed))
                 return Quote("--random-defects", value) + "expected N or N,SEED";
             long n = 0;
             // The sign is tested before the cast, so a negative count is never converted to
             // unsigned.
             if (!ParseInt(count, n) || n < 0 || static_cast<unsigned long>(n) > GDM_MAX_DEFECTS)
                 return Quote("--random-defects", value) + "expected a count of 0 to " +
                        std::to_string(GDM_MAX_DEFECTS) + " defects, then an optional ,SEED";
             if (!seed.empty()) {
                 // Nineteen digits reach at most 9,999,999,999,999,999,999, below the 64-bit limit
                 // of about 1.8e19, so strtoull cannot overflow. Allowing digits only also keeps
                 // out a minus sign, which strtoull would accept and wrap round.
                 const bool digits =
                     seed.size() <= 19 && seed.find_first_not_of("0123456789") == std::string::npos;
                 if (!digits)
                     return Quote("--random-defects", value) +
                            "the seed must be a whole number of up to 19 digits";
                 o.randomSeed = std::strtoull(seed.c_str(), nullptr, 10);
             }
             o.randomDefects = n;
             return {};
         }},
        {"--legend-pos",
         [](const std::string& value, Options& o) -> std::string {
             if (value == "auto") {
                 o.legendCorner = GDM_LEGEND_AUTO;
                 return {};
             }
             // ParseCorner stores the corner as a side effect; its own message is dropped for one
             // that also mentions auto.
             return ParseCorner("--legend-pos", value, o.legendCorner).empty()
                        ? std::string()
                        : Quote("--legend-pos", value) + "expected a corner 0 to 3 or auto";
         }},
        {"--density-cell",
         [](const std::string& value, Options& o) -> std::string {
             float f = 0;
             // The test is made on the float, so "1e-50", positive as a double but rounded to 0 as
             // a float, is refused as well.
             if (!ParseFloat(value, f) || !(f > 0.0f))
                 return Quote("--density-cell", value) +
                        "expected a positive finite side in glass units";
             o.densityCell = f;
             return {};
         }},
        {"--frames",
         [](const std::string& value, Options& o) -> std::string {
             long n = 0;
             if (!ParseInt(value, n) || n < 1)
                 return Quote("--frames", value) + "expected a whole number of frames, 1 or more";
             o.frames = n;
             return {};
         }},
    };
    return handlers;
}

} // namespace

// Reads the arguments, without the program name, from left to right; when an option is repeated,
// the last one wins. Parsing stops at the first bad argument, which leaves the options partly
// filled, so a caller must look at `error` before using them.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    bool autoPitchGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split, and only at the first equals sign:
        // "--out=a=b.png" gives the value "a=b.png". "--out=" gives an empty value, which is
        // different from no value and does not take the next argument.
        if (size_t eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = option.substr(eq + 1);
            option.erase(eq);
        }

        bool* flag = nullptr;
        if (option == "--reset")
            flag = &o.reset;
        else if (option == "--view")
            flag = &o.view;
        else if (option == "--help" || option == "-h")
            flag = &o.help;
        else if (option == "--version")
            flag = &o.version;
        else if (option == "--legend")
            flag = &o.legend;
        else if (option == "--density")
            flag = &o.density;
        else if (option == "--scale-bar")
            flag = &o.scaleBar;
        // With an inline value these switches are not matched, so "--min-mark=1" falls through to
        // the table, is not found there and is reported as unknown.
        if (!flag && !inlineValue) {
            // The switches that are on unless turned off.
            bool* onOff = option == "--auto-pitch" || option == "--no-auto-pitch" ? &o.autoPitch
                          : option == "--min-mark" || option == "--no-min-mark"   ? &o.minMark
                                                                                  : nullptr;
            if (onOff) {
                *onOff = option.rfind("--no-", 0) != 0;
                // Either form counts as an explicit choice, which keeps a --pitch before or after
                // it from changing the setting.
                if (onOff == &o.autoPitch)
                    autoPitchGiven = true;
                continue;
            }
        }
        if (flag) {
            // Tested before the flag is set, so "--view=1" is an error and does not turn the view
            // on.
            if (inlineValue) {
                result.error = Quote(option, *inlineValue) + "this option takes no value";
                return result;
            }
            *flag = true;
            continue;
        }

        auto handler = ValueOptions().find(option);
        if (handler == ValueOptions().end()) {
            result.error =
                "glassmap: unknown option '" + args[i] + "' (glassmap --help lists the options)";
            return result;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // Takes the next argument whatever it looks like, since values such as "-5,10" start
            // with a dash; "--out --view" therefore names a file "--view". The increment keeps the
            // loop from reading the value again as an option.
            value = args[++i];
        } else {
            result.error =
                "glassmap: " + option + " needs a value (glassmap --help lists the options)";
            return result;
        }
        // `o` refers to result.options, so the handler writes straight into the record that is
        // returned.
        result.error = handler->second(value, o);
        if (!result.error.empty())
            return result;
    }

    // Pitches given on the command line are the ones wanted, unless --auto-pitch says so.
    if (o.pitchX && !autoPitchGiven)
        o.autoPitch = false;

    // Only the first conflict found is reported. Testing centerX alone is enough because the
    // centre's two numbers are set together. These checks run even when --help or --version was
    // given, so a conflict beside them is still an error.
    if (o.zoomRect && (o.zoom || o.centerX))
        result.error = "glassmap: --zoom-rect sets the zoom and the centre itself; it cannot "
                       "go with --zoom or --center";
    else if (o.randomDefects && !o.defectsFile.empty())
        result.error = "glassmap: --random-defects makes the defects itself; it cannot go with "
                       "--defects";
    else if (!o.klarfFile.empty() && (o.randomDefects || !o.defectsFile.empty()))
        result.error = "glassmap: --klarf gives the defects itself; it cannot go with --defects "
                       "or --random-defects";
    else if (o.exportRect && o.exportDefects.empty())
        result.error = "glassmap: --export-rect chooses the defects --export-defects writes; "
                       "it needs --export-defects";
    else if (o.frames && !o.view)
        result.error = Quote("--frames", std::to_string(*o.frames)) + "only valid with --view";
    else if (o.view && o.outGiven)
        result.error = Quote("--out", o.out) + "--view shows a live window and writes no file";
    else if (o.view && !o.exportDefects.empty())
        result.error = Quote("--export-defects", o.exportDefects) +
                       "--view shows a live window and writes no file";
    return result;
}

// The limits and defaults are plain text, not built from the constants, so a change to
// kMaxClientSize, to a default or to the option table needs a matching edit here. The pieces are
// joined into one string, and each printed line needs its own newline.
std::string UsageText() {
    return "usage: glassmap [options]\n"
           "Paints the glass defect map control and writes what it painted to a PNG file,\n"
           "or shows it in a live window.\n"
           "\n"
           "  --out FILE      the PNG to write (default glassmap.png; - for standard output)\n"
           "  --size WxH      the control's client size in pixels, 1 to 16384 each way (default "
           "600x400)\n"
           "  --zoom Z        zoom level (the control starts at 0.9)\n"
           "  --reset         reset the view to its default values (zoom 1.0)\n"
           "  --origin N      view corner of the plate's origin: 0 top-left, 1 top-right,\n"
           "                  2 bottom-left, 3 bottom-right (default 0)\n"
           "  --mark N        plate corner carrying the corner mark, 0 to 3 as above (default 3)\n"
           "  --plate W,H     plate width and height in glass units (default 1500,1300)\n"
           "  --pitch X,Y     ruler pitches in glass units (default 300,300; with the readable\n"
           "                  rulers it turns the automatic pitch off unless --auto-pitch)\n"
           "  --back RRGGBB   background colour, hexadecimal (default FFFFFF)\n"
           "  --center X,Y    the glass point shown at the centre of the view\n"
           "  --zoom-rect L,T,R,B  show this glass rectangle as large as it fits, centred\n"
           "  --rulers STYLE  readable (default): upright labels of a fixed size, kept in view;\n"
           "                  classic: the control's own default rulers\n"
           "  --defects FILE  defects from a CSV file: a header naming the columns x, y and,\n"
           "                  optionally, w, h, class, id (see README)\n"
           "  --classes FILE  class styles from a CSV file: class,name,color,shape,size,visible\n"
           "  --cells FILE    cells from a CSV file: left,top,right,bottom[,line,fill,width,\n"
           "                  opacity]\n"
           "  --klarf FILE    plate, dies (as cells), class names and defects from a KLARF\n"
           "                  inspection results file (1.2 or 1.8), micrometres shown in mm\n"
           "  --units U       convert lengths whose CSV header names a unit ('X [um]') to U:\n"
           "                  mm, um, nm, m, in or mil (default: the files' own numbers)\n"
           "  --export-defects FILE  also write the loaded defects as a defects CSV file\n"
           "  --export-rect L,T,R,B  with --export-defects: only those in this glass rectangle\n"
           "  --random-defects N[,SEED]  a generated plate of N defects (clusters, scratches,\n"
           "                  a sprinkle), the same for the same seed (default 1)\n"
           "  --legend        show the legend of the defect classes\n"
           "  --density       show defect counts per 4 x 4 pixels instead of the marks\n"
           "  --density-cell S  with --density: count per square of S glass units instead\n"
           "  --legend-pos P  the legend's corner: 0 to 3 as --origin, or auto (the one that\n"
           "                  covers the least of the plate and ruler labels; default 1)\n"
           "  --scale-bar     show a scale bar of a round length in a corner\n"
           "  --no-auto-pitch readable rulers keep the record's pitch (default: a 1-2-5 pitch\n"
           "                  chosen from the zoom; --auto-pitch turns it on again)\n"
           "  --no-min-mark   sized defects drawn at their extent only (default: no smaller\n"
           "                  than their class's mark; --min-mark turns it on again)\n"
           "  --view          show a live window instead of writing a file: a left drag pans,\n"
           "                  the wheel zooms at the pointer, a double click zooms in, a right\n"
           "                  drag zooms to its rectangle, Home or r resets, 0 to 3 set the\n"
           "                  origin corner, Esc quits; the defect under the pointer is ringed\n"
           "                  and named in the title, and a click prints it\n"
           "  --frames N      with --view: quit after N frames\n"
           "  --scenes FILE   alone: paint every scene of FILE, one line of options each\n"
           "  --help          print this text\n"
           "  --version       print the version\n"
           "\n"
           "Exit status: 0 done, 1 the output could not be written, 2 a usage error,\n"
           "3 the live window could not be opened (--view with no display).\n";
}

} // namespace glassmap
