// A stretch's count must be the piece-by-piece count of its bytes alone, from either state it may
// begin in, and the stretches of a text joined in order must count as the whole text.
#include "stretch_counter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_counter.h"
#include "line_counter_test_texts.h"
#include "line_counter_testing.h"
#include "platform.h"
#include "platform_testing.h"
#include "records.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

// ---- Stretches: parts of a text that begin just after a line feed, counted apart ----

StretchCount count_stretch_in_blocks(std::string_view text, std::size_t block_size,
                                     const CommentSyntax& syntax) {
    StretchCounter counter;
    start_stretch_count(counter, syntax);
    in_blocks(text, block_size, [&](const unsigned char* data, std::size_t size) {
        count_stretch_block(counter, data, size, syntax);
    });
    return finish_stretch_count(counter, syntax);
}

// Where a stretch may begin: just after each line feed.
std::vector<std::size_t> stretch_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' && at + 1 < text.size()) {
            starts.push_back(at + 1);
        }
    }
    return starts;
}

// A stretch's count, for each state it may begin in (outside a comment, or inside that of a pair
// whose comment can stay open), must be the piece-by-piece count of its bytes alone from that
// state, and leave the comment as that count does.
::testing::AssertionResult stretch_matches_pieces(std::string_view stretch,
                                                  const StretchCount& counted,
                                                  const CommentSyntax& syntax) {
    for (std::size_t state = 0; state <= syntax.count; ++state) {
        const Delimiters& pair = syntax.pairs[state > 0 ? state - 1 : 0];
        if (state > 0 && (pair.start.empty() || pair.end.empty())) {
            continue;
        }
        auto in_comment = static_cast<OpenComment>(state);
        const FileCounts expected = count_text_by_pieces(stretch, syntax, in_comment);
        if (counted.counts[state] != expected || counted.leaves_comment_open[state] != in_comment) {
            return ::testing::AssertionFailure()
                   << "stretch " << shown(stretch) << " begun in state " << state << ": got "
                   << ::testing::PrintToString(counted.counts[state]) << ", leaves open "
                   << int{counted.leaves_comment_open[state]} << "; expected "
                   << ::testing::PrintToString(expected) << ", leaves open " << int{in_comment};
        }
    }
    return ::testing::AssertionSuccess();
}

// Cuts `text` in two at every line feed, and at all of them at once: each stretch agrees with the
// pieces from both states, and the stretches joined agree with the whole text's count.
void expect_stretches_agree(std::string_view text, const CommentSyntax& delimiters,
                            Generator& generator, std::string_view label) {
    OpenComment in_comment = 0;
    const FileCounts expected = count_text_by_pieces(text, delimiters, in_comment);
    const std::vector<std::size_t> starts = stretch_starts(text);
    const auto block_size = [&generator] {
        return block_sizes[generator.below(block_sizes.size())];
    };
    for (const std::size_t cut : starts) {
        const StretchCount parts[] = {
            count_stretch_in_blocks(text.substr(0, cut), block_size(), delimiters),
            count_stretch_in_blocks(text.substr(cut), block_size(), delimiters)};
        const FileCounts joined = join_stretches(parts, 2);
        const ::testing::AssertionResult first =
            stretch_matches_pieces(text.substr(0, cut), parts[0], delimiters);
        const ::testing::AssertionResult second =
            stretch_matches_pieces(text.substr(cut), parts[1], delimiters);
        if (!first || !second || joined != expected) {
            ADD_FAILURE() << label << ": delimiters " << shown_pairs(delimiters) << ", cut at "
                          << cut << ": " << first.message() << second.message() << "\n  joined   "
                          << ::testing::PrintToString(joined) << "\n  expected "
                          << ::testing::PrintToString(expected) << "\n  text " << shown(text);
            return;
        }
    }
    std::vector<StretchCount> every_line;
    std::size_t from = 0;
    for (const std::size_t cut : starts) {
        every_line.push_back(count_stretch_in_blocks(text.substr(from, cut - from), 7, delimiters));
        from = cut;
    }
    every_line.push_back(count_stretch_in_blocks(text.substr(from), 7, delimiters));
    EXPECT_EQ(join_stretches(every_line.data(), every_line.size()), expected)
        << label << ": cut at every line feed, delimiters " << shown_pairs(delimiters) << ", text "
        << shown(text);
}

