#include "line_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"

using namespace std::string_view_literals;

namespace {

const Delimiters c_style{"/*", "*/"};

struct ClassifyCase {
    std::string_view piece;
    std::string_view start;
    std::string_view end;
    bool in_comment_before;
    std::uint64_t code;
    std::uint64_t comment;
    std::uint64_t blank;
    std::uint64_t commented;
    bool in_comment_after;
};

std::ostream& operator<<(std::ostream& out, const ClassifyCase& c) {
    out << "piece \"";
    for (char ch : c.piece) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte >= 0x7F) {
            const char* digits = "0123456789ABCDEF";
            out << "\\x" << digits[byte >> 4] << digits[byte & 0x0F];
        } else {
            out << ch;
        }
    }
    return out << "\" start \"" << c.start << "\" end \"" << c.end << "\" in_comment "
               << c.in_comment_before;
}

class ClassifyLineTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyLineTable, SortsThePieceAndCarriesTheComment) {
    const ClassifyCase& c = GetParam();
    const Delimiters delimiters{std::string(c.start), std::string(c.end)};
    bool in_comment = c.in_comment_before;
    FileCounts counts;
    classify_line(c.piece, delimiters, in_comment, counts);
    EXPECT_EQ(counts.code, c.code);
    EXPECT_EQ(counts.comment, c.comment);
    EXPECT_EQ(counts.blank, c.blank);
    EXPECT_EQ(counts.commented, c.commented);
    EXPECT_EQ(counts.total, 0u);
    EXPECT_EQ(in_comment, c.in_comment_after);
}

// piece, start, end, in_comment before -> code, comment, blank, commented, in_comment after
INSTANTIATE_TEST_SUITE_P(
    CStyleComments, ClassifyLineTable,
    ::testing::Values(
        // A line that begins with the start delimiter is a comment line.
        ClassifyCase{"/* heading\n", "/*", "*/", false, 0, 1, 0, 0, true},
        ClassifyCase{"   more text\n", "/*", "*/", true, 0, 1, 0, 0, true},
        ClassifyCase{"*/\n", "/*", "*/", true, 0, 1, 0, 0, false},
        ClassifyCase{"/* one-line comment */\n", "/*", "*/", false, 0, 1, 0, 0, false},
        ClassifyCase{"  /* indented", "/*", "*/", false, 0, 1, 0, 0, true},
        // Leading line numbers are passed over before the start delimiter is looked for.
        ClassifyCase{"10 /* numbered", "/*", "*/", false, 0, 1, 0, 0, true},
        // Whatever follows a closed comment on a comment line is not looked at.
        ClassifyCase{"/* a */ x--;", "/*", "*/", false, 0, 1, 0, 0, false},
        // The end delimiter is looked for from the first significant character on, so it may
        // overlap the start delimiter.
        ClassifyCase{"/*/", "/*", "*/", false, 0, 1, 0, 0, false},
        // A start delimiter later in a line is code that carries a comment.
        ClassifyCase{"int x; /* note */\n", "/*", "*/", false, 1, 0, 0, 1, false},
        ClassifyCase{"int y; /* note\n", "/*", "*/", false, 1, 0, 0, 1, true},
        ClassifyCase{"x = a */ b /* c", "/*", "*/", false, 1, 0, 0, 1, true},
        ClassifyCase{"x = 2; /* b */ x = 3; /* c", "/*", "*/", false, 1, 0, 0, 1, false},
        ClassifyCase{"s = \"/*\";", "/*", "*/", false, 1, 0, 0, 1, true},
        // Inside an open comment.
        ClassifyCase{"still note\n", "/*", "*/", true, 0, 1, 0, 0, true},
        ClassifyCase{"end */ int z;\n", "/*", "*/", true, 0, 1, 0, 0, false},
        ClassifyCase{"x */", "/*", "*/", true, 0, 1, 0, 0, false},
        ClassifyCase{"*/ /* again", "/*", "*/", true, 0, 1, 0, 0, false},
        ClassifyCase{"/* nested", "/*", "*/", true, 0, 1, 0, 0, true},
        // Plain code.
        ClassifyCase{"x = 1;\n", "/*", "*/", false, 1, 0, 0, 0, false},
        ClassifyCase{"x = 1; */", "/*", "*/", false, 1, 0, 0, 0, false}));

INSTANTIATE_TEST_SUITE_P(
    BlankPieces, ClassifyLineTable,
    ::testing::Values(ClassifyCase{"", "/*", "*/", false, 0, 0, 1, 0, false},
                      ClassifyCase{"\n", "/*", "*/", false, 0, 0, 1, 0, false},
                      // Blank lines leave an open comment open.
                      ClassifyCase{"", "/*", "*/", true, 0, 0, 1, 0, true},
                      ClassifyCase{"\n", "/*", "*/", true, 0, 0, 1, 0, true},
                      ClassifyCase{"   12  \t 34\n", "/*", "*/", true, 0, 0, 1, 0, true},
                      ClassifyCase{"12 34", "/*", "*/", false, 0, 0, 1, 0, false},
                      ClassifyCase{"\t\x01\x1F\x7F\x80\xFF 7\n", "/*", "*/", false, 0, 0, 1, 0,
                                   false}));

