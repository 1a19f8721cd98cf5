// Reading the platform's journal of calls in tests: the operation names, the entries of one
// operation, sequence comparison that names the first differing call, and value checks.
#pragma once

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gdm_test {

namespace pt = platform::testing;

// The journal's operation names, keeping only those in `keep` (or all when empty).
std::vector<std::string> Ops(const std::vector<pt::Call>& calls,
                             const std::vector<std::string>& keep = {});
// The journal entries of one operation.
std::vector<pt::Call> CallsOf(const std::vector<pt::Call>& calls, const std::string& op);

// The same, for order checks that include releases: the operations of `keep` by name, and
// each Release that a caller made as "Release " and the object's name. An object is named
// by `known`, or else by its interface and the order of its making among the journal's
// objects of that interface ("Release ID2D1SolidColorBrush#2"; "#0" for one made before
// the journal started). The releases that a dying platform object makes of what it holds
// (its factory, a sink its path geometry; journaled with "by=") are left out.
std::vector<std::string> OpsWithReleases(const std::vector<pt::Call>& calls,
                                         const std::vector<std::string>& keep,
                                         const std::map<const void*, std::string>& known = {});

// Expects two operation lists to be equal; on a mismatch names the first differing entry.
void ExpectSequence(const std::vector<std::string>& expected,
                    const std::vector<std::string>& actual);

// Every numeric argument of every drawing call in the journal is finite.
void ExpectFiniteDrawing(const std::vector<pt::Call>& calls);

// The first n numbers of a journal entry (or all of them when there are fewer).
inline std::vector<double> Prefix(const std::vector<double>& values, size_t n) {
    return std::vector<double>(values.begin(), values.begin() + std::min(n, values.size()));
}

// The bit pattern of a float, for comparisons that must be exact: a computation in double
// precision, or with fused multiply-adds, lands a unit or two in the last place away, and
// a relative tolerance would let it pass.
uint32_t FloatBits(float f);
// Expects the two floats to have the same bit pattern; prints both with nine digits.
void ExpectSameBits(float expected, float actual, const char* what);

// Releases a COM pointer that a test took over.
template <class T> void SafeReleaseForTest(T** pp) {
    if (*pp != nullptr) {
        (*pp)->Release();
        *pp = nullptr;
    }
}

} // namespace gdm_test
