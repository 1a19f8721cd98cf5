// CString: printf formatting at the integer limits and for long output, value semantics
// of copies, the buffer protocol, comparison and the substring helpers.
#include <afx.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Each case starts from a string that already has text, since Format must replace the contents and
// not add to them.
TEST(CStringFormat, FollowsPrintfAtTheLimitsOfItsArguments) {
    static const struct {
        const char* format;
        // long long holds both INT_MIN and UINT_MAX exactly. The value is narrowed below to the
        // type that each format expects.
        long long value;
        const char* expected;
    } cases[] = {
        {"%d", INT_MIN, "-2147483648"},
        {"%d", INT_MAX, "2147483647"},
        {"%d", 0, "0"},
        {"%d", -1, "-1"},
        {"%u", UINT_MAX, "4294967295"},
        {"%x", 0xDEADBEEF, "deadbeef"},
        {"%08X", 0xBEEF, "0000BEEF"},
        {"%+d", 5, "+5"},
        {"%6d|", -42, "   -42|"},
        {"%-6d|", -42, "-42   |"},
        {"%lld", LLONG_MIN, "-9223372036854775808"},
        {"%d%%", 50, "50%"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].format);
        CString s("previous contents that must go");
        const std::string fmt = cases[i].format;
        // A variadic argument must have the type its format names, so the cast is chosen from the
        // format text. "ll" is looked for first, then the unsigned letters u, x and X; the rest
        // pass an int. "%08X" therefore takes the unsigned branch and "%d%%" the int one.
        if (fmt.find("ll") != std::string::npos)
            s.Format(cases[i].format, cases[i].value);
        else if (fmt.find_first_of("uxX") != std::string::npos)
            s.Format(cases[i].format, static_cast<unsigned>(cases[i].value));
        else
            s.Format(cases[i].format, static_cast<int>(cases[i].value));
        EXPECT_STREQ(cases[i].expected, s.GetString());
        // The stored length must agree with the text, with no terminator or old characters counted
        // in.
        EXPECT_EQ(static_cast<int>(std::strlen(cases[i].expected)), s.GetLength());
    }
}

TEST(CStringFormat, WritesLongOutputWhole) {
    const std::string big(10000, 'q');
    CString s;
    s.Format("[%s|%d]", big.c_str(), INT_MIN);
    // The whole text has 1 + 10000 + 1 + 11 + 1 = 10014 characters, so a fixed or too small buffer
    // would show up as lost output.
    const std::string expected = "[" + big + "|-2147483648]";
    EXPECT_EQ(static_cast<int>(expected.size()), s.GetLength());
    EXPECT_EQ(expected, std::string(s.GetString()));

    // Floating point goes through printf too.
    s.Format("%.3f %g", 3.14159, 0.5);
    EXPECT_STREQ("3.142 0.5", s);
}

TEST(CStringFormat, AppendFormatKeepsWhatIsThere) {
    CString s("n=");
    s.AppendFormat("%d", INT_MAX);
    s.AppendFormat(",%s", "end");
    EXPECT_STREQ("n=2147483647,end", s);
}

// An argument that points into the string being formatted must still be read intact.
TEST(CStringFormat, AcceptsItsOwnCharactersAsArgument) {
    CString s("abc");
    // Both arguments point into the buffer that the result is to replace, so the output must be
    // complete before the old characters are overwritten or released.
    s.Format("%s-%s", s.GetString(), s.GetString());
    EXPECT_STREQ("abc-abc", s);
    // The appended text makes the string longer, and growing may move the buffer while the
    // argument still points to the old one.
    s.AppendFormat("+%s", s.GetString());
    EXPECT_STREQ("abc-abc+abc-abc", s);
}

TEST(CStringCopy, CopiesAreIndependent) {
    CString original("glass");
    CString copied(original);
    CString assigned;
    assigned = original;

    // The three strings are changed in three ways: one character in place, an append, and a raw
    // write into the buffer. If any two shared storage, a change would show in the other.
    copied.SetAt(0, 'G');
    assigned += " plate";
    char* p = original.GetBuffer(32);
    std::strcpy(p, "edited");
    // The write through p went past CString, so its length is stale until this call counts up to
    // the terminator.
    original.ReleaseBuffer();

    EXPECT_STREQ("edited", original);
    EXPECT_STREQ("Glass", copied);
    EXPECT_STREQ("glass plate", assigned);
}

TEST(CStringCopy, SelfAssignmentAndSelfAppendKeepTheValue) {
    CString s("ab");
    CString& alias = s;
    s = alias;
    EXPECT_STREQ("ab", s);
    // Two characters doubled six times give 2 * 64 = 128. In each round the source is also the
    // target, so it must survive its own reallocation.
    for (int i = 0; i < 6; ++i)
        s += s; // each round doubles, past several reallocations
    EXPECT_EQ(128, s.GetLength());
    for (int i = 0; i < s.GetLength(); ++i)
        ASSERT_EQ(i % 2 == 0 ? 'a' : 'b', s[i]) << "at " << i;

    // Assigning a pointer into itself.
    s = s.GetString() + 120;
    EXPECT_STREQ("abababab", s);
}

