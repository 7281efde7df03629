#include "wildcard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "test_support.h"

namespace {

TEST(HasWildcards, StarOrQuestionMarkAnywhere) {
    EXPECT_FALSE(has_wildcards(""));
    EXPECT_FALSE(has_wildcards("src/main.cpp"));
    EXPECT_FALSE(has_wildcards("[a-z].c"));
    EXPECT_TRUE(has_wildcards("*"));
    EXPECT_TRUE(has_wildcards("?"));
    EXPECT_TRUE(has_wildcards("src/*.c"));
    EXPECT_TRUE(has_wildcards("main.?pp"));
    EXPECT_TRUE(has_wildcards("*/main.c"));
}

struct MatchCase {
    std::string_view pattern;
    std::string_view name;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* out) {
    print_quoted_bytes(c.pattern, *out);
    *out << " with ";
    print_quoted_bytes(c.name, *out);
}

class WildcardMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WildcardMatchTable, MatchesByTheWildcardRules) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << ::testing::PrintToString(c);
}

INSTANTIATE_TEST_SUITE_P(Literal, WildcardMatchTable,
                         ::testing::Values(MatchCase{"main.c", "main.c", true},
                                           MatchCase{"main.c", "main.cc", false},
                                           MatchCase{"main.cc", "main.c", false},
                                           MatchCase{"main.c", "xmain.c", false},
                                           MatchCase{"main", "main.c", false}));

INSTANTIATE_TEST_SUITE_P(
    Star, WildcardMatchTable,
    ::testing::Values(MatchCase{"*", "main.c", true}, MatchCase{"*", "a.b.c", true},
                      MatchCase{"*.c", "main.c", true}, MatchCase{"*.c", "a.b.c", true},
                      MatchCase{"*.c", "main.cpp", false}, MatchCase{"*.c", "mainc", false},
                      MatchCase{"main*", "main", true}, MatchCase{"main*.c", "main.c", true},
                      MatchCase{"m*n.c", "main.c", true}, MatchCase{"m*n.c", "mn.c", true},
                      MatchCase{"m*n.c", "mai.c", false}, MatchCase{"**", "x", true},
                      MatchCase{"*x", "abc", false}));

INSTANTIATE_TEST_SUITE_P(
    QuestionMark, WildcardMatchTable,
    ::testing::Values(MatchCase{"?", "a", true}, MatchCase{"?", "ab", false},
                      MatchCase{"a?c", "abc", true}, MatchCase{"a?c", "a.c", true},
                      MatchCase{"a?c", "ac", false}, MatchCase{"main.?", "main.c", true},
                      MatchCase{"main.?", "main.cc", false}, MatchCase{"??.c", "ab.c", true},
                      MatchCase{"??.c", "a.c", false}));

// In a name that is valid UTF-8 '?' takes a whole character; in any other name one byte.
INSTANTIATE_TEST_SUITE_P(
    QuestionMarkByCharacter, WildcardMatchTable,
    ::testing::Values(
        // Two, three and four bytes: 'é', '€', U+1F600.
        MatchCase{"caf?.c", "caf\xC3\xA9.c", true}, MatchCase{"caf??.c", "caf\xC3\xA9.c", false},
        MatchCase{"??", "\xC3\xA9", false}, MatchCase{"?", "\xE2\x82\xAC", true},
        MatchCase{"???", "\xE2\x82\xAC", false}, MatchCase{"?.c", "\xF0\x9F\x98\x80.c", true},
        MatchCase{"????.c", "\xF0\x9F\x98\x80.c", false},
        MatchCase{"?x?", "\xC3\xA9x\xE2\x82\xAC", true}, MatchCase{"?.*", "\xC3\xA9", true},
        // After a star a '?' still begins where a character does, never inside one.
        MatchCase{"*?", "\xE2\x82\xAC", true}, MatchCase{"*??", "\xE2\x82\xAC", false},
        MatchCase{"*??", "a\xE2\x82\xAC", true}, MatchCase{"a*?", "a\xF0\x9F\x98\x80", true},
        MatchCase{"*?.c", "\xC3\xA9\xC3\xA9.c", true},
        // A star still runs over bytes: a stray byte of the pattern after it matches that byte.
        MatchCase{"*\xA9.c", "\xC3\xA9.c", true},
        // Not UTF-8: the Latin-1 'é', a lone lead byte, a cut sequence, a surrogate, and a valid
        // 'é' in a name that a stray byte spoils.
        MatchCase{"caf?.c", "caf\xE9.c", true}, MatchCase{"?", "\xC3", true},
        MatchCase{"??", "\xE2\x82", true}, MatchCase{"???", "\xED\xA0\x80", true},
        MatchCase{"???.c", "\xC3\xA9\xFF.c", true}, MatchCase{"??.c", "\xC3\xA9\xFF.c", false}));

