#include "line_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "line_counter_test_texts.h"
#include "line_counter_testing.h"
#include "platform_testing.h"
#include "records.h"
#include "test_support.h"

using namespace std::string_view_literals;

namespace {

const Delimiters c_style{"/*", "*/"};

// One piece, the delimiters (C comments unless a case says otherwise) and whether a comment is
// open before it; the counts it adds and whether a comment is open after it. What a case leaves
// out is 0, or off.
struct ClassifyCase {
    std::string_view piece;
    std::string_view start = "/*";
    std::string_view end = "*/";
    bool in_comment_before = false;
    std::uint64_t code = 0;
    std::uint64_t comment = 0;
    std::uint64_t blank = 0;
    std::uint64_t commented = 0;
    bool in_comment_after = false;
};

std::ostream& operator<<(std::ostream& out, const ClassifyCase& c) {
    out << "piece ";
    print_quoted_bytes(c.piece, out);
    out << " start ";
    print_quoted_bytes(c.start, out);
    out << " end ";
    print_quoted_bytes(c.end, out);
    return out << " in_comment " << c.in_comment_before;
}

class ClassifyLineTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyLineTable, SortsThePieceAndCarriesTheComment) {
    const ClassifyCase& c = GetParam();
    const Delimiters delimiters{std::string(c.start), std::string(c.end)};
    bool in_comment = c.in_comment_before;
    FileCounts counts;
    classify_line(c.piece, delimiters, in_comment, counts);
    EXPECT_EQ(counts, (FileCounts{c.code, c.comment, c.blank, c.commented, 0}));
    EXPECT_EQ(in_comment, c.in_comment_after);
}

INSTANTIATE_TEST_SUITE_P(
    CStyleComments, ClassifyLineTable,
    ::testing::Values(
        // A line that begins with the start delimiter is a comment line.
        ClassifyCase{.piece = "/* heading\n", .comment = 1, .in_comment_after = true},
        ClassifyCase{.piece = "   more text\n",
                     .in_comment_before = true,
                     .comment = 1,
                     .in_comment_after = true},
        ClassifyCase{.piece = "*/\n", .in_comment_before = true, .comment = 1},
        ClassifyCase{.piece = "/* one-line comment */\n", .comment = 1},
        ClassifyCase{.piece = "  /* indented", .comment = 1, .in_comment_after = true},
        // Leading line numbers are passed over before the start delimiter is looked for.
        ClassifyCase{.piece = "10 /* numbered", .comment = 1, .in_comment_after = true},
        // Whatever follows a closed comment on a comment line is not looked at.
        ClassifyCase{.piece = "/* a */ x--;", .comment = 1},
        // The end delimiter is looked for from the first significant character on, so it may
        // overlap the start delimiter.
        ClassifyCase{.piece = "/*/", .comment = 1},
        // A start delimiter later in a line is code that carries a comment.
        ClassifyCase{.piece = "int x; /* note */\n", .code = 1, .commented = 1},
        ClassifyCase{
            .piece = "int y; /* note\n", .code = 1, .commented = 1, .in_comment_after = true},
        ClassifyCase{
            .piece = "x = a */ b /* c", .code = 1, .commented = 1, .in_comment_after = true},
        ClassifyCase{.piece = "x = 2; /* b */ x = 3; /* c", .code = 1, .commented = 1},
        ClassifyCase{.piece = "s = \"/*\";", .code = 1, .commented = 1, .in_comment_after = true},
        // Inside an open comment.
        ClassifyCase{.piece = "still note\n",
                     .in_comment_before = true,
                     .comment = 1,
                     .in_comment_after = true},
        ClassifyCase{.piece = "end */ int z;\n", .in_comment_before = true, .comment = 1},
        ClassifyCase{.piece = "x */", .in_comment_before = true, .comment = 1},
        ClassifyCase{.piece = "*/ /* again", .in_comment_before = true, .comment = 1},
        ClassifyCase{.piece = "/* nested",
                     .in_comment_before = true,
                     .comment = 1,
                     .in_comment_after = true},
        // Plain code.
        ClassifyCase{.piece = "x = 1;\n", .code = 1},
        ClassifyCase{.piece = "x = 1; */", .code = 1}));

INSTANTIATE_TEST_SUITE_P(
    BlankPieces, ClassifyLineTable,
    ::testing::Values(
        ClassifyCase{.piece = "", .blank = 1}, ClassifyCase{.piece = "\n", .blank = 1},
        // Blank lines leave an open comment open.
        ClassifyCase{.piece = "", .in_comment_before = true, .blank = 1, .in_comment_after = true},
        ClassifyCase{
            .piece = "\n", .in_comment_before = true, .blank = 1, .in_comment_after = true},
        ClassifyCase{.piece = "   12  \t 34\n",
                     .in_comment_before = true,
                     .blank = 1,
                     .in_comment_after = true},
        ClassifyCase{.piece = "12 34", .blank = 1},
        ClassifyCase{.piece = "\t\x01\x1F\x7F\x80\xFF 7\n", .blank = 1}));

