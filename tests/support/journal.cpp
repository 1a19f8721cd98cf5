/*
 * Reduces the platform's journal to lists that tests can compare and checks the numbers in it. Ops
 * and OpsWithReleases turn entries into strings in journal order, and ExpectSequence compares such
 * a list with the expected one. The checks report non-fatal failures, so the calling test runs on
 * after them.
 */
#include "support/journal.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <sstream>

namespace gdm_test {

namespace {

// The drawing calls whose numbers must stay finite under any view.
const char* const kDrawingOps[] = {
    "DrawLine", "DrawRectangle", "FillRectangle", "DrawTextLayout",   "BeginFigure",
    "AddLine",  "FillGeometry",  "DrawBitmap",    "CreateTextLayout", "SetTransform"};

} // namespace

std::vector<std::string> Ops(const std::vector<pt::Call>& calls,
                             const std::vector<std::string>& keep) {
    std::vector<std::string> ops;
    for (const pt::Call& call : calls) {
        // The empty list needs its own test, since a search in it would find nothing and drop
        // every call.
        if (keep.empty() || std::find(keep.begin(), keep.end(), call.op) != keep.end())
            ops.push_back(call.op);
    }
    return ops;
}

namespace {

// The value of "key=value" in a journal entry's text, or "" when it has none.
std::string TextField(const std::string& text, const std::string& key) {
    const std::string prefix = key + "=";
    size_t at = text.find(prefix);
    // A match counts only at the start of the text or after a space, so looking for "by=" passes
    // over the end of "standby=3".
    while (at != std::string::npos && at != 0 && text[at - 1] != ' ')
        at = text.find(prefix, at + 1);
    if (at == std::string::npos)
        return "";
    at += prefix.size();
    // In "type=A by=B" the value of "type" starts at 5 and the next space is at 6, giving "A". For
    // the last field find returns npos, and substr cuts the huge length to the end of the text.
    return text.substr(at, text.find(' ', at) - at);
}

} // namespace

// Unlike in Ops, an empty `keep` selects no operations, and releases are listed whether or not
// `keep` names them.
std::vector<std::string> OpsWithReleases(const std::vector<pt::Call>& calls,
                                         const std::vector<std::string>& keep,
                                         const std::map<const void*, std::string>& known) {
    std::map<const void*, std::string> names = known;
    std::map<std::string, int> made;
    std::vector<std::string> ops;
    for (const pt::Call& call : calls) {
        // An object from `known` keeps its given name and does not advance the counter of its
        // type. Other creations only assign a name and add nothing to the result; when an address
        // is used again, the newer object's name replaces the older one.
        if (call.op == "Create" && known.find(call.object) == known.end()) {
            const std::string type = TextField(call.text, "type");
            names[call.object] = type + "#" + std::to_string(++made[type]);
        } else if (call.op == "Release") {
            if (!TextField(call.text, "by").empty())
                continue;
            // The name stays in the map after a release, so repeated releases of one object are
            // all listed under the same name.
            std::map<const void*, std::string>::const_iterator it = names.find(call.object);
            ops.push_back("Release " +
                          (it != names.end() ? it->second : TextField(call.text, "type") + "#0"));
        } else if (std::find(keep.begin(), keep.end(), call.op) != keep.end()) {
            ops.push_back(call.op);
        }
    }
    return ops;
}

std::vector<pt::Call> CallsOf(const std::vector<pt::Call>& calls, const std::string& op) {
    std::vector<pt::Call> result;
    for (const pt::Call& call : calls) {
        if (call.op == op)
            result.push_back(call);
    }
    return result;
}

void ExpectSequence(const std::vector<std::string>& expected,
                    const std::vector<std::string>& actual) {
    size_t n = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < n; ++i) {
        if (expected[i] != actual[i]) {
            ADD_FAILURE() << "call " << i << ": expected " << expected[i] << ", got " << actual[i];
            // Stops at the first difference, because one extra or lost call shifts all later
            // entries and would bury the cause.
            return;
        }
    }
    // Here the common part is equal and one list is longer, so index n is valid in that one.
    // Expected A, B, C against actual A, B gives n = 2 and reports C as first missing.
    if (expected.size() != actual.size()) {
        std::ostringstream msg;
        msg << "expected " << expected.size() << " calls, got " << actual.size();
        if (actual.size() > n)
            msg << "; first extra: " << actual[n];
        else
            msg << "; first missing: " << expected[n];
        ADD_FAILURE() << msg.str();
    }
}

void ExpectFiniteDrawing(const std::vector<pt::Call>& calls) {
    for (const pt::Call& call : calls) {
        if (std::find(std::begin(kDrawingOps), std::end(kDrawingOps), call.op) ==
            std::end(kDrawingOps))
            continue;
        for (size_t i = 0; i < call.values.size(); ++i) {
            EXPECT_TRUE(std::isfinite(call.values[i]))
                << call.op << " value " << i << " is " << call.values[i] << " (" << call.text
                << ")";
        }
    }
}

// Copying the bytes is the well-defined way to read a float's representation. Unlike ==, the
// result tells 0.0f from -0.0f and finds a NaN equal to itself when the bits agree.
uint32_t FloatBits(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

void ExpectSameBits(float expected, float actual, const char* what) {
    // Nine significant digits are enough to tell any two different floats apart, and the precision
    // set on the stream holds for both numbers.
    EXPECT_EQ(FloatBits(expected), FloatBits(actual))
        << what << ": expected " << std::setprecision(9) << expected << ", actual " << actual;
}

} // namespace gdm_test