TEST(LineCounterStretches, ShortRandomTextsCutAtEveryLineFeed) {
    Generator generator{4242};
    for (const Delimiters& delimiters : delimiter_pairs) {
        for (int input = 0; input < 60; ++input) {
            const std::string text = random_text(generator, delimiters, 1 + generator.below(12));
            expect_stretches_agree(text, delimiters, generator,
                                   "short input " + std::to_string(input));
        }
    }
}

TEST(LineCounterStretches, ShortRandomTextsUnderSeveralPairsCutAtEveryLineFeed) {
    Generator generator{2512};
    for (const CommentSyntax& syntax : several_pair_syntaxes) {
        for (int input = 0; input < 60; ++input) {
            const std::string text = random_text(generator, syntax, 1 + generator.below(12));
            expect_stretches_agree(text, syntax, generator, "short input " + std::to_string(input));
        }
    }
}

// A comment of each pair left open across the cut, holding the other pairs' delimiters: the
// stretch after it must be joined from the count begun inside that pair's comment.
TEST(LineCounterStretches, CommentOfEachPairOpenAcrossTheCut) {
    Generator generator{8};
    const CommentSyntax syntax =
        syntax_of({{"//", ""}, {"/*", "*/"}, {"{-", "-}"}, {"#", "#"}, {"--[[", "]]"}});
    const std::string texts[] = {
        "x;\n/* a // b\n{- c # d --[[\n*/ y;\nz; // e\n"s,
        "x;\n{- a /* b\n*/ c # d\n-} y;\nz;\n"s,
        "# a\n/* b -} ]]\nc # d\ne;\n"s,
        "x --[[ a\n-} */ #\n]] z\n/* w\n"s,
        "--[[\n-- a\n\n]]\n-- b\n"s,
    };
    for (const std::string& text : texts) {
        expect_stretches_agree(text, syntax, generator, "open across the cut");
    }
}

// Seams on the bytes that the rules treat apart: just before or after a carriage return, a
// Ctrl-Z, a NUL, the 318th character of a long line, and inside a delimiter.
TEST(LineCounterStretches, SeamsOnTheBytesThatMatter) {
    Generator generator{5};
    const std::string long_line = std::string(317, 'x') + "/*" + std::string(100, 'y') + "\n";
    const std::string texts[] = {
        "a /* b\r\nc\r\n\r\nd */ e\r\nf\r\n"s,
        "/* a\n\x1A*/\nb\n/* c\n"s,
        "x;\n/* a\nb\x1A\n*/\nc\n"s,
        "/* a\n\0*/\n*/\0\nx /*\n"s,
        "/* a\n" + long_line + "*/\n" + long_line,
        "x\n/\r\n*\n/*\r\r\n*\r/\n*/\n"s,
        "/*\n" + std::string(318, '*') + "/\nz\n",
    };
    for (const std::string& text : texts) {
        for (const Delimiters& delimiters : delimiter_pairs) {
            expect_stretches_agree(text, delimiters, generator, "seam text");
        }
        for (const CommentSyntax& syntax : several_pair_syntaxes) {
            expect_stretches_agree(text, syntax, generator, "seam text");
        }
    }
}

// The file's stretches as planned, each counted with positioned reads of one open file, joined:
// the same counts as the whole file's, for stretches of every small length, so that their planned
// ends fall on every kind of byte.
class FileStretches : public ::testing::Test {
  protected:
    void TearDown() override { std::remove(path_.c_str()); }