INSTANTIATE_TEST_SUITE_P(
    CommentsToEndOfLine, ClassifyLineTable,
    ::testing::Values(
        ClassifyCase{.piece = "// note", .start = "//", .end = "", .comment = 1},
        ClassifyCase{
            .piece = "a = 1; // note", .start = "//", .end = "", .code = 1, .commented = 1},
        ClassifyCase{.piece = "a = 1;", .start = "//", .end = "", .code = 1},
        ClassifyCase{.piece = "10 REM hello", .start = "REM", .end = "", .comment = 1},
        ClassifyCase{.piece = "20 PRINT X", .start = "REM", .end = "", .code = 1},
        ClassifyCase{.piece = "30", .start = "REM", .end = "", .blank = 1},
        // Matching distinguishes upper and lower case.
        ClassifyCase{.piece = "40 rem hello", .start = "REM", .end = "", .code = 1},
        // The delimiter is found as part of a longer word.
        ClassifyCase{.piece = "50 REMARK = 5", .start = "REM", .end = "", .comment = 1},
        ClassifyCase{.piece = "60 PRINT X: REM note",
                     .start = "REM",
                     .end = "",
                     .code = 1,
                     .commented = 1}));

INSTANTIATE_TEST_SUITE_P(
    SameStartAndEnd, ClassifyLineTable,
    ::testing::Values(
        // The end found at the start delimiter's own place leaves the comment open.
        ClassifyCase{
            .piece = "# a", .start = "#", .end = "#", .comment = 1, .in_comment_after = true},
        ClassifyCase{.piece = "no mark here",
                     .start = "#",
                     .end = "#",
                     .in_comment_before = true,
                     .comment = 1,
                     .in_comment_after = true},
        ClassifyCase{.piece = "x # closes",
                     .start = "#",
                     .end = "#",
                     .in_comment_before = true,
                     .comment = 1},
        // Later in a code line it opens nothing.
        ClassifyCase{.piece = "x = 1 # a", .start = "#", .end = "#", .code = 1, .commented = 1},
        // Start '/*' with end '/': the first '/' lies at the start delimiter itself.
        ClassifyCase{.piece = "/* a", .end = "/", .comment = 1, .in_comment_after = true},
        ClassifyCase{.piece = "/* a */", .end = "/", .comment = 1, .in_comment_after = true},
        ClassifyCase{.piece = "/", .end = "/", .in_comment_before = true, .comment = 1},
        ClassifyCase{.piece = "x /* a", .end = "/", .code = 1, .commented = 1}));

INSTANTIATE_TEST_SUITE_P(
    EmptyStart, ClassifyLineTable,
    ::testing::Values(ClassifyCase{.piece = "/* x */", .start = "", .code = 1},
                      ClassifyCase{.piece = "*/ x", .start = "", .code = 1},
                      ClassifyCase{.piece = "x", .start = "", .end = "", .code = 1},
                      ClassifyCase{.piece = "  \t 99\n", .start = "", .end = "", .blank = 1}));

INSTANTIATE_TEST_SUITE_P(
    DelimitersThatCannotBeginALine, ClassifyLineTable,
    ::testing::Values(
        // The search starts at the first significant character, past the digit or blank.
        ClassifyCase{.piece = "1x", .start = "1x", .end = "", .code = 1},
        ClassifyCase{.piece = "a 1x", .start = "1x", .end = "", .code = 1, .commented = 1},
        ClassifyCase{.piece = " # a", .start = " #", .end = "", .code = 1},
        ClassifyCase{.piece = "x # a", .start = " #", .end = "", .code = 1, .commented = 1},
        ClassifyCase{.piece = "\xC2\xA7 x", .start = "\xC2\xA7", .end = "", .code = 1},
        // An end delimiter beginning with a digit is looked for from the first significant
        // character on too.
        ClassifyCase{.piece = "1 x",
                     .end = "1",
                     .in_comment_before = true,
                     .comment = 1,
                     .in_comment_after = true},
        ClassifyCase{.piece = "x1", .end = "1", .in_comment_before = true, .comment = 1}));

