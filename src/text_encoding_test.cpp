#include "text_encoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "test_support.h"

namespace {

using namespace std::string_view_literals;

struct Utf8Case {
    std::string_view bytes;
    bool well_formed;
};

void PrintTo(const Utf8Case& c, std::ostream* out) {
    print_quoted_bytes(c.bytes, *out);
}

class IsUtf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IsUtf8Table, TellsWellFormedText) {
    EXPECT_EQ(is_utf8(GetParam().bytes), GetParam().well_formed);
}

INSTANTIATE_TEST_SUITE_P(
    WellFormed, IsUtf8Table,
    ::testing::Values(Utf8Case{"", true}, Utf8Case{"SRC/MAIN.CPP", true},
                      Utf8Case{"CAF\xC3\xA9.C", true},
                      Utf8Case{"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true},
                      Utf8Case{"\xE3\x82\xBD.C", true}, Utf8Case{"\xF0\x9F\x98\x80.C", true},
                      // The smallest and largest of each length, and the values beside the
                      // surrogates.
                      Utf8Case{"\xC2\x80\xDF\xBF", true},
                      Utf8Case{"\xE0\xA0\x80\xEF\xBF\xBF", true},
                      Utf8Case{"\xED\x9F\xBF\xEE\x80\x80", true},
                      Utf8Case{"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
                      Utf8Case{std::string_view("A\0B", 3), true}));

INSTANTIATE_TEST_SUITE_P(
    IllFormed, IsUtf8Table,
    ::testing::Values(
        // Latin-1, a stray continuation byte, a sequence cut short at the end or in the middle.
        Utf8Case{"CAF\xE9.C", false}, Utf8Case{"A\x80", false}, Utf8Case{"CAF\xC3", false},
        Utf8Case{"\xE3\x82.C", false}, Utf8Case{"\xF0\x9F\x98", false},
        // Overlong forms of '/' and of U+07FF and U+FFFF.
        Utf8Case{"\xC0\xAF", false}, Utf8Case{"\xC1\xBF", false}, Utf8Case{"\xE0\x9F\xBF", false},
        Utf8Case{"\xF0\x8F\xBF\xBF", false},
        // A surrogate, which the UTF-16 of Windows names may hold, is no character.
        Utf8Case{"\xED\xA0\x80", false}, Utf8Case{"\xED\xBF\xBF", false},
        // Above U+10FFFF, and bytes that never occur.
        Utf8Case{"\xF4\x90\x80\x80", false}, Utf8Case{"\xF5\x80\x80\x80", false},
        Utf8Case{"\xFF", false}));

struct FinishedCase {
    std::string_view bytes;
    std::size_t finished;
};

void PrintTo(const FinishedCase& c, std::ostream* out) {
    print_quoted_bytes(c.bytes, *out);
}

class FinishedSequencesTable : public ::testing::TestWithParam<FinishedCase> {};

TEST_P(FinishedSequencesTable, HoldsBackOnlyACharacterStillToCome) {
    EXPECT_EQ(length_of_finished_sequences(GetParam().bytes), GetParam().finished);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FinishedSequencesTable,
    ::testing::Values(FinishedCase{"", 0}, FinishedCase{"A.C\n", 4}, FinishedCase{"AB\xC3", 2},
                      FinishedCase{"AB\xC3\xA9", 4}, FinishedCase{"\xE3\x82", 0},
                      FinishedCase{"X\xE3", 1}, FinishedCase{"\xF0\x9F\x98", 0},
                      FinishedCase{"\xF0\x9F\x98\x80", 4},
                      // A continuation byte with no lead before it is no character to wait for.
                      FinishedCase{"A\x80", 2}, FinishedCase{"\x80\x80\x80", 3}));

std::u16string utf16_of(std::string_view text) {
    std::u16string out;
    append_utf16(text, out);
    return out;
}

std::string utf8_of(std::u16string_view text) {
    std::string out;
    append_utf8(text, out);
    return out;
}

struct ConversionCase {
    std::string_view utf8;
    std::u16string_view utf16;
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
    print_quoted_bytes(c.utf8, *out);
}

class BothWaysTable : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(BothWaysTable, ConvertsAndComesBackUnchanged) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(utf16_of(c.utf8), c.utf16);
    EXPECT_EQ(utf8_of(c.utf16), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, BothWaysTable,
    ::testing::Values(ConversionCase{"", u""}, ConversionCase{"SUB\\A.C", u"SUB\\A.C"},
                      ConversionCase{"caf\xC3\xA9.c", u"caf\u00E9.c"},
                      ConversionCase{"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.c",
                                     u"\u043F\u0440\u0438\u0432\u0435\u0442.c"},
                      ConversionCase{"\xE6\xBC\xA2\xE5\xAD\x97.c", u"\u6F22\u5B57.c"},
                      ConversionCase{"\xEF\xBF\xBF", u"\uFFFF"},
                      ConversionCase{"\xF0\x9F\x98\x80.c", u"\U0001F600.c"},
                      ConversionCase{"\xF4\x8F\xBF\xBF", u"\U0010FFFF"}));

// A Windows name need not be valid UTF-16: every lone surrogate keeps its own three bytes.
INSTANTIATE_TEST_SUITE_P(
    LoneSurrogates, BothWaysTable,
    ::testing::Values(ConversionCase{"a\xED\xA0\x80.c", u"a\xD800.c"},
                      ConversionCase{"a\xED\xB0\x80", u"a\xDC00"},
                      ConversionCase{"\xED\xAF\xBF", u"\xDBFF"},
                      // A low surrogate before a high one is two lone ones, not a pair.
                      ConversionCase{"\xED\xB0\x80\xED\xA0\x80", u"\xDC00\xD800"},
                      ConversionCase{"\xED\xA0\x80\xF0\x9F\x98\x80", u"\xD800\U0001F600"}));

struct ReplacementCase {
    std::string_view bytes;
    std::u16string_view utf16;
};

void PrintTo(const ReplacementCase& c, std::ostream* out) {
    print_quoted_bytes(c.bytes, *out);
}

class ReplacementTable : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(ReplacementTable, ReplacesEachByteThatBeginsNoSequence) {
    EXPECT_EQ(utf16_of(GetParam().bytes), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(IllFormed, ReplacementTable,
                         ::testing::Values(ReplacementCase{"caf\xE9.c", u"caf\uFFFD.c"},
                                           ReplacementCase{"\xC0\xAF", u"\uFFFD\uFFFD"},
                                           ReplacementCase{"\xE3\x82x", u"\uFFFD\uFFFDx"},
                                           ReplacementCase{"\xF4\x90\x80\x80",
                                                           u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                                           ReplacementCase{"\xC3", u"\uFFFD"}));

// The same rule, for text given as a whole.
TEST(IsUtf8, AcceptsWellFormedSequencesOnly) {
    for (const std::string_view valid :
         {""sv, "plain.c"sv, "caf\xC3\xA9"sv, "\xE2\x82\xAC"sv, "\xF0\x9F\x98\x80"sv,
          "\xEF\xBF\xBF"sv, "\xF4\x8F\xBF\xBF"sv, "\xED\x9F\xBF"sv, "nul\0inside"sv}) {
        EXPECT_TRUE(is_utf8(valid)) << valid;
    }
    for (const std::string_view invalid : {
             "caf\xE9.c"sv,         // Latin-1
             "\x80"sv,              // a continuation byte alone
             "\xC0\xAF"sv,          // overlong '/'
             "\xC1\xBF"sv,          // overlong
             "\xE0\x80\xAF"sv,      // overlong
             "\xF0\x80\x80\xAF"sv,  // overlong
             "\xED\xA0\x80"sv,      // a surrogate
             "\xF4\x90\x80\x80"sv,  // past U+10FFFF
             "\xF5\x80\x80\x80"sv,  // no such lead byte
             "\xC3"sv,              // cut short at the end
             "\xE2\x82"sv,          // cut short at the end
             "\xE2\x82z"sv,         // cut short by an ASCII byte
             "\xFF"sv,
         }) {
        EXPECT_FALSE(is_utf8(invalid)) << invalid;
    }
}

}  // namespace
