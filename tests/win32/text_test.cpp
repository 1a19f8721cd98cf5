// Code-page conversion with UTF-8 as the ANSI code page: tables of valid and invalid
// input, short buffers, and lengths that stop before the end of the data.
#include <windows.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace pt = platform::testing;

namespace {

// The explicit count keeps zeros inside the data and lets the source go without a terminator.
std::u16string Units(const WCHAR* p, int n) {
    return std::u16string(p, p + n);
}

// Each valid row is converted twice: once with no buffer to learn the size, then into a buffer of
// exactly that size. An error row must already fail in the size query.
TEST(TextTest, MultiByteToWideChar) {
    static const struct {
        const char* bytes;
        int length; // -1: up to and including the terminating zero
        DWORD flags;
        std::u16string expected; // when `error` is 0
        DWORD error;
    } cases[] = {
        {"-1500", -1, 0, std::u16string(u"-1500") + u'\0', 0},
        {"abc", 3, 0, u"abc", 0},
        {"a\0b", 3, 0, std::u16string(u"a") + u'\0' + u"b",
         0},                                           // zeros inside a length are characters
        {"12\xFF", 2, MB_ERR_INVALID_CHARS, u"12", 0}, // never reads past the length
        {"\xC3\xA9", 2, 0, u"\u00E9", 0},
        {"\xE2\x82\xAC", 3, 0, u"\u20AC", 0},
        {"\xF0\x9F\x98\x80", 4, 0, u"\U0001F600", 0}, // a surrogate pair
        {"a\xFF"
         "b",
         3, 0,
         u"a\uFFFD"
         "b",
         0},                              // invalid byte: one replacement
        {"\xE2\x82", 2, 0, u"\uFFFD", 0}, // truncated sequence: one replacement
        {"\xE2\x82"
         "A",
         3, 0, u"\uFFFDA", 0},
        {"\xC0\xAF", 2, 0, u"\uFFFD\uFFFD", 0},                     // overlong: each byte replaced
        {"\xED\xA0\x80", 3, 0, u"\uFFFD\uFFFD\uFFFD", 0},           // an encoded surrogate
        {"\xF4\x90\x80\x80", 4, 0, u"\uFFFD\uFFFD\uFFFD\uFFFD", 0}, // above U+10FFFF
        {"a\xFF", 2, MB_ERR_INVALID_CHARS, u"", ERROR_NO_UNICODE_TRANSLATION},
        {"\xE2\x82", 2, MB_ERR_INVALID_CHARS, u"", ERROR_NO_UNICODE_TRANSLATION},
        {"abc", 0, 0, u"", ERROR_INVALID_PARAMETER},
        {"abc", -2, 0, u"", ERROR_INVALID_PARAMETER},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "case " << i);
        // The input gets a buffer of exactly its length, so a read past it shows under
        // the address sanitizer.
        size_t size = c.length >= 0 ? static_cast<size_t>(c.length) : std::strlen(c.bytes) + 1;
        // The minimum of one byte keeps the vector non-empty for the row with length 0, so that
        // row passes a real pointer and tests the length alone. For "12\xFF" with length 2, the
        // bad byte is not copied at all.
        std::vector<char> input(c.bytes, c.bytes + std::max<size_t>(size, 1));
        SetLastError(0);
        // A destination size of 0 asks for the number of UTF-16 units and writes nothing. This
        // pass names CP_ACP and the next CP_UTF8, so the two must agree on the same input.
        int needed = MultiByteToWideChar(CP_ACP, c.flags, input.data(), c.length, nullptr, 0);
        if (c.error) {
            EXPECT_EQ(needed, 0);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        // The count sizes the buffer below, so a mismatch ends the test here. With length -1 the
        // terminator is counted: "-1500" needs 6 units.
        ASSERT_EQ(needed, static_cast<int>(c.expected.size()));
        std::vector<WCHAR> out(static_cast<size_t>(needed));
        // An explicit length adds no terminator, so "abc" with length 3 fits exactly into 3 units.
        ASSERT_EQ(MultiByteToWideChar(CP_UTF8, c.flags, input.data(), c.length, out.data(), needed),
                  needed);
        EXPECT_TRUE(Units(out.data(), needed) == c.expected);
    }
}

TEST(TextTest, MultiByteToWideCharRejectsBadArguments) {
    WCHAR out[8];
    // Each row has one bad argument and leaves the others valid, which ties the error code to that
    // argument. A null destination is an error here because its size is 8; with size 0 it would be
    // a size query.
    static const struct {
        UINT codePage;
        DWORD flags;
        const char* src;
        WCHAR* dst;
        int dstSize;
        DWORD error;
    } cases[] = {
        {1252, 0, "a", out, 8, ERROR_INVALID_PARAMETER}, // a code page this layer does not have
        {CP_UTF8, MB_PRECOMPOSED, "a", out, 8, ERROR_INVALID_FLAGS},
        {CP_ACP, 0, nullptr, out, 8, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0, "a", nullptr, 8, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0, "a", out, -1, ERROR_INVALID_PARAMETER},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        // Clearing the last error keeps a value left by an earlier row from satisfying the check
        // below.
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(cases[i].codePage, cases[i].flags, cases[i].src, -1,
                                      cases[i].dst, cases[i].dstSize),
                  0);
        EXPECT_EQ(GetLastError(), cases[i].error);
    }
    // CP_THREAD_ACP and the ANSI code page accept the flags of the classic code pages.
    EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, MB_PRECOMPOSED, "a", -1, out, 8), 2);
}