INSTANTIATE_TEST_SUITE_P(
    TextEnds, ClassifyLineTable,
    ::testing::Values(
        // A NUL byte ends the text: nothing after it is looked at.
        ClassifyCase{.piece = "x\0/* y"sv, .code = 1},
        ClassifyCase{.piece = "\0/* y\n"sv, .blank = 1},
        ClassifyCase{.piece = "/* a\0 */"sv, .comment = 1, .in_comment_after = true},
        ClassifyCase{.piece = "x /\0*"sv, .code = 1},
        ClassifyCase{
            .piece = "\0"sv, .in_comment_before = true, .blank = 1, .in_comment_after = true},
        // The trailing line feed is removed before the delimiters are looked for.
        ClassifyCase{
            .piece = "# a\n", .start = "#", .end = "\n", .comment = 1, .in_comment_after = true},
        ClassifyCase{.piece = "x\n",
                     .start = "#",
                     .end = "\n",
                     .in_comment_before = true,
                     .comment = 1,
                     .in_comment_after = true}));

TEST(ClassifyLine, AddsToTheCountsSoFarAndLeavesTheTotal) {
    FileCounts counts{10, 20, 30, 5, 77};
    bool in_comment = false;
    classify_line("int y; /* note\n", c_style, in_comment, counts);
    classify_line("\n", c_style, in_comment, counts);
    classify_line("note */\n", c_style, in_comment, counts);
    EXPECT_EQ(counts, (FileCounts{11, 21, 31, 6, 77}));
    EXPECT_FALSE(in_comment);
}

// ---- Several pairs of delimiters ----

const CommentSyntax cpp_style = syntax_of({{"//", ""}, {"/*", "*/"}});

// One piece under several pairs (C++'s unless a case says otherwise), the comment open before it
// (0 for none, k + 1 for pair k's); the counts it adds and the comment open after it.
struct PairsCase {
    std::string_view piece;
    CommentSyntax syntax = cpp_style;
    OpenComment open_before = 0;
    std::uint64_t code = 0;
    std::uint64_t comment = 0;
    std::uint64_t blank = 0;
    std::uint64_t commented = 0;
    OpenComment open_after = 0;
};

std::ostream& operator<<(std::ostream& out, const PairsCase& c) {
    out << "piece ";
    print_quoted_bytes(c.piece, out);
    return out << " pairs " << shown_pairs(c.syntax) << " open " << int{c.open_before};
}

class ClassifyLineUnderPairs : public ::testing::TestWithParam<PairsCase> {};

TEST_P(ClassifyLineUnderPairs, TheFirstStartDecidesAndOnlyItsEndCloses) {
    const PairsCase& c = GetParam();
    OpenComment in_comment = c.open_before;
    FileCounts counts;
    classify_line(c.piece, c.syntax, in_comment, counts);
    EXPECT_EQ(counts, (FileCounts{c.code, c.comment, c.blank, c.commented, 0}));
    EXPECT_EQ(int{in_comment}, int{c.open_after});
}

const CommentSyntax lua_style = syntax_of({{"--", ""}, {"--[[", "]]"}});
const CommentSyntax haskell_style = syntax_of({{"--", ""}, {"{-", "-}"}});

INSTANTIATE_TEST_SUITE_P(
    FirstStartWins, ClassifyLineUnderPairs,
    ::testing::Values(
        PairsCase{.piece = "int a; // x\n", .code = 1, .commented = 1},
        PairsCase{.piece = "x /* y */ // z", .code = 1, .commented = 1},
        PairsCase{.piece = "/* a // b\n", .comment = 1, .open_after = 2},
        PairsCase{.piece = "// a /* b", .comment = 1},
        PairsCase{.piece = "x = 1; // a /* b", .code = 1, .commented = 1},
        PairsCase{.piece = "x = 1; /* a // b", .code = 1, .commented = 1, .open_after = 2},
        PairsCase{.piece = "/**/ // c", .comment = 1}, PairsCase{.piece = "int b;\n", .code = 1},
        // The pair given later decides when its start comes first on the line.
        PairsCase{.piece = "a // b /* c",
                  .syntax = syntax_of({{"/*", "*/"}, {"//", ""}}),
                  .code = 1,
                  .commented = 1},
        // The deciding pair's own rule: its end before its start leaves the comment open.
        PairsCase{.piece = "a */ b /* c", .code = 1, .commented = 1, .open_after = 2},
        // Line numbers are passed over before the starts are looked for.
        PairsCase{.piece = "12 /* a", .comment = 1, .open_after = 2},
        PairsCase{.piece = "10 REM x", .syntax = syntax_of({{"REM", ""}, {"'", ""}}), .comment = 1},
        PairsCase{.piece = "20 ' x", .syntax = syntax_of({{"REM", ""}, {"'", ""}}), .comment = 1},
        PairsCase{.piece = "30 PRINT 1 ' x",
                  .syntax = syntax_of({{"REM", ""}, {"'", ""}}),
                  .code = 1,
                  .commented = 1}));