    FileCounts count_in_stretches(std::string_view text, std::uint64_t length,
                                  const CommentSyntax& delimiters, bool map_windows = false) {
        write_scratch_file(path_, text);
        const std::optional<FileHandle> file = open_file(path_).file;
        EXPECT_TRUE(file.has_value());
        if (!file) {
            return {};
        }
        const StretchPlan plan = plan_stretches(file->size_at_open, length, 0);
        MappingPace pace;
        std::vector<StretchCount> stretches;
        for (std::size_t index = 0; index < plan.count; ++index) {
            stretches.push_back(count_file_stretch(*file, plan, index, delimiters, *block_,
                                                   map_windows ? &pace : nullptr));
        }
        close_file(*file);
        return join_stretches(stretches.data(), stretches.size());
    }

    const std::string& path() const { return path_; }

  private:
    // Each test a file of its own: the tests may run at the same time.
    std::string path_ = ::testing::TempDir() + "quesk_file_stretches_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".c";
    std::unique_ptr<ReadBlock> block_ = std::make_unique<ReadBlock>();
};

TEST_F(FileStretches, EverySmallLengthJoinsToTheWholeCount) {
    Generator generator{99};
    const Delimiters pairs[] = {{"/*", "*/"}, {"#", "#"}, {"//", ""}, {"*\r", "\r"}};
    for (const Delimiters& delimiters : pairs) {
        for (int input = 0; input < 6; ++input) {
            const std::string text = random_text(generator, delimiters, 4 + generator.below(12));
            bool in_comment = false;
            const FileCounts expected = count_text_by_pieces(text, delimiters, in_comment);
            for (std::uint64_t length = 1; length <= 80; ++length) {
                ASSERT_EQ(count_in_stretches(text, length, delimiters), expected)
                    << "stretches of " << length << ", text " << shown(text);
            }
        }
    }
}

TEST_F(FileStretches, EverySmallLengthJoinsToTheWholeCountUnderSeveralPairs) {
    Generator generator{100};
    for (const CommentSyntax& syntax : several_pair_syntaxes) {
        for (int input = 0; input < 3; ++input) {
            const std::string text = random_text(generator, syntax, 4 + generator.below(12));
            OpenComment in_comment = 0;
            const FileCounts expected = count_text_by_pieces(text, syntax, in_comment);
            for (std::uint64_t length = 1; length <= 80; ++length) {
                ASSERT_EQ(count_in_stretches(text, length, syntax), expected)
                    << "stretches of " << length << ", pairs " << shown_pairs(syntax) << ", text "
                    << shown(text);
            }
        }
    }
}

// Longer than one read: stretches whose line feed, or whose search for it, lies in a later read,
// and a line longer than a read that holds several planned starts.
TEST_F(FileStretches, LinesAndStretchesLongerThanOneRead) {
    const Delimiters c_style{"/*", "*/"};
    std::string text;
    while (text.size() < 300000) {
        text += "int a; /* b */\r\n/* c\n\nd */\n";
    }
    text += "/* " + std::string(700000, 'x') + "\n*/\nz;\n";
    while (text.size() < 1200000) {
        text += "x = 1;\n/*\n";
    }
    bool in_comment = false;
    const FileCounts expected = count_text_by_pieces(text, c_style, in_comment);
    for (const std::uint64_t length :
         {std::uint64_t{4096}, std::uint64_t{100000}, std::uint64_t{262144}, std::uint64_t{262145},
          std::uint64_t{500000}, std::uint64_t{2000000}}) {
        EXPECT_EQ(count_in_stretches(text, length, c_style), expected) << "stretches of " << length;
    }
}

std::size_t windows_mapped = 0;