TEST(TextTest, ShortBuffersFailWithoutWritingPastThem) {
    // The array has one element more than the size passed to the call, and that element serves as
    // a guard.
    WCHAR out[4] = {u'x', u'x', u'x', u'x'};
    SetLastError(0);
    // "abcd" with its terminator needs 5 units and only 3 are offered.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, out, 3), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // Just the unit beyond the stated size is checked; the test does not say what a failed call
    // leaves in the first three.
    EXPECT_EQ(out[3], u'x');
    char bytes[4] = {'x', 'x', 'x', 'x'};
    SetLastError(0);
    // The euro sign takes 3 bytes in UTF-8, so 2 are too few, and bytes[2] is the guard.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(bytes[2], 'x');
}

// The opposite direction uses the same two passes. A surrogate without its partner becomes the
// three bytes EF BF BD, which is U+FFFD, unless WC_ERR_INVALID_CHARS turns it into an error.
TEST(TextTest, WideCharToMultiByte) {
    static const struct {
        std::u16string units;
        int length; // -1: up to and including the terminating zero
        DWORD flags;
        std::string expected;
        DWORD error;
    } cases[] = {
        {u"-42", -1, 0, std::string("-42") + '\0', 0},
        {u"\u00E9\u20AC", 2, 0, "\xC3\xA9\xE2\x82\xAC", 0},
        {u"\U0001F600", 2, 0, "\xF0\x9F\x98\x80", 0},
        {u"\U0001F600", 1, 0, "\xEF\xBF\xBD", 0}, // the length cuts the pair: lone high surrogate
        {std::u16string(1, char16_t(0xDC00)) + u"a", 2, 0,
         "\xEF\xBF\xBD"
         "a",
         0},
        {std::u16string(1, char16_t(0xD800)), 1, WC_ERR_INVALID_CHARS, "",
         ERROR_NO_UNICODE_TRANSLATION},
        {u"a", 0, 0, "", ERROR_INVALID_PARAMETER},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "case " << i);
        SetLastError(0);
        // The row with length -1 depends on the terminator that c_str() supplies.
        int needed = WideCharToMultiByte(CP_UTF8, c.flags, c.units.c_str(), c.length, nullptr, 0,
                                         nullptr, nullptr);
        if (c.error) {
            EXPECT_EQ(needed, 0);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_EQ(needed, static_cast<int>(c.expected.size()));
        // The filler makes a byte that the call fails to write show up in the comparison.
        std::string out(static_cast<size_t>(needed), '?');
        ASSERT_EQ(WideCharToMultiByte(CP_ACP, c.flags, c.units.c_str(), c.length, out.data(),
                                      needed, nullptr, nullptr),
                  needed);
        EXPECT_EQ(out, c.expected);
    }
    BOOL used = FALSE;
    char out[8];
    SetLastError(0);
    // The default character is null here, so the pointer to `used` is enough for CP_UTF8 to refuse
    // the call.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER))
        << "CP_UTF8 takes no default character";
    // CP_ACP accepts that pointer although it also converts to UTF-8. The lone surrogate becomes 3
    // bytes, and the replacement is reported through `used`.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\xD800", 1, out, 8, nullptr, &used), 3);
    EXPECT_TRUE(used);
}

TEST(TextTest, MultiByteToWideCharIsJournaledAndCanFail) {
    WCHAR out[8];
    pt::StartJournal();
    // Three characters and the terminator make 4 units.
    EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, "-15", -1, out, 8), 4);
    // The fault is given as an HRESULT, but the caller sees the Win32 code wrapped in it through
    // GetLastError, with 0 as the result.
    pt::FailCall("MultiByteToWideChar", 1, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY));
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, "-15", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    // Recording stops before the journal is read, and the fault is cleared so that it cannot reach
    // later tests.
    pt::StopJournal();
    pt::ClearFaults();
    std::vector<pt::Call> calls = pt::Journal();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "MultiByteToWideChar");
    EXPECT_EQ(calls[0].result, 4);
    // The numbers are the code page, the flags, the source length and the destination size, in
    // argument order.
    EXPECT_EQ(calls[0].values, (std::vector<double>{CP_THREAD_ACP, 0, -1, 8}));
    EXPECT_EQ(calls[0].text, "src=-15");
    // The failed call is recorded too. Its text notes the null destination, while a real buffer,
    // as in the first call, is not mentioned.
    EXPECT_EQ(calls[1].text, "src=-15 dst=null");
}

} // namespace