INSTANTIATE_TEST_SUITE_P(
    StartsAtOnePlace, ClassifyLineUnderPairs,
    ::testing::Values(
        // The longer start decides, whichever pair was given first.
        PairsCase{.piece = "--[[ a", .syntax = lua_style, .comment = 1, .open_after = 2},
        PairsCase{.piece = "-- a", .syntax = lua_style, .comment = 1},
        PairsCase{.piece = "x = 1 --[[ a ]]", .syntax = lua_style, .code = 1, .commented = 1},
        PairsCase{.piece = "x = 1 --[[ a",
                  .syntax = lua_style,
                  .code = 1,
                  .commented = 1,
                  .open_after = 2},
        PairsCase{.piece = "--[[ a",
                  .syntax = syntax_of({{"--[[", "]]"}, {"--", ""}}),
                  .comment = 1,
                  .open_after = 1},
        // Of equal starts the pair given first decides.
        PairsCase{.piece = "# a", .syntax = syntax_of({{"#", ""}, {"#", "#"}}), .comment = 1},
        PairsCase{.piece = "# a",
                  .syntax = syntax_of({{"#", "#"}, {"#", ""}}),
                  .comment = 1,
                  .open_after = 1},
        PairsCase{.piece = "x # a",
                  .syntax = syntax_of({{"#", "#"}, {"#", ""}}),
                  .code = 1,
                  .commented = 1}));

INSTANTIATE_TEST_SUITE_P(
    InsideOnePairsComment, ClassifyLineUnderPairs,
    ::testing::Values(
        PairsCase{.piece = "a // b", .open_before = 2, .comment = 1, .open_after = 2},
        PairsCase{.piece = "b */ x // y", .open_before = 2, .comment = 1},
        PairsCase{.piece = "x -- y",
                  .syntax = haskell_style,
                  .open_before = 2,
                  .comment = 1,
                  .open_after = 2},
        PairsCase{.piece = "-}", .syntax = haskell_style, .open_before = 2, .comment = 1},
        PairsCase{.piece = "-- still",
                  .syntax = lua_style,
                  .open_before = 2,
                  .comment = 1,
                  .open_after = 2},
        PairsCase{.piece = "a ]] b", .syntax = lua_style, .open_before = 2, .comment = 1},
        // A blank line leaves the comment open, whichever pair's it is.
        PairsCase{.piece = "  12  \n", .open_before = 2, .blank = 1, .open_after = 2},
        // A start equal to another pair's end: inside, it is that end; outside, a start.
        PairsCase{.piece = "a */ b",
                  .syntax = syntax_of({{"/*", "*/"}, {"*/", "!"}}),
                  .open_before = 1,
                  .comment = 1},
        PairsCase{.piece = "a */ b",
                  .syntax = syntax_of({{"/*", "*/"}, {"*/", "!"}}),
                  .open_before = 2,
                  .comment = 1,
                  .open_after = 2},
        PairsCase{.piece = "*/ x",
                  .syntax = syntax_of({{"/*", "*/"}, {"*/", "!"}}),
                  .comment = 1,
                  .open_after = 2},
        PairsCase{.piece = "a ! b",
                  .syntax = syntax_of({{"/*", "*/"}, {"*/", "!"}}),
                  .open_before = 2,
                  .comment = 1}));

INSTANTIATE_TEST_SUITE_P(
    EmptyAndOneByteDelimiters, ClassifyLineUnderPairs,
    ::testing::Values(
        // An empty end among several pairs: that pair's comments end with their line.
        PairsCase{.piece = "a // b */", .code = 1, .commented = 1},
        PairsCase{.piece = "# */",
                  .syntax = syntax_of({{"/*", "*/"}, {"#", ""}}),
                  .open_before = 1,
                  .comment = 1},
        // Pairs of one byte.
        PairsCase{.piece = "x { y",
                  .syntax = syntax_of({{"#", ""}, {"{", "}"}, {";", ""}}),
                  .code = 1,
                  .commented = 1,
                  .open_after = 2},
        PairsCase{.piece = "; a { b",
                  .syntax = syntax_of({{"#", ""}, {"{", "}"}, {";", ""}}),
                  .comment = 1},
        PairsCase{.piece = "a ; b { c",
                  .syntax = syntax_of({{"#", ""}, {"{", "}"}, {";", ""}}),
                  .code = 1,
                  .commented = 1},
        PairsCase{.piece = "x } {",
                  .syntax = syntax_of({{"#", ""}, {"{", "}"}, {";", ""}}),
                  .code = 1,
                  .commented = 1,
                  .open_after = 2},
        PairsCase{.piece = "} a",
                  .syntax = syntax_of({{"#", ""}, {"{", "}"}, {";", ""}}),
                  .open_before = 2,
                  .comment = 1},
        // A pair whose start is empty never opens a comment; with no start at all, every
        // line that is not blank is code.
        PairsCase{.piece = "a */ b", .syntax = syntax_of({{"", "*/"}, {"//", ""}}), .code = 1},
        PairsCase{.piece = "// b", .syntax = syntax_of({{"", "*/"}, {"//", ""}}), .comment = 1},
        PairsCase{.piece = "/* a", .syntax = syntax_of({{"", ""}, {"", "x"}}), .code = 1},
        PairsCase{.piece = " 7\n", .syntax = syntax_of({{"", ""}, {"", "x"}}), .blank = 1}));