// Stretches read in place from whole windows mapped, with the bytes around them read: the same
// counts as the whole file's, for stretches that are a window long, several, or of a length that
// puts their ends anywhere in a window. The file's lines, a comment more than a window long and CR
// LF line ends fall across the windows' edges, and a unit of 432 bytes is a divisor of no window.
TEST_F(FileStretches, WindowsMappedInPlaceJoinToTheWholeCount) {
    const Delimiters c_style{"/*", "*/"};
    const std::string unit =
        "int a; /* b */\r\n/* c\r\n\r\nd */\r\n" + std::string(400, 'e') + "\r\n";
    std::string text;
    while (text.size() < 3 * stretch_mapped_window - 5000) {
        text += unit;
    }
    text += "/* a comment open for two windows and more\n";
    while (text.size() < 5 * stretch_mapped_window + 3) {
        text += "x = 1;\r\n";
    }
    text += "*/ y;\n";
    while (text.size() < 7 * stretch_mapped_window + 1000) {
        text += unit;
    }
    bool in_comment = false;
    const FileCounts expected = count_text_by_pieces(text, c_style, in_comment);
    set_before_mapping_for_testing([] { ++windows_mapped; });
    for (const std::uint64_t length :
         {std::uint64_t{stretch_mapped_window}, std::uint64_t{2 * stretch_mapped_window},
          std::uint64_t{3 * stretch_mapped_window / 2 + 7},
          std::uint64_t{5 * stretch_mapped_window / 2 - 1},
          std::uint64_t{3 * stretch_mapped_window}, std::uint64_t{text.size()}}) {
        take_windows_as_in_one_piece_for_testing(true);
        windows_mapped = 0;
        EXPECT_EQ(count_in_stretches(text, length, c_style, true), expected)
            << "stretches of " << length;
        const std::size_t mapped_in_one_piece = windows_mapped;
        EXPECT_GT(mapped_in_one_piece, 0u) << "stretches of " << length;
        // Windows in many pieces: some after them are read instead.
        take_windows_as_in_one_piece_for_testing(false);
        windows_mapped = 0;
        EXPECT_EQ(count_in_stretches(text, length, c_style, true), expected)
            << "stretches of " << length << ", windows in pieces";
        EXPECT_GT(windows_mapped, 0u) << "stretches of " << length << ", windows in pieces";
        EXPECT_LT(windows_mapped, mapped_in_one_piece) << "stretches of " << length;
    }
    take_windows_as_in_one_piece_for_testing(std::nullopt);
    set_before_mapping_for_testing(nullptr);
}

std::string cut_short_path;
std::size_t cut_short_to = 0;

// A file cut short after it was opened, just before its first window is mapped: the stretches
// count what is left of it, as reads of it would find it. So they do when it is cut within the
// window's last page, where the mapping raises no fault and reads NULs past the new end.
TEST_F(FileStretches, FileCutShortUnderAWindowCountsWhatIsLeft) {
    const Delimiters c_style{"/*", "*/"};
    const std::string unit = "x; /* y */\n\n";
    std::string text;
    while (text.size() < 3 * stretch_mapped_window) {
        text += unit;
    }
    cut_short_path = path();
    for (const std::size_t cut_to :
         {std::size_t{1000} * unit.size(), stretch_mapped_window + 4 * unit.size(),
          (stretch_mapped_window - 100) / unit.size() * unit.size()}) {
        cut_short_to = cut_to;
        bool in_comment = false;
        const FileCounts expected =
            count_text_by_pieces(std::string_view(text).substr(0, cut_to), c_style, in_comment);
        set_before_mapping_for_testing(
            [] { std::filesystem::resize_file(cut_short_path, cut_short_to); });
        EXPECT_EQ(count_in_stretches(text, stretch_mapped_window, c_style, true), expected)
            << "cut to " << cut_to;
        set_before_mapping_for_testing(nullptr);
    }
}

TEST(StretchPlan, CoversTheFileInAtMostTheStretchesAllowed) {
    const StretchPlan exact = plan_stretches(1000, 100, 0);
    EXPECT_EQ(exact.count, 10u);
    EXPECT_EQ(exact.length, 100u);
    EXPECT_EQ(plan_stretches(1001, 100, 0).count, 11u);
    const StretchPlan capped = plan_stretches(std::uint64_t{5} << 30, 1 << 20, 64);
    EXPECT_LE(capped.count, 64u);
    EXPECT_GE(capped.count * capped.length, std::uint64_t{5} << 30);
}

}  // namespace
