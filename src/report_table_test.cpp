/*
 * Checks the table's arithmetic and layout in two stages. Lists of cases feed the parameterized
 * tests: counts go straight to percent_of, while labels with their counts go through row_of, which
 * runs format_row on a fixed buffer and hands back the bytes for an exact comparison. The row
 * cases vary one concern at a time: widths, numbers too wide for their field, labels cut and
 * padded by character or by byte, and control characters. Two closing tests tie a row's columns to
 * the bars of the separator line and pin how a row ends.
 */
#include "report_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "records.h"
#include "test_support.h"

namespace {

// The cases near this value rule out a plain 64-bit count * 100. For max_count of max_count the
// product wraps to max_count - 99, and dividing that by the total gives 0 where 100 is expected.
constexpr std::uint64_t max_count = std::numeric_limits<std::uint64_t>::max();

// A total of 0 is a valid case and expects 0 whatever the count, so percent_of has to settle it
// before dividing.
struct PercentCase {
    std::uint64_t count;
    std::uint64_t total;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PercentCase. Without it a failing case would be named by the raw bytes of the struct.
void PrintTo(const PercentCase& c, std::ostream* out) {
    *out << c.count << " of " << c.total;
}

// Holds no state: it only ties the case lists to the test body. Several lists can feed it as long
// as each has its own prefix, which becomes part of the test names.
class PercentOfTable : public ::testing::TestWithParam<PercentCase> {};

// Cutting, not rounding: 2 of 3 is 66.67 and gives 66, and 99,999,999 of 100,000,000 gives 99, so
// a share just short of the whole is not shown as 100.
TEST_P(PercentOfTable, IsTheShareCutTowardZero) {
    const PercentCase& c = GetParam();
    EXPECT_EQ(percent_of(c.count, c.total), c.expected) << c.count << " of " << c.total;
}

// Covers the zero total with and without a count, and 1 of 101, which is 0.99 percent and so is
// cut to 0.
INSTANTIATE_TEST_SUITE_P(SmallCounts, PercentOfTable,
                         ::testing::Values(PercentCase{0, 0, 0}, PercentCase{7, 0, 0},
                                           PercentCase{0, 3, 0}, PercentCase{2, 3, 66},
                                           PercentCase{1, 3, 33}, PercentCase{3, 3, 100},
                                           PercentCase{1, 7, 14}, PercentCase{1, 101, 0}));

// count x 100 no longer fits in 32 bits once the count passes 42,949,672.
INSTANTIATE_TEST_SUITE_P(
    CountsBeyond32Bits, PercentOfTable,
    ::testing::Values(PercentCase{42'949'672, 42'949'672, 100},
                      PercentCase{42'949'673, 42'949'673, 100},
                      PercentCase{50'000'000, 100'000'000, 50},
                      PercentCase{99'999'999, 100'000'000, 99}, PercentCase{1, 100'000'000, 0},
                      PercentCase{1'000'000'000'000, 3'000'000'000'000, 33},
                      PercentCase{100'000'000'000'000'000, 100'000'000'000'000'000, 100}));

// count x 100 does not even fit in 64 bits here; the share is still well defined.
INSTANTIATE_TEST_SUITE_P(CountsNearTheLargest, PercentOfTable,
                         ::testing::Values(PercentCase{max_count, max_count, 100},
                                           PercentCase{max_count - 1, max_count, 99},
                                           PercentCase{max_count / 2, max_count, 49},
                                           PercentCase{max_count / 3, max_count, 33}));

TEST(PercentagesOf, EveryShareIsOfTheRowTotal) {
    // The initializers are code, comment, blank, commented and total. Each share is cut on its
    // own, so 66 and 33 add up to 99: a row's percentages need not reach 100.
    const Percentages code_and_blank = percentages_of(FileCounts{2, 0, 1, 0, 3});
    EXPECT_EQ(code_and_blank.code, 66);
    EXPECT_EQ(code_and_blank.comment, 0);
    EXPECT_EQ(code_and_blank.blank, 33);
    EXPECT_EQ(code_and_blank.commented, 0);

    // Commented code is a share of all lines, not of the code lines.
    const Percentages with_commented = percentages_of(FileCounts{4, 0, 4, 2, 8});
    EXPECT_EQ(with_commented.code, 50);
    EXPECT_EQ(with_commented.blank, 50);
    EXPECT_EQ(with_commented.commented, 25);

    // An empty file has a total of 0, and each share must come out as 0 instead of dividing by it.
    const Percentages empty = percentages_of(FileCounts{});
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.comment, 0);
    EXPECT_EQ(empty.blank, 0);
    EXPECT_EQ(empty.commented, 0);
}

// format_row is given a pointer and no size, so max_row_length has to cover the longest row it can
// write. The string is built from the returned length, not up to a NUL, so a stray NUL in the row
// would show in the comparison. EXPECT_LE is used because the ASSERT macros work only in functions
// that return void.
std::string row_of(std::string_view label, const FileCounts& counts) {
    std::array<char, max_row_length> row{};
    const std::size_t length = format_row(label, counts, row.data());
    EXPECT_LE(length, row.size());
    return std::string(row.data(), length);
}

// The label is a std::string because some cases hold a NUL or bytes that are not UTF-8. The
// expected text is the whole row with its line feed.
struct RowCase {
    std::string label;
    FileCounts counts;
    std::string expected;
};

void PrintTo(const RowCase& c, std::ostream* out) {
    // Labels here can hold control characters and broken UTF-8, so they are not streamed as they
    // are.
    print_quoted_bytes(c.label, *out);
    *out << " with " << c.counts.code << ' ' << c.counts.comment << ' ' << c.counts.blank << ' '
         << c.counts.commented << ' ' << c.counts.total;
}

class FormatRowTable : public ::testing::TestWithParam<RowCase> {};

TEST_P(FormatRowTable, GivesTheExactRow) {
    const RowCase& c = GetParam();
    EXPECT_EQ(row_of(c.label, c.counts), c.expected);
}

// A row is the label right-aligned in 26 columns, four pairs of a count (a space and 5 columns)
// and a share (a space and 3 columns), then the total: 26 + 4 * 10 + 6 = 72 characters and a line
// feed. "A.C" therefore needs 23 spaces before it. In the full row, 12345 of 70368 is 17.5 percent
// and shows as 17.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatRowTable,
    ::testing::Values(
        RowCase{"A.C", FileCounts{2, 0, 1, 0, 3},
                std::string(23, ' ') + "A.C" + "     2  66     0   0     1  33     0   0     3\n"},
        RowCase{
            "Totals:", FileCounts{3, 0, 3, 0, 6},
            std::string(19, ' ') + "Totals:" + "     3  50     0   0     3  50     0   0     6\n"},
        RowCase{
            "EMPTY.C", FileCounts{},
            std::string(19, ' ') + "EMPTY.C" + "     0   0     0   0     0   0     0   0     0\n"},
        RowCase{
            "ALL.C", FileCounts{5, 0, 0, 0, 5},
            std::string(21, ' ') + "ALL.C" + "     5 100     0   0     0   0     0   0     5\n"},
        RowCase{"", FileCounts{1, 1, 1, 1, 3},
                std::string(26, ' ') + "     1  33     1  33     1  33     1  33     3\n"},
        // Every field full.
        RowCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", FileCounts{12345, 23456, 34567, 1234, 70368},
                "ABCDEFGHIJKLMNOPQRSTUVWXYZ 12345  17 23456  33 34567  49  1234   1 70368\n"},
        // A longer label shows its last 26 characters.
        RowCase{"XABCDEFGHIJKLMNOPQRSTUVWXYZ", FileCounts{1, 0, 0, 0, 1},
                "ABCDEFGHIJKLMNOPQRSTUVWXYZ     1 100     0   0     0   0     0   0     1\n"},
        RowCase{"/HOME/USER/PROJECT/SRC/LINE_COUNTER.CPP", FileCounts{1, 0, 0, 0, 1},
                "OJECT/SRC/LINE_COUNTER.CPP"
                "     1 100     0   0     0   0     0   0     1\n"}));