// Printable ASCII but for the digits and the blank, written out.
constexpr std::string_view significant_bytes =
    "!\"#$%&'()*+,-./"
    ":;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

TEST(FirstSignificant, EveryByteClass) {
    for (unsigned byte = 0x01; byte <= 0xFF; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        const std::optional<std::size_t> found = first_significant(text);
        if (significant_bytes.find(static_cast<char>(byte)) != std::string_view::npos) {
            EXPECT_EQ(found, std::optional<std::size_t>(0)) << "byte " << byte;
        } else {
            EXPECT_EQ(found, std::nullopt) << "byte " << byte;
        }
    }
}

TEST(FirstSignificant, SkipsDigitsBlanksControlsAndHighBytes) {
    EXPECT_EQ(first_significant(""), std::nullopt);
    EXPECT_EQ(first_significant(" \t0123456789\x7F\x80\xFF\x01\x1F"), std::nullopt);
    EXPECT_EQ(first_significant("  12\tx = 1"), std::optional<std::size_t>(5));
    EXPECT_EQ(first_significant("\x80\xFF\x7F!"), std::optional<std::size_t>(3));
    EXPECT_EQ(first_significant("9/"), std::optional<std::size_t>(1));
    EXPECT_EQ(first_significant("9:"), std::optional<std::size_t>(1));
    EXPECT_EQ(first_significant("a~"), std::optional<std::size_t>(0));
}

TEST(FirstSignificant, NulEndsTheText) {
    EXPECT_EQ(first_significant("  \0x"sv), std::nullopt);
    EXPECT_EQ(first_significant("\0x"sv), std::nullopt);
    EXPECT_EQ(first_significant(" y\0x"sv), std::optional<std::size_t>(1));
}

FileCounts expected_counts(std::uint64_t code, std::uint64_t comment, std::uint64_t blank,
                           std::uint64_t commented) {
    return FileCounts{code, comment, blank, commented, code + comment + blank};
}

FileCounts count_in_blocks(std::string_view bytes, std::size_t block_size,
                           const Delimiters& delimiters) {
    CountState state{};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += block_size) {
        const std::size_t size = std::min(block_size, bytes.size() - at);
        count_block(state, data + at, size, delimiters);
        // An empty block changes nothing.
        count_block(state, data + at + size, 0, delimiters);
    }
    return finish_count(state, delimiters);
}

struct TextCase {
    const char* name;
    std::string bytes;
    Delimiters delimiters;
    FileCounts expected;
};

std::string repeated(std::size_t count, char ch) {
    return std::string(count, ch);
}