INSTANTIATE_TEST_SUITE_P(
    SeveralStars, WildcardMatchTable,
    ::testing::Values(MatchCase{"*a*b*", "xaybz", true}, MatchCase{"*a*b*", "xbya", false},
                      MatchCase{"a*b*c", "abc", true}, MatchCase{"a*b*c", "aXbYc", true},
                      MatchCase{"a*b*c", "acb", false}, MatchCase{"a*b*c", "abcbc", true},
                      MatchCase{"*.*.*", "a.b.c", true}, MatchCase{"*.*.*", "a.b", false},
                      MatchCase{"*?", "a", true}, MatchCase{"?*?", "a", false},
                      MatchCase{"?*?", "ab", true}, MatchCase{"*ab*ab", "xabab", true},
                      MatchCase{"*ab*ab", "xabaab", true}, MatchCase{"*ab*ab", "xaba", false}));

// What follows the last star must match the end of the name, and what comes before it the rest:
// the two may not overlap, and a '?' before the star takes no byte of the end.
INSTANTIATE_TEST_SUITE_P(
    EndAfterLastStar, WildcardMatchTable,
    ::testing::Values(MatchCase{"*.c", ".c", true}, MatchCase{"*.c", "c", false},
                      MatchCase{"*abc", "bc", false}, MatchCase{"a*bc", "abc", true},
                      MatchCase{"ab*bc", "abc", false}, MatchCase{"ab*bc", "abbc", true},
                      MatchCase{"*.H", "a.h", true}, MatchCase{"a*.c*", "a.cpp.c", true},
                      MatchCase{"*\xA9", "\xC3\xA9", true}, MatchCase{"?*\xA9", "\xC3\xA9", false},
                      MatchCase{"b?*\xA9", "bx\xC3\xA9", true},
                      MatchCase{"b?*\xA9", "b\xC3\xA9", false}));

INSTANTIATE_TEST_SUITE_P(
    LetterCase, WildcardMatchTable,
    ::testing::Values(MatchCase{"MAIN.C", "main.c", true}, MatchCase{"main.c", "MAIN.C", true},
                      MatchCase{"*.CPP", "Main.cpp", true}, MatchCase{"M?in.c", "mAIN.C", true},
                      // Only ASCII letters fold: these pairs differ by 0x20 too.
                      MatchCase{"[", "{", false}, MatchCase{"@", "`", false},
                      MatchCase{"^", "~", false}, MatchCase{"]", "}", false},
                      MatchCase{"_", "\x7F", false}, MatchCase{"1", "\x11", false},
                      // Bytes from 0x80 up compare exactly.
                      MatchCase{"\xC4.c", "\xE4.c", false}, MatchCase{"\xE4.c", "\xC4.c", false},
                      MatchCase{"\xC3\x84.c", "\xC3\xA4.c", false},
                      MatchCase{"\xC3\xA4.c", "\xC3\xA4.c", true},
                      MatchCase{"?.c", "\xE4.c", true}));

// A pattern that ends in ".*" also matches a name with no dot.
INSTANTIATE_TEST_SUITE_P(
    EndingInDotStar, WildcardMatchTable,
    ::testing::Values(MatchCase{"*.*", "Makefile", true}, MatchCase{"*.*", "main.c", true},
                      MatchCase{"*.*", "a.b.c", true}, MatchCase{"a.*", "a", true},
                      MatchCase{"a.*", "A", true}, MatchCase{"a.*", "a.", true},
                      MatchCase{"a.*", "a.txt", true}, MatchCase{"a.*", "ab", false},
                      MatchCase{"a.*", "b", false}, MatchCase{"a.*", "ab.c", false},
                      MatchCase{"?.*", "x", true}, MatchCase{"?.*", "xy", false},
                      MatchCase{"read*.*", "README", true}));

TEST(WildcardMatch, ManyStarsOverALongNameFinish) {
    const std::string many_a(300, 'a');
    const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*b";
    EXPECT_FALSE(wildcard_match(pattern, many_a));
    EXPECT_TRUE(wildcard_match(pattern, many_a + "b"));
    EXPECT_FALSE(wildcard_match("*a*a*a*a*a*b", std::string(5000, 'a')));
    EXPECT_FALSE(wildcard_match("*?*?*?*?*?*?*?*?*b", many_a));
}

}  // namespace