INSTANTIATE_TEST_SUITE_P(
    CommentsToEndOfLine, ClassifyLineTable,
    ::testing::Values(ClassifyCase{"// note", "//", "", false, 0, 1, 0, 0, false},
                      ClassifyCase{"a = 1; // note", "//", "", false, 1, 0, 0, 1, false},
                      ClassifyCase{"a = 1;", "//", "", false, 1, 0, 0, 0, false},
                      ClassifyCase{"10 REM hello", "REM", "", false, 0, 1, 0, 0, false},
                      ClassifyCase{"20 PRINT X", "REM", "", false, 1, 0, 0, 0, false},
                      ClassifyCase{"30", "REM", "", false, 0, 0, 1, 0, false},
                      // Matching distinguishes upper and lower case.
                      ClassifyCase{"40 rem hello", "REM", "", false, 1, 0, 0, 0, false},
                      // The delimiter is found as part of a longer word.
                      ClassifyCase{"50 REMARK = 5", "REM", "", false, 0, 1, 0, 0, false},
                      ClassifyCase{"60 PRINT X: REM note", "REM", "", false, 1, 0, 0, 1, false}));

INSTANTIATE_TEST_SUITE_P(
    SameStartAndEnd, ClassifyLineTable,
    ::testing::Values(
        // The end found at the start delimiter's own place leaves the comment open.
        ClassifyCase{"# a", "#", "#", false, 0, 1, 0, 0, true},
        ClassifyCase{"no mark here", "#", "#", true, 0, 1, 0, 0, true},
        ClassifyCase{"x # closes", "#", "#", true, 0, 1, 0, 0, false},
        // Later in a code line it opens nothing.
        ClassifyCase{"x = 1 # a", "#", "#", false, 1, 0, 0, 1, false},
        // Start '/*' with end '/': the first '/' lies at the start delimiter itself.
        ClassifyCase{"/* a", "/*", "/", false, 0, 1, 0, 0, true},
        ClassifyCase{"/* a */", "/*", "/", false, 0, 1, 0, 0, true},
        ClassifyCase{"/", "/*", "/", true, 0, 1, 0, 0, false},
        ClassifyCase{"x /* a", "/*", "/", false, 1, 0, 0, 1, false}));

INSTANTIATE_TEST_SUITE_P(
    EmptyStart, ClassifyLineTable,
    ::testing::Values(ClassifyCase{"/* x */", "", "*/", false, 1, 0, 0, 0, false},
                      ClassifyCase{"*/ x", "", "*/", false, 1, 0, 0, 0, false},
                      ClassifyCase{"x", "", "", false, 1, 0, 0, 0, false},
                      ClassifyCase{"  \t 99\n", "", "", false, 0, 0, 1, 0, false}));

INSTANTIATE_TEST_SUITE_P(
    DelimitersThatCannotBeginALine, ClassifyLineTable,
    ::testing::Values(
        // The search starts at the first significant character, past the digit or blank.
        ClassifyCase{"1x", "1x", "", false, 1, 0, 0, 0, false},
        ClassifyCase{"a 1x", "1x", "", false, 1, 0, 0, 1, false},
        ClassifyCase{" # a", " #", "", false, 1, 0, 0, 0, false},
        ClassifyCase{"x # a", " #", "", false, 1, 0, 0, 1, false},
        ClassifyCase{"\xC2\xA7 x", "\xC2\xA7", "", false, 1, 0, 0, 0, false},
        // An end delimiter beginning with a digit is looked for from the first significant
        // character on too.
        ClassifyCase{"1 x", "/*", "1", true, 0, 1, 0, 0, true},
        ClassifyCase{"x1", "/*", "1", true, 0, 1, 0, 0, false}));

INSTANTIATE_TEST_SUITE_P(
    TextEnds, ClassifyLineTable,
    ::testing::Values(
        // A NUL byte ends the text: nothing after it is looked at.
        ClassifyCase{"x\0/* y"sv, "/*", "*/", false, 1, 0, 0, 0, false},
        ClassifyCase{"\0/* y\n"sv, "/*", "*/", false, 0, 0, 1, 0, false},
        ClassifyCase{"/* a\0 */"sv, "/*", "*/", false, 0, 1, 0, 0, true},
        ClassifyCase{"x /\0*"sv, "/*", "*/", false, 1, 0, 0, 0, false},
        ClassifyCase{"\0"sv, "/*", "*/", true, 0, 0, 1, 0, true},
        // The trailing line feed is removed before the delimiters are looked for.
        ClassifyCase{"# a\n", "#", "\n", false, 0, 1, 0, 0, true},
        ClassifyCase{"x\n", "#", "\n", true, 0, 1, 0, 0, true}));