std::vector<TextCase> text_cases() {
    return {
        {"empty input", "", c_style, expected_counts(0, 0, 0, 0)},
        {"cr lf line ends", "a\r\nb\r\n", c_style, expected_counts(2, 0, 0, 0)},
        {"cr inside a delimiter is dropped", "/\r* x\r\n", c_style, expected_counts(0, 1, 0, 0)},
        {"lone cr does not end a line", "a\rb\n", c_style, expected_counts(1, 0, 0, 0)},
        {"only carriage returns", "\r\r\r\n", c_style, expected_counts(0, 0, 1, 0)},
        {"317 characters and cr lf", repeated(317, 'x') + "\r\n", c_style,
         expected_counts(1, 0, 0, 0)},
        {"cr among 317 characters", repeated(316, 'x') + "\r\r\r\ry\r\n", c_style,
         expected_counts(1, 0, 0, 0)},
        {"317 characters", repeated(317, 'x') + "\n", c_style, expected_counts(1, 0, 0, 0)},
        {"318 characters", repeated(318, 'x') + "\n", c_style, expected_counts(1, 0, 1, 0)},
        {"318 characters at the end", repeated(318, 'x'), c_style, expected_counts(1, 0, 0, 0)},
        {"400 characters", repeated(400, 'x') + "\n", c_style, expected_counts(2, 0, 0, 0)},
        {"636 characters", repeated(636, 'x') + "\n", c_style, expected_counts(2, 0, 1, 0)},
        {"last line without line feed", "a\nb", c_style, expected_counts(2, 0, 0, 0)},
        {"ctrl-z ends the text",
         "a\nb\x1A"
         "c\nd\n",
         c_style, expected_counts(2, 0, 0, 0)},
        {"ctrl-z first",
         "\x1A"
         "a\n",
         c_style, expected_counts(0, 0, 0, 0)},
        {"ctrl-z after a line feed", "a\n\x1A", c_style, expected_counts(1, 0, 0, 0)},
        {"ctrl-z before the line feed", "x\x1A\n", c_style, expected_counts(1, 0, 0, 0)},
        {"ctrl-z after a carriage return", "a\r\x1A", c_style, expected_counts(1, 0, 0, 0)},
        {"comment across lines", "/* a\n\nb */\nx\n", c_style, expected_counts(1, 2, 1, 0)},
        {"comment open across pieces", "/*" + repeated(400, 'a') + "\nx\n", c_style,
         expected_counts(0, 3, 0, 0)},
        {"comment closed in a later piece", "/*" + repeated(400, 'a') + "*/\nx\n", c_style,
         expected_counts(1, 2, 0, 0)},
        {"start delimiter cut by the piece end", repeated(317, 'q') + "/* c */\ny\n", c_style,
         expected_counts(3, 0, 0, 0)},
        {"nul ends the text of its piece", std::string("x\0/* y\nz\n", 9), c_style,
         expected_counts(2, 0, 0, 0)},
        {"nul bytes count toward the piece length", "x" + repeated(316, '\0') + "ab\n", c_style,
         expected_counts(2, 0, 0, 0)},
        {"empty start delimiter", "/* a */\n\n  \n12\nx\n", Delimiters{"", ""},
         expected_counts(2, 0, 3, 0)},
        {"comments to the end of the line", "// a\nb; // c\nd\n", Delimiters{"//", ""},
         expected_counts(2, 1, 0, 1)},
    };
}

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// Each text is counted piece by piece, in one block, and in blocks of every size up to a chunk's.
enum class CountingWay { by_pieces, in_one_block, in_blocks_of_every_size };

const char* way_name(CountingWay way) {
    switch (way) {
        case CountingWay::by_pieces:
            return "ByPieces";
        case CountingWay::in_one_block:
            return "InOneBlock";
        case CountingWay::in_blocks_of_every_size:
            return "InBlocksOfEverySize";
    }
    return "";
}

void PrintTo(CountingWay way, std::ostream* out) {
    *out << way_name(way);
}

using CountTextCase = std::tuple<CountingWay, TextCase>;

class CountTextTable : public ::testing::TestWithParam<CountTextCase> {};

TEST_P(CountTextTable, GivesTheCountsOfTheRules) {
    const auto& [way, c] = GetParam();
    switch (way) {
        case CountingWay::by_pieces: {
            bool in_comment = false;
            EXPECT_EQ(count_text_by_pieces(c.bytes, c.delimiters, in_comment), c.expected);
            break;
        }
        case CountingWay::in_one_block:
            EXPECT_EQ(count_in_blocks(c.bytes, c.bytes.size() + 1, c.delimiters), c.expected);
            break;
        case CountingWay::in_blocks_of_every_size:
            for (std::size_t block_size = 1; block_size <= 64; ++block_size) {
                SCOPED_TRACE("blocks of " + std::to_string(block_size));
                EXPECT_EQ(count_in_blocks(c.bytes, block_size, c.delimiters), c.expected);
            }
            break;
    }
}

