// Every way a piece can be sorted: one row for each outcome of the classification, so that a
// coverage report of the counter shows each of them taken.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "line_counter.h"

namespace {

// Feeds small hand-made inputs to classify_line, count_block and first_significant and compares
// the results with values written out here. The rows of piece_cases drive ClassifyPiece: each
// supplies a piece, the delimiters and the comment state before it, and one of the shared Outcome
// constants says which counters must be 1 and whether a comment stays open. The remaining tests
// cover views and blocks without storage, and the bytes at which first_significant may stop.
struct Outcome {
    int code = 0;
    int comment = 0;
    int blank = 0;
    int commented = 0;
    bool in_comment_after = false;
};

struct PieceCase {
    // Serves as the test's name too, once the suite's name generator has replaced its punctuation,
    // so two rows must not differ in punctuation alone.
    const char* what;
    std::string start;
    std::string end;
    bool in_comment_before;
    // Holds its own length, so a row can carry a NUL in the middle; such rows pass the byte count
    // to std::string, because a bare literal would end at the NUL.
    std::string piece;
    Outcome expected;
};

constexpr Outcome code_line{1, 0, 0, 0, false};
constexpr Outcome blank_line{0, 0, 1, 0, false};
constexpr Outcome comment_closed{0, 1, 0, 0, false};
constexpr Outcome comment_open{0, 1, 0, 0, true};
constexpr Outcome commented_code_closed{1, 0, 0, 1, false};
constexpr Outcome commented_code_open{1, 0, 0, 1, true};
constexpr Outcome blank_in_comment{0, 0, 1, 0, true};

const PieceCase piece_cases[] = {
    // Blank: nothing, or nothing significant, before the first NUL.
    {"empty piece", "/*", "*/", false, "", blank_line},
    {"line feed alone", "/*", "*/", false, "\n", blank_line},
    {"blanks, tabs and digits", "/*", "*/", false, " 12\t 3\r\n", blank_line},
    {"blank inside a comment leaves it open", "/*", "*/", true, "  \n", blank_in_comment},
    {"NUL before any text", "/*", "*/", false, std::string("\0/* x\n", 6), blank_line},
    {"NUL cuts the start delimiter off", "/*", "*/", false, std::string("int x;\0/* x", 11),
     code_line},
    {"line feed is not part of the text", "a\n", "", false, "a\n", code_line},
    // An empty start delimiter: every non-blank line is code.
    {"empty start", "", "*/", false, "/* x */\n", code_line},
    {"empty start and end", "", "", false, "x\n", code_line},
    // A comment opened by an earlier line.
    {"end closes the comment", "/*", "*/", true, "end */ int z;\n", comment_closed},
    {"start after end does not reopen", "/*", "*/", true, "a */ b /* c\n", comment_closed},
    {"no end keeps it open", "/*", "*/", true, "still note\n", comment_open},
    {"start alone inside a comment", "/*", "*/", true, "/* again\n", comment_open},
    // The line begins with the start delimiter.
    {"start, end empty", "//", "", false, "// note\n", comment_closed},
    {"start, no end", "/*", "*/", false, "/* heading\n", comment_open},
    {"start, end at the same place", "#", "#", false, "# a\n", comment_open},
    {"end found inside the start", "/*", "/", false, "/* a\n", comment_open},
    {"start, end after it", "/*", "*/", false, "/* one-line */\n", comment_closed},
    {"code after a closed comment", "/*", "*/", false, "/* a */ x--;\n", comment_closed},
    {"line number before the start", "REM", "", false, "10 REM hello\n", comment_closed},
    {"start inside a longer word", "REM", "", false, "50 REMARK = 5\n", comment_closed},
    // The start delimiter stands later in the line.
    {"later start, end empty", "//", "", false, "a = 1; // note\n", commented_code_closed},
    {"later start, no end", "/*", "*/", false, "int y; /* note\n", commented_code_open},
    {"later start, end before it", "/*", "*/", false, "x = a */ b /* c\n", commented_code_open},
    {"later start, end at the same place", "#", "#", false, "x = 1 # a\n", commented_code_closed},
    {"later start, end after it", "/*", "*/", false, "int x; /* note */\n", commented_code_closed},
    {"only the first start and end count", "/*", "*/", false, "x = 2; /* b */ x = 3; /* c\n",
     commented_code_closed},
    // No start delimiter at all.
    {"plain code", "/*", "*/", false, "int x;\n", code_line},
    {"end alone outside a comment", "/*", "*/", false, "a */ b\n", code_line},
    {"case matters", "REM", "", false, "40 rem hello\n", code_line},
};

class ClassifyPiece : public testing::TestWithParam<PieceCase> {};

TEST_P(ClassifyPiece, SortsThePiece) {
    const PieceCase& c = GetParam();
    const Delimiters delimiters{c.start, c.end};
    FileCounts counts;
    // A copy, because classify_line updates the flag in place and the row is const.
    bool in_comment = c.in_comment_before;
    classify_line(c.piece, delimiters, in_comment, counts);
    EXPECT_EQ(counts.code, static_cast<std::uint64_t>(c.expected.code));
    EXPECT_EQ(counts.comment, static_cast<std::uint64_t>(c.expected.comment));
    EXPECT_EQ(counts.blank, static_cast<std::uint64_t>(c.expected.blank));
    EXPECT_EQ(counts.commented, static_cast<std::uint64_t>(c.expected.commented));
    EXPECT_EQ(in_comment, c.expected.in_comment_after);
    // The counts began at zero, so any change to the total would show here.
    EXPECT_EQ(counts.total, 0u) << "classify_line leaves the total alone";
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique: "start, no end" becomes "start__no_end".
INSTANTIATE_TEST_SUITE_P(EveryOutcome, ClassifyPiece, testing::ValuesIn(piece_cases),
                         [](const testing::TestParamInfo<PieceCase>& info) {
                             std::string name;
                             for (const char character : std::string_view(info.param.what)) {
                                 // The cast matters where char is signed: std::isalnum is
                                 // undefined for negative values other than EOF.
                                 name += std::isalnum(static_cast<unsigned char>(character))
                                             ? character
                                             : '_';
                             }
                             return name;
                         });

// Unlike the "empty piece" row, whose std::string has storage, this view's data() is null.
TEST(ClassifyLine, EmptyViewIsBlank) {
    FileCounts counts;
    bool in_comment = false;
    classify_line(std::string_view(), Delimiters{"/*", "*/"}, in_comment, counts);
    EXPECT_EQ(counts.blank, 1u);
    EXPECT_FALSE(in_comment);
}

TEST(CountBlock, EmptyBlockWithoutStorageCountsNothing) {
    const Delimiters delimiters{"/*", "*/"};
    CountState state;
    const std::string text = "/* a\nb";
    // The first five bytes end with the line feed, so one comment line is complete and its comment
    // is still open when the empty block arrives.
    count_block(state, reinterpret_cast<const unsigned char*>(text.data()), 5, delimiters);
    count_block(state, nullptr, 0, delimiters);
    count_block(state, reinterpret_cast<const unsigned char*>(text.data()) + 5, 1, delimiters);
    // Must follow the last block: "b" has no line feed after it, and only the end of the text
    // completes that line. It counts as a second comment line because the empty block left the
    // comment open.
    const FileCounts counts = finish_count(state, delimiters);
    EXPECT_EQ(counts.comment, 2u);
    EXPECT_EQ(counts.total, 2u);
}

// Each byte on either side of every edge of the significant ranges.
TEST(FirstSignificant, EdgesOfTheSignificantRanges) {
    struct ByteCase {
        unsigned char byte;
        bool significant;
    };
    // The significant bytes are 0x21 to 0x2F and 0x3A to 0x7E, with the digits forming the gap
    // between them. NUL is left out because it ends the text instead of being skipped.
    const ByteCase byte_cases[] = {
        {0x01, false}, {0x09, false}, {0x1F, false}, {0x20, false}, {0x21, true}, {0x22, true},
        {0x2F, true},  {0x30, false}, {0x39, false}, {0x3A, true},  {0x40, true}, {0x7E, true},
        {0x7F, false}, {0x80, false}, {0xE9, false}, {0xFF, false},
    };
    for (const ByteCase& c : byte_cases) {
        // The digit and the blank in front are both passed over, so a significant byte must be
        // found at index 2, not 0.
        const std::string text = std::string("1 ") + static_cast<char>(c.byte);
        const auto found = first_significant(text);
        EXPECT_EQ(found.has_value(), c.significant) << "byte " << static_cast<int>(c.byte);
        // A failed EXPECT does not end the test, so found is checked again before it is
        // dereferenced.
        if (c.significant && found) {
            EXPECT_EQ(*found, 2u) << "byte " << static_cast<int>(c.byte);
        }
    }
}

TEST(FirstSignificant, StopsAtNul) {
    // The explicit length keeps the "x" after the NUL inside the view; without it the view would
    // end before the NUL and the case would prove nothing.
    EXPECT_FALSE(first_significant(std::string_view("  \0x", 4)));
    EXPECT_FALSE(first_significant(std::string_view()));
    // Tab, 0x7F, 0x80, blank and "9" fill indexes 0 to 4, which leaves "z" at 5.
    EXPECT_EQ(first_significant("\t\x7f\x80 9z"), std::optional<std::size_t>(5));
}

}  // namespace