// Field widths are minimums: a number too wide keeps all its digits and its leading space, and
// what follows moves right. 123456 takes one column more than its field, so that row grows by one
// at the code count and by one at the total. MAX.C pairs the longest count, 20 digits, with a
// total of 0, whose share is still 0.
INSTANTIATE_TEST_SUITE_P(
    WideNumbersPushTheRestRight, FormatRowTable,
    ::testing::Values(
        RowCase{
            "BIG.C", FileCounts{123456, 0, 0, 0, 123456},
            std::string(21, ' ') + "BIG.C" + " 123456 100     0   0     0   0     0   0 123456\n"},
        RowCase{"W.C",
                FileCounts{12'345'678'901'234'567, 0, 87'654'321'098'765'433, 0,
                           100'000'000'000'000'000},
                std::string(23, ' ') + "W.C" +
                    " 12345678901234567  12     0   0 87654321098765433  87     0   0 "
                    "100000000000000000\n"},
        RowCase{"MAX.C", FileCounts{0, 0, 0, max_count, 0},
                std::string(21, ' ') + "MAX.C" +
                    "     0   0     0   0     0   0 18446744073709551615   0     0\n"}));

// Repeats whole strings, so 13 times a two-byte character is 26 bytes but 13 columns. Joining its
// result with + also keeps a run of "A" apart from a "\x1B" before it, since a hex escape takes in
// every hex digit that follows.
std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t time = 0; time < times; ++time) {
        out += text;
    }
    return out;
}