// The way, then the case's name with every character but letters and digits made '_'.
std::string count_text_test_name(const ::testing::TestParamInfo<CountTextCase>& info) {
    std::string name = way_name(std::get<0>(info.param));
    name += '_';
    for (const char character : std::string_view(std::get<1>(info.param).name)) {
        const bool letter_or_digit = (character >= 'a' && character <= 'z') ||
                                     (character >= 'A' && character <= 'Z') ||
                                     (character >= '0' && character <= '9');
        name += letter_or_digit ? character : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryWay, CountTextTable,
                         ::testing::Combine(::testing::Values(CountingWay::by_pieces,
                                                              CountingWay::in_one_block,
                                                              CountingWay::in_blocks_of_every_size),
                                            ::testing::ValuesIn(text_cases())),
                         count_text_test_name);

// Every reading rule at once: comments over several lines, long lines cut into pieces, CR LF
// line ends, NUL bytes and a Ctrl-Z with text after it.
std::string mixed_text() {
    std::string text;
    text += "/* heading\r\n   more text\r\n*/\r\n";                   // comment 3
    text += "int x; /* note */\r\n";                                  // code 1, commented 1
    text += "int y; /* note\r\n\r\nstill note\r\nend */ int z;\r\n";  // code 1, commented 1,
                                                                      // blank 1, comment 2
    text += repeated(317, 'x') + "\r\n";                              // code 1
    text += repeated(316, 'x') + "\r\r\r\ry\r\n";                     // code 1
    text += repeated(318, 'y') + "\r\n";                              // code 1, blank 1
    text += repeated(400, 'z') + "\r\n";                              // code 2
    text += "/*" + repeated(400, 'a') + "*/\r\n";                     // comment 2
    text += repeated(317, 'q') + "/* c */\r\n";                       // code 2
    text += std::string("x\0/* y\r\n", 8);                            // code 1
    text += "x" + repeated(316, '\0') + "ab\r\n";                     // code 2
    text += "a\rb\r\r\n";                                             // code 1
    text += "10 20 30\n";                                             // blank 1
    text +=
        "last\x1A"
        "ignored /* \r\n more\n";  // code 1
    return text;
}

TEST(CountText, MixedTextGivesTheSameCountsInBlocksOfEverySize) {
    const std::string text = mixed_text();
    const FileCounts expected = expected_counts(14, 7, 3, 2);
    bool in_comment = false;
    EXPECT_EQ(count_text_by_pieces(text, c_style, in_comment), expected);
    for (std::size_t block_size = 1; block_size <= 400; ++block_size) {
        SCOPED_TRACE("blocks of " + std::to_string(block_size));
        EXPECT_EQ(count_in_blocks(text, block_size, c_style), expected);
    }
}

TEST(CountText, CommentStaysOpenBetweenBlocks) {
    CountState state{};
    const std::string first = "/* open\r\nstill";
    const std::string second = " open\r\n";
    count_block(state, reinterpret_cast<const unsigned char*>(first.data()), first.size(), c_style);
    EXPECT_TRUE(state.in_comment);
    count_block(state, reinterpret_cast<const unsigned char*>(second.data()), second.size(),
                c_style);
    EXPECT_EQ(finish_count(state, c_style), expected_counts(0, 2, 0, 0));
}

class CountFile : public ::testing::Test {
  protected:
    std::string write_file(const std::string& name, const std::string& bytes) {
        const std::string path = ::testing::TempDir() + "quesk_count_file_" + name;
        write_scratch_file(path, bytes);
        written_.push_back(path);
        return path;
    }

    void TearDown() override {
        for (const std::string& path : written_) {
            std::remove(path.c_str());
        }
    }

    std::optional<FileCounts> count(const std::string& path, const Delimiters& delimiters) {
        const CountedFile counted = count_file(path, delimiters, *block_);
        EXPECT_NE(counted.status, CountStatus::cannot_read) << path;
        if (counted.status != CountStatus::counted) {
            return std::nullopt;
        }
        return counted.counts;
    }

    std::unique_ptr<ReadBlock> block_ = std::make_unique<ReadBlock>();

  private:
    std::vector<std::string> written_;
};

TEST_F(CountFile, CountsASmallFile) {
    const std::string path = write_file("small.c",
                                        "/* c */\r\nint x; // y\r\n\r\n  42\r\nlast\x1A"
                                        "junk\r\n");
    const std::optional<FileCounts> counts = count(path, Delimiters{"//", ""});
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(*counts, expected_counts(3, 0, 2, 1));
}

TEST_F(CountFile, EmptyFileGivesZeroCounts) {
    const std::optional<FileCounts> counts = count(write_file("empty.c", ""), c_style);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(*counts, expected_counts(0, 0, 0, 0));
}

TEST_F(CountFile, LargeFileReadInManyBlocks) {
    // Each unit: code and commented, a comment over three lines with a blank line inside, and a
    // 400-character line that counts as two.
    const std::string unit = "int a; /* b */\r\n/* c\r\n\r\nd */\r\n" + repeated(400, 'e') + "\r\n";
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += unit;
    }
    const std::optional<FileCounts> counts = count(write_file("large.c", text), c_style);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(*counts, expected_counts(15000, 10000, 5000, 5000));
}