TEST(ClassifyLine, AddsToTheCountsSoFarAndLeavesTheTotal) {
    FileCounts counts{10, 20, 30, 5, 77};
    bool in_comment = false;
    classify_line("int y; /* note\n", c_style, in_comment, counts);
    classify_line("\n", c_style, in_comment, counts);
    classify_line("note */\n", c_style, in_comment, counts);
    EXPECT_EQ(counts.code, 11u);
    EXPECT_EQ(counts.comment, 21u);
    EXPECT_EQ(counts.blank, 31u);
    EXPECT_EQ(counts.commented, 6u);
    EXPECT_EQ(counts.total, 77u);
    EXPECT_FALSE(in_comment);
}

bool is_significant(unsigned byte) {
    return (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x7E);
}

TEST(FirstSignificant, EveryByteClass) {
    for (unsigned byte = 0x01; byte <= 0xFF; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        const std::optional<std::size_t> found = first_significant(text);
        if (is_significant(byte)) {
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

void expect_counts(const FileCounts& actual, const FileCounts& expected) {
    EXPECT_EQ(actual.code, expected.code);
    EXPECT_EQ(actual.comment, expected.comment);
    EXPECT_EQ(actual.blank, expected.blank);
    EXPECT_EQ(actual.commented, expected.commented);
    EXPECT_EQ(actual.total, expected.total);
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

TEST(CountText, ByPieces) {
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE(c.name);
        expect_counts(count_text_by_pieces(c.bytes, c.delimiters), c.expected);
    }
}

TEST(CountText, InOneBlock) {
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE(c.name);
        expect_counts(count_in_blocks(c.bytes, c.bytes.size() + 1, c.delimiters), c.expected);
    }
}

TEST(CountText, InBlocksOfEverySize) {
    for (const TextCase& c : text_cases()) {
        for (std::size_t block_size = 1; block_size <= 64; ++block_size) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block_size));
            expect_counts(count_in_blocks(c.bytes, block_size, c.delimiters), c.expected);
        }
    }
}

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
    expect_counts(count_text_by_pieces(text, c_style), expected);
    for (std::size_t block_size = 1; block_size <= 400; ++block_size) {
        SCOPED_TRACE("blocks of " + std::to_string(block_size));
        expect_counts(count_in_blocks(text, block_size, c_style), expected);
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
    expect_counts(finish_count(state, c_style), expected_counts(0, 2, 0, 0));
}

class CountFile : public ::testing::Test {
  protected:
    std::string write_file(const std::string& name, const std::string& bytes) {
        const std::string path = ::testing::TempDir() + "quesk_count_file_" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        written_.push_back(path);
        return path;
    }

    void TearDown() override {
        for (const std::string& path : written_) {
            std::remove(path.c_str());
        }
    }

  private:
    std::vector<std::string> written_;
};

TEST_F(CountFile, CountsASmallFile) {
    const std::string path = write_file("small.c",
                                        "/* c */\r\nint x; // y\r\n\r\n  42\r\nlast\x1A"
                                        "junk\r\n");
    const std::optional<FileCounts> counts = count_file(path, Delimiters{"//", ""});
    ASSERT_TRUE(counts.has_value());
    expect_counts(*counts, expected_counts(3, 0, 2, 1));
}

TEST_F(CountFile, EmptyFileGivesZeroCounts) {
    const std::optional<FileCounts> counts = count_file(write_file("empty.c", ""), c_style);
    ASSERT_TRUE(counts.has_value());
    expect_counts(*counts, expected_counts(0, 0, 0, 0));
}

TEST_F(CountFile, LargeFileReadInManyBlocks) {
    // Each unit: code and commented, a comment over three lines with a blank line inside, and a
    // 400-character line that counts as two.
    const std::string unit = "int a; /* b */\r\n/* c\r\n\r\nd */\r\n" + repeated(400, 'e') + "\r\n";
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += unit;
    }
    const std::optional<FileCounts> counts = count_file(write_file("large.c", text), c_style);
    ASSERT_TRUE(counts.has_value());
    expect_counts(*counts, expected_counts(15000, 10000, 5000, 5000));
}

TEST(CountFileMissing, PathThatDoesNotExistGivesNone) {
    const std::string path = ::testing::TempDir() + "quesk_no_such_directory/no_such_file.c";
    EXPECT_FALSE(count_file(path, c_style).has_value());
}

}  // namespace