// What follows the label in a row for FileCounts{1, 0, 0, 0, 1}, with the line feed. The label
// cases share these counts so that only the first 26 columns differ between them.
constexpr std::string_view one_code_line = "     1 100     0   0     0   0     0   0     1\n";
// These four characters take 2, 2, 3 and 4 bytes in UTF-8; with the ASCII labels they cover each
// length a character can have. Cutting or padding by bytes would give a wrong row for them.
const std::string e_acute = "\xC3\xA9";
const std::string cyrillic_zhe = "\xD0\xB6";
const std::string kanji = "\xE6\xBC\xA2";
const std::string grinning_face = "\xF0\x9F\x98\x80";

// A label in UTF-8 is cut to its last 26 characters and padded by characters.
INSTANTIATE_TEST_SUITE_P(
    LabelsByCharacter, FormatRowTable,
    ::testing::Values(
        RowCase{"CAF" + e_acute + ".C", FileCounts{1, 0, 0, 0, 1},
                std::string(20, ' ') + "CAF" + e_acute + ".C" + std::string(one_code_line)},
        RowCase{"SRC/" + repeated(cyrillic_zhe, 30) + ".C", FileCounts{1, 0, 0, 0, 1},
                repeated(cyrillic_zhe, 24) + ".C" + std::string(one_code_line)},
        // 27 bytes: the byte rule would cut the first character in two.
        RowCase{repeated(e_acute, 13) + "X", FileCounts{1, 0, 0, 0, 1},
                std::string(12, ' ') + repeated(e_acute, 13) + "X" + std::string(one_code_line)},
        RowCase{repeated(kanji, 26), FileCounts{1, 0, 0, 0, 1},
                repeated(kanji, 26) + std::string(one_code_line)},
        RowCase{"A/" + repeated(grinning_face, 27), FileCounts{1, 0, 0, 0, 1},
                repeated(grinning_face, 26) + std::string(one_code_line)}));

// Any other label keeps the byte rule: cut to its last 26 bytes, padded by bytes.
INSTANTIATE_TEST_SUITE_P(
    LabelsNotUtf8, FormatRowTable,
    ::testing::Values(RowCase{"CAF\xE9.C", FileCounts{1, 0, 0, 0, 1},
                              std::string(20, ' ') + "CAF\xE9.C" + std::string(one_code_line)},
                      RowCase{"\xE9X" + repeated(e_acute, 13), FileCounts{1, 0, 0, 0, 1},
                              repeated(e_acute, 13) + std::string(one_code_line)},
                      RowCase{"\xFF" + repeated(e_acute, 13) + "X", FileCounts{1, 0, 0, 0, 1},
                              "\xA9" + repeated(e_acute, 12) + "X" + std::string(one_code_line)},
                      // A Windows name that holds a lone surrogate.
                      RowCase{
                          "A\xED\xA0\x80.C", FileCounts{1, 0, 0, 0, 1},
                          std::string(20, ' ') + "A\xED\xA0\x80.C" + std::string(one_code_line)}));