// A file larger than a mapping of it counts as the same text does: the windows it is read in
// cut its lines, its comments and its CR LF line ends where they fall. Each unit is 432 bytes,
// which no window's size is a multiple of.
TEST_F(CountFile, FileLargerThanAMappingOfIt) {
    const std::string unit = "int a; /* b */\r\n/* c\r\n\r\nd */\r\n" + repeated(400, 'e') + "\r\n";
    constexpr int units = 22000;
    std::string text;
    text.reserve(unit.size() * units);
    for (int i = 0; i < units; ++i) {
        text += unit;
    }
    ASSERT_GT(text.size(), std::size_t{8} << 20);
    const std::string path = write_file("mapped.c", text);
    // Windows in one piece are all mapped; after windows in many pieces the next are read: one
    // after the first, two after the third.
    static std::size_t windows_mapped = 0;
    set_before_mapping_for_testing([] { ++windows_mapped; });
    for (const bool in_one_piece : {true, false}) {
        take_windows_as_in_one_piece_for_testing(in_one_piece);
        windows_mapped = 0;
        const std::optional<FileCounts> counts = count(path, c_style);
        ASSERT_TRUE(counts.has_value());
        EXPECT_EQ(*counts, expected_counts(3 * units, 2 * units, units, units));
        EXPECT_EQ(windows_mapped, in_one_piece ? 5u : 2u);
    }
    take_windows_as_in_one_piece_for_testing(std::nullopt);
    set_before_mapping_for_testing(nullptr);
}

// A large file cut short after it was opened, just before it is mapped, is read again instead:
// it counts as what is left of it, as a file cut short while it is read does. So does a file
// cut within the last page that its last window maps, which no read of the mapping finds cut
// off: the bytes past the new end read as NULs there, and would count as a blank line.
TEST_F(CountFile, LargeFileCutShortBeforeItIsMappedIsReadAgain) {
    const std::string unit = "x; /* y */\n\n";
    std::string text;
    while (text.size() < 3 * smallest_mapped_file) {
        text += unit;
    }
    static std::string cut_path;
    static std::size_t cut_to = 0;
    const std::size_t units_in_last_page = (text.size() - 100) / unit.size();
    take_windows_as_in_one_piece_for_testing(true);
    for (const std::size_t units_left : {std::size_t{1000}, units_in_last_page}) {
        cut_path = write_file("cut_short_" + std::to_string(units_left) + ".c", text);
        cut_to = units_left * unit.size();
        set_before_mapping_for_testing([] { std::filesystem::resize_file(cut_path, cut_to); });
        const CountedFile counted = count_file(cut_path, c_style, *block_);
        set_before_mapping_for_testing(nullptr);
        EXPECT_EQ(counted, (CountedFile{CountStatus::counted,
                                        expected_counts(units_left, 0, units_left, units_left)}))
            << "cut to " << cut_to << " of " << text.size();
    }
    take_windows_as_in_one_piece_for_testing(std::nullopt);
}

// A read that fails part way leaves the file without counts; a file that ends before the failure,
// or whose text a Ctrl-Z ends before it, is counted.
TEST_F(CountFile, ReadThatFailsPartWay) {
    const std::string line = "x; /* y */\n";
    std::string text;
    while (text.size() < 3 * sizeof(ReadBlock::bytes)) {
        text += line;
    }
    const std::string failing = write_file("failing.c", text);
    const std::string short_one = write_file("short.c", "x;\n\n");
    const std::string ended = write_file("ended.c", "x;\n\x1A" + text);
    fail_reads_from_for_testing(sizeof(ReadBlock::bytes) + 1000);
    const CountedFile counted_failing = count_file(failing, c_style, *block_);
    const CountedFile counted_short = count_file(short_one, c_style, *block_);
    const CountedFile counted_ended = count_file(ended, c_style, *block_);
    fail_reads_from_for_testing(no_failing_reads);
    EXPECT_EQ(counted_failing, (CountedFile{CountStatus::cannot_read, {}}));
    EXPECT_EQ(counted_short, (CountedFile{CountStatus::counted, expected_counts(1, 0, 1, 0)}));
    EXPECT_EQ(counted_ended, (CountedFile{CountStatus::counted, expected_counts(1, 0, 0, 0)}));
}

// What is appended to a file after it was opened is not counted: the file ends at the size it had.
TEST_F(CountFile, CountsUpToTheSizeAtOpen) {
    std::string text;
    while (text.size() < 3 * sizeof(ReadBlock::bytes)) {
        text += "x;\n";
    }
    const std::string path = write_file("growing.c", text);
    std::optional<FileHandle> file = open_file(path).file;
    ASSERT_TRUE(file.has_value());
    std::ofstream(path, std::ios::binary | std::ios::app) << "/* appended */\n\n";
    const std::optional<FileCounts> counts = count_open_file(*file, c_style, *block_);
    close_file(*file);
    EXPECT_EQ(counts, expected_counts(text.size() / 3, 0, 0, 0));
}

TEST_F(CountFile, PathThatDoesNotExistGivesNone) {
    const std::string path = ::testing::TempDir() + "quesk_no_such_directory/no_such_file.c";
    EXPECT_FALSE(count(path, c_style).has_value());
}

}  // namespace