TEST(CStringCopy, MovedFromStringIsEmptyAndUsable) {
    CString a("value");
    CString b(std::move(a));
    EXPECT_STREQ("value", b);
    EXPECT_TRUE(a.IsEmpty()); // NOLINT(bugprone-use-after-move): defined as empty here
    a = "again";
    EXPECT_STREQ("again", a);
}

// An argument of -1 measures the text up to its first zero, while 0 or more sets the length
// directly: 3 cuts "hello" to "hel", and 0 leaves an empty string.
TEST(CStringBuffer, ReleaseBufferTakesTheLengthGivenOrUpToTheFirstZero) {
    static const struct {
        const char* written;
        int release;
        const char* expected;
    } cases[] = {
        {"hello", -1, "hello"},
        {"hello", 3, "hel"},
        {"hello", 0, ""},
        {"", -1, ""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        CString s;
        // Room for 16 characters and a terminator, so the text written by each case must be no
        // longer than that.
        char* p = s.GetBuffer(16);
        ASSERT_NE(nullptr, p);
        std::strcpy(p, cases[i].written);
        s.ReleaseBuffer(cases[i].release);
        EXPECT_STREQ(cases[i].expected, s);
        EXPECT_EQ(static_cast<int>(std::strlen(cases[i].expected)), s.GetLength());
    }
}

TEST(CStringBuffer, GetBufferKeepsTheContentsAndGrows) {
    CString s("12345");
    char* p = s.GetBuffer();
    EXPECT_STREQ("12345", p);
    // Growing may move the characters, so p is taken anew and the earlier pointer must not be used
    // again.
    p = s.GetBuffer(1000);
    EXPECT_STREQ("12345", p);
    // Fills positions 5 to 999 and overwrites the old terminator, so a new one has to be in place
    // before ReleaseBuffer looks for it.
    std::memset(p + 5, 'z', 995);
    p[1000] = '\0'; // room for n characters and the terminator
    s.ReleaseBuffer();
    EXPECT_EQ(1000, s.GetLength());

    CString t;
    // GetBufferSetLength fixes the length at 3 at once, so no ReleaseBuffer is needed as long as
    // exactly three characters are written.
    std::strcpy(t.GetBufferSetLength(3), "xyz");
    EXPECT_EQ(3, t.GetLength());
    EXPECT_STREQ("xyz", t);
}

TEST(CStringCompare, OrdersAndComparesLikeStrcmp) {
    const CString abc("abc");
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE("abc" == abc);
    EXPECT_TRUE(abc == CString("abc"));
    EXPECT_TRUE(abc != "abd");
    EXPECT_TRUE(abc < "abd");
    // A string that is a prefix of another sorts before it.
    EXPECT_TRUE(CString("ab") < abc);
    EXPECT_TRUE(abc > "ab");
    EXPECT_EQ(0, abc.CompareNoCase("ABC"));
    EXPECT_TRUE(CString() == "");
    // The cast picks the const char* constructor, and a null pointer gives an empty string.
    EXPECT_TRUE(CString(static_cast<const char*>(NULL)).IsEmpty());
}

// Counts and positions outside the string are cut to fit and raise no error: Left(99) gives the
// whole text, and Left(-1) and Mid(10) give an empty string.
TEST(CStringParts, LeftMidRightClampToTheString) {
    const CString s("defect");
    EXPECT_STREQ("def", s.Left(3));
    EXPECT_STREQ("defect", s.Left(99));
    EXPECT_STREQ("", s.Left(-1));
    // Positions count from 0, so Mid(2, 3) takes the characters at 2, 3 and 4.
    EXPECT_STREQ("fec", s.Mid(2, 3));
    EXPECT_STREQ("fect", s.Mid(2));
    EXPECT_STREQ("", s.Mid(10));
    EXPECT_STREQ("ect", s.Right(3));
    EXPECT_STREQ("defect", s.Right(50));
    EXPECT_EQ(2, s.Find('f'));
    EXPECT_EQ(3, s.Find("ec"));
    EXPECT_EQ(4, s.ReverseFind('c'));
    // -1 means not found, since 0 is a valid position.
    EXPECT_EQ(-1, s.Find('z'));
}

TEST(CStringConcat, PlusBuildsNewValues) {
    const CString a("map");
    EXPECT_STREQ("map-1", a + "-1");
    EXPECT_STREQ("1-map", "1-" + a);
    EXPECT_STREQ("mapmap", a + a);
    EXPECT_STREQ("map!", a + '!');
    CString b;
    // Emptying a string that is already empty must do no harm.
    b.Empty();
    EXPECT_TRUE(b.IsEmpty());
    // None of the concatenations above may have changed their operand.
    EXPECT_STREQ("map", a);
}

} // namespace