// A control character of a name would drive the terminal or split the row: it shows as '?', after
// the cut to the last 26 characters. A NUL still ends the label, as it ends a string.
INSTANTIATE_TEST_SUITE_P(
    ControlCharactersShownAsQuestionMarks, FormatRowTable,
    ::testing::Values(RowCase{"ESC\x1B[31mRED.C", FileCounts{1, 0, 0, 0, 1},
                              std::string(13, ' ') + "ESC?[31mRED.C" + std::string(one_code_line)},
                      RowCase{"NEW\nLINE.C", FileCounts{1, 0, 0, 0, 1},
                              std::string(16, ' ') + "NEW?LINE.C" + std::string(one_code_line)},
                      RowCase{"ROW\rOVER.C", FileCounts{1, 0, 0, 0, 1},
                              std::string(16, ' ') + "ROW?OVER.C" + std::string(one_code_line)},
                      RowCase{"\x01\x1F\x7F\x20~.C", FileCounts{1, 0, 0, 0, 1},
                              std::string(19, ' ') + "??? ~.C" + std::string(one_code_line)},
                      RowCase{"\x1B" + repeated("A", 26) + "\t", FileCounts{1, 0, 0, 0, 1},
                              repeated("A", 25) + "?" + std::string(one_code_line)},
                      RowCase{"CAF" + e_acute + "\x1B.C", FileCounts{1, 0, 0, 0, 1},
                              std::string(19, ' ') + "CAF" + e_acute + "?.C" +
                                  std::string(one_code_line)},
                      RowCase{"CAF\xE9\x1B.C", FileCounts{1, 0, 0, 0, 1},
                              std::string(19, ' ') + "CAF\xE9?.C" + std::string(one_code_line)},
                      RowCase{std::string("AB\0\nCD.C", 8), FileCounts{1, 0, 0, 0, 1},
                              std::string(24, ' ') + "AB" + std::string(one_code_line)}));

TEST(FormatRow, FieldsLineUpUnderTheHeading) {
    // These stop the test on a wrong size, because the loops below index up to column 72. The
    // heading lines carry no line feed of their own; the row does, hence 73.
    ASSERT_EQ(heading_line_1.size(), 72u);
    ASSERT_EQ(heading_line_2.size(), 72u);
    ASSERT_EQ(separator_line.size(), 72u);
    // Every count fits its field, so nothing is pushed right, and 1234 + 56 + 789 = 2079.
    const std::string row = row_of("SRC/MAIN.CPP", FileCounts{1234, 56, 789, 12, 2079});
    ASSERT_EQ(row.size(), 73u);
    EXPECT_EQ(row.back(), '\n');
    // Columns are numbered from 1, hence the - 1. The first bar follows the 26 label columns; the
    // next ones come 6 and 4 columns on in turn, the widths of a count and a share with their
    // space.
    for (std::size_t column : {27, 33, 37, 43, 47, 53, 57, 63, 67}) {
        EXPECT_EQ(separator_line[column - 1], '|') << "column " << column;
        EXPECT_EQ(row[column - 1], ' ') << "column " << column;
    }
    // Each field is right-aligned and ends just before the next bar.
    for (std::size_t column : {26, 32, 36, 42, 46, 52, 56, 62, 66, 72}) {
        // 12 of 2079 is cut to 0 and still printed as a digit, so column 66 is not blank.
        EXPECT_NE(row[column - 1], ' ') << "column " << column;
    }
}

TEST(FormatRow, EndsInAPlainLineFeed) {
    const std::string row = row_of("A.C", FileCounts{1, 0, 0, 0, 1});
    // The size is unsigned: on a shorter row, size() - 2 below would wrap to a huge index.
    ASSERT_GE(row.size(), 2u);
    EXPECT_EQ(row[row.size() - 1], '\n');
    EXPECT_NE(row[row.size() - 2], '\r');
}

}  // namespace
