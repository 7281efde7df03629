// The block-wise counter must give exactly the counts of the piece-by-piece statement of the rules,
// however the bytes are cut into blocks and whichever byte scan it uses. Both are run over many
// generated inputs and compared.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "byte_scan_testing.h"
#include "line_counter.h"
#include "platform.h"
#include "records.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

// A small generator with a fixed start, so every run sees the same inputs.
struct Generator {
    std::uint64_t state;

    std::uint64_t next() {
        state += 0x9E3779B97F4A7C15u;
        std::uint64_t mixed = state;
        mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
        mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
        return mixed ^ (mixed >> 31);
    }

    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

    bool one_in(std::size_t chances) { return below(chances) == 0; }
};

const std::vector<Delimiters> delimiter_pairs = {
    {"/*", "*/"},
    {"//", ""},
    {"#", "#"},
    {"/*", "/"},
    {"", ""},
    {"REM", ""},
    {"aa", "a"},
    {"<!--", "-->"},
    {"**", "*/"},
    {"{", "}"},
    {"(*", "*)"},
    {"--", "-->"},
    {"a", "aa"},
    {"1x", "x"},
    {" ;", ";"},
    {"", "*/"},
    {"REMARKABLE", "ABLE"},
    // A carriage return is dropped from the text, so a delimiter that holds one never matches
    // across a line end.
    {"*\r", "\r"},
    {"/*", "/\r"},
};

const std::vector<std::size_t> block_sizes = {1, 2, 3, 7, 64, 317, 318, 319, 4096};

// A byte from the characters that matter to the rules, the delimiters' own among them.
char random_byte(Generator& generator, const Delimiters& delimiters, bool with_end_of_text) {
    static constexpr std::string_view blanks = " \t";
    static constexpr std::string_view digits = "0123456789";
    static constexpr std::string_view letters = "aAxzREMab;{}()<>!-*/#";
    const std::string delimiter_bytes = delimiters.start + delimiters.end;
    switch (generator.below(16)) {
        case 0:
        case 1:
        case 2:
        case 3:
            if (!delimiter_bytes.empty()) {
                return delimiter_bytes[generator.below(delimiter_bytes.size())];
            }
            return '/';
        case 4:
        case 5:
        case 6:
            return blanks[generator.below(blanks.size())];
        case 7:
        case 8:
            return digits[generator.below(digits.size())];
        case 9:
        case 10:
        case 11:
            return letters[generator.below(letters.size())];
        case 12:
            return '\r';
        case 13:
            return '\n';
        case 14:
            return generator.one_in(4) ? '\0' : static_cast<char>(0x80 + generator.below(128));
        default:
            if (with_end_of_text && generator.one_in(40)) {
                return '\x1A';
            }
            return generator.one_in(2) ? '\x7F' : '\x01';
    }
}

// One line of generated text: mostly short, sometimes around the 318-character piece length or
// well past it, with whole delimiters strewn in.
void append_line(std::string& text, Generator& generator, const Delimiters& delimiters,
                 bool with_end_of_text) {
    static constexpr std::size_t long_lengths[] = {316, 317, 318, 319, 320, 400, 635, 636, 637};
    std::size_t length;
    switch (generator.below(8)) {
        case 0:
            length = long_lengths[generator.below(std::size(long_lengths))];
            break;
        case 1:
            length = 0;
            break;
        case 2:
            length = 40 + generator.below(60);
            break;
        default:
            length = generator.below(24);
    }
    const std::size_t line_start = text.size();
    while (text.size() - line_start < length) {
        const std::size_t pick = generator.below(10);
        if (pick == 0 && !delimiters.start.empty()) {
            text += delimiters.start;
        } else if (pick == 1 && !delimiters.end.empty()) {
            text += delimiters.end;
        } else {
            text += random_byte(generator, delimiters, with_end_of_text);
        }
    }
    if (generator.one_in(3)) {
        text += '\r';
    }
    if (!generator.one_in(20)) {
        text += '\n';
    }
}

std::string random_text(Generator& generator, const Delimiters& delimiters, std::size_t lines) {
    const bool with_end_of_text = generator.one_in(8);
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        append_line(text, generator, delimiters, with_end_of_text);
    }
    return text;
}

// The bytes quoted and readable, the first 120 of them.
std::string shown(std::string_view bytes) {
    std::ostringstream out;
    print_quoted_bytes(bytes.substr(0, 120), out);
    if (bytes.size() > 120) {
        out << "...";
    }
    return out.str();
}

// Hands `text` to `feed` in blocks of `block_size`, each in a buffer of its own size, so that a
// read past its end shows up under the address sanitizer.
template <typename Feed>
void in_blocks(std::string_view text, std::size_t block_size, Feed feed) {
    std::vector<unsigned char> block;
    for (std::size_t at = 0; at < text.size(); at += block_size) {
        const std::string_view part = text.substr(at, block_size);
        block.assign(part.begin(), part.end());
        block.shrink_to_fit();
        feed(block.data(), block.size());
    }
}

FileCounts count_in_blocks(std::string_view text, std::size_t block_size,
                           const Delimiters& delimiters) {
    CountState state;
    in_blocks(text, block_size, [&](const unsigned char* data, std::size_t size) {
        count_block(state, data, size, delimiters);
    });
    return finish_count(state, delimiters);
}

const char* scan_name(ByteScan scan) {
    switch (scan) {
        case ByteScan::portable:
            return "portable";
        case ByteScan::sse2:
            return "SSE2";
        case ByteScan::avx2:
            return "AVX2";
        default:
            return "fastest";
    }
}

// Every scan that this build and this processor have.
std::vector<ByteScan> available_scans() {
    std::vector<ByteScan> scans;
    for (const ByteScan scan : {ByteScan::portable, ByteScan::sse2, ByteScan::avx2}) {
        if (select_byte_scan(scan)) {
            scans.push_back(scan);
        }
    }
    select_byte_scan(ByteScan::fastest);
    return scans;
}

// Compares the block-wise count of `text` in every block size and with every scan with the
// piece-by-piece count. Reports the first disagreement only, with what it takes to find it again.
void expect_agreement(std::string_view text, const Delimiters& delimiters, std::string_view label) {
    const FileCounts expected = count_text_by_pieces(text, delimiters);
    for (const ByteScan scan : available_scans()) {
        select_byte_scan(scan);
        std::vector<std::size_t> sizes = block_sizes;
        sizes.push_back(text.size() > 0 ? text.size() : 1);
        for (const std::size_t block_size : sizes) {
            const FileCounts got = count_in_blocks(text, block_size, delimiters);
            if (got != expected) {
                select_byte_scan(ByteScan::fastest);
                ADD_FAILURE() << label << ": delimiters " << shown(delimiters.start) << " "
                              << shown(delimiters.end) << ", " << text.size() << " bytes, scan "
                              << scan_name(scan) << ", blocks of " << block_size << "\n  got      "
                              << ::testing::PrintToString(got) << "\n  expected "
                              << ::testing::PrintToString(expected) << "\n  text " << shown(text);
                return;
            }
        }
    }
    select_byte_scan(ByteScan::fastest);
}

TEST(LineCounterAgreement, ShortRandomTextsWithEveryPair) {
    Generator generator{20240601};
    for (const Delimiters& delimiters : delimiter_pairs) {
        for (int input = 0; input < 120; ++input) {
            const std::string text = random_text(generator, delimiters, 1 + generator.below(12));
            expect_agreement(text, delimiters, "short input " + std::to_string(input));
        }
    }
}

// Texts past one scanned stretch (8 KiB) and past the copy that carriage returns are dropped
// into (64 KiB).
TEST(LineCounterAgreement, LongRandomTexts) {
    Generator generator{77};
    for (const Delimiters& delimiters :
         {Delimiters{"/*", "*/"}, Delimiters{"//", ""}, Delimiters{"#", "#"}}) {
        for (int input = 0; input < 3; ++input) {
            const std::string text = random_text(generator, delimiters, 900 + 1800 * input);
            expect_agreement(text, delimiters, "long input " + std::to_string(input));
        }
    }
}

// A generated line that does not hold `avoided`, so that a comment stays open, or shut, across it.
// It holds no carriage return but, now and then, one just before its line feed: the text is then
// counted where it lies, window by window, rather than from a copy without carriage returns.
std::string line_without(Generator& generator, const Delimiters& delimiters,
                         std::string_view avoided) {
    for (;;) {
        std::string line;
        const std::size_t length = generator.below(80);
        while (line.size() < length) {
            const char byte = random_byte(generator, delimiters, false);
            if (byte != '\r') {
                line += byte;
            }
        }
        line += generator.one_in(3) ? "\r\n" : "\n";
        if (line.find(avoided) == std::string::npos) {
            return line;
        }
    }
}

// Comments and runs of code of up to a few windows each, one after the other in one block. How
// the scan looks for the end delimiter in a window depends on how much of the window before it
// lay inside a comment; every way must count alike.
TEST(LineCounterAgreement, LongCommentsBetweenLongRunsOfCode) {
    Generator generator{31};
    for (const Delimiters& delimiters :
         {Delimiters{"/*", "*/"}, Delimiters{"//", "()"}, Delimiters{"#", "#"}}) {
        std::string text;
        for (int part = 0; part < 12; ++part) {
            const std::size_t comment_end = text.size() + 64 + generator.below(20000);
            text += delimiters.start + "\n";
            while (text.size() < comment_end) {
                text += line_without(generator, delimiters, delimiters.end);
            }
            text += delimiters.end + "\n";
            const std::size_t code_end = text.size() + 64 + generator.below(20000);
            while (text.size() < code_end) {
                text += line_without(generator, delimiters, delimiters.start);
            }
        }
        expect_agreement(text, delimiters, "comments and code");
    }
}

// A delimiter, a NUL, a carriage return or a line of exactly one piece's length, shifted byte by
// byte across the edge between two 64-byte chunks and between two scanned stretches.
TEST(LineCounterAgreement, TrickyLinesAcrossChunkAndStretchEdges) {
    const Delimiters c_style{"/*", "*/"};
    const std::string piece_long_line =
        std::string(317, 'x') + "\n" + std::string(318, 'y') + "\n" + std::string(319, '*') + "/\n";
    const std::string blank_run(130, ' ');
    const std::string tricky[] = {
        // Long runs with nothing that matters: what came before them on the line must carry over.
        "x" + blank_run + "\n\n",
        "a /*" + blank_run + "\nb */\n",
        "/*\nb" + blank_run + "*/\nc\n",
        "a /* b\nc */ d\n/* e */\n"s,
        "  /*\n\n*/\n"s,
        "x\0/*\ny */\n"s,
        "/\r*\r\nq *\r/\n"s,
        piece_long_line,
        // CR LF line ends, counted in place, beside lone carriage returns and around the piece
        // length, where a carriage return moves the cut.
        "a /* b\r\nc */\r\n\r\nx\r\r\ny\r"s,
        std::string(316, 'x') + "\r\n" + std::string(317, '*') + "\r\n/" + std::string(317, 'y') +
            "\r\r\n" + std::string(400, ' ') + "/*\r\n",
    };
    for (const std::string& tail : tricky) {
        for (std::size_t edge : {std::size_t{64}, std::size_t{8192}}) {
            for (std::size_t shift = 0; shift < 80; ++shift) {
                std::string text;
                while (text.size() + 40 < edge - 40 + shift) {
                    text += "int value = 12; // some code here\n";
                }
                text.append(edge - 40 + shift - text.size(), ' ');
                text += tail;
                expect_agreement(text, c_style, "shift " + std::to_string(shift));
            }
        }
    }
}

// ---- Stretches: parts of a text that begin just after a line feed, counted apart ----

bool comment_can_open(const Delimiters& delimiters) {
    return !delimiters.start.empty() && !delimiters.end.empty();
}

StretchCount count_stretch_in_blocks(std::string_view text, std::size_t block_size,
                                     const Delimiters& delimiters) {
    StretchCounter counter;
    start_stretch_count(counter, delimiters);
    in_blocks(text, block_size, [&](const unsigned char* data, std::size_t size) {
        count_stretch_block(counter, data, size, delimiters);
    });
    return finish_stretch_count(counter, delimiters);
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

// A stretch's count, for each state it may begin in, must be the piece-by-piece count of its
// bytes alone from that state, and leave the comment as that count does.
::testing::AssertionResult stretch_matches_pieces(std::string_view stretch,
                                                  const StretchCount& counted,
                                                  const Delimiters& delimiters) {
    for (const bool begins_inside : {false, true}) {
        if (begins_inside && !comment_can_open(delimiters)) {
            break;
        }
        bool in_comment = begins_inside;
        const FileCounts expected = count_text_by_pieces(stretch, delimiters, in_comment);
        if (counted.counts[begins_inside] != expected ||
            counted.leaves_comment_open[begins_inside] != in_comment) {
            return ::testing::AssertionFailure()
                   << "stretch " << shown(stretch) << " begun "
                   << (begins_inside ? "inside" : "outside") << " a comment: got "
                   << ::testing::PrintToString(counted.counts[begins_inside]) << ", leaves open "
                   << counted.leaves_comment_open[begins_inside] << "; expected "
                   << ::testing::PrintToString(expected) << ", leaves open " << in_comment;
        }
    }
    return ::testing::AssertionSuccess();
}

// Cuts `text` in two at every line feed, and at all of them at once: each stretch agrees with the
// pieces from both states, and the stretches joined agree with the whole text's count.
void expect_stretches_agree(std::string_view text, const Delimiters& delimiters,
                            Generator& generator, std::string_view label) {
    const FileCounts expected = count_text_by_pieces(text, delimiters);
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
            ADD_FAILURE() << label << ": delimiters " << shown(delimiters.start) << " "
                          << shown(delimiters.end) << ", cut at " << cut << ": " << first.message()
                          << second.message() << "\n  joined   " << ::testing::PrintToString(joined)
                          << "\n  expected " << ::testing::PrintToString(expected) << "\n  text "
                          << shown(text);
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
        << label << ": cut at every line feed, delimiters " << shown(delimiters.start) << " "
        << shown(delimiters.end) << ", text " << shown(text);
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
    }
}

// The file's stretches as planned, each counted with positioned reads of one open file, joined:
// the same counts as the whole file's, for stretches of every small length, so that their planned
// ends fall on every kind of byte.
class FileStretches : public ::testing::Test {
  protected:
    void TearDown() override { std::remove(path_.c_str()); }

    FileCounts count_in_stretches(std::string_view text, std::uint64_t length,
                                  const Delimiters& delimiters) {
        write_scratch_file(path_, text);
        const std::optional<FileHandle> file = open_file(path_).file;
        EXPECT_TRUE(file.has_value());
        if (!file) {
            return {};
        }
        const StretchPlan plan = plan_stretches(file->size_at_open, length, 0);
        std::vector<StretchCount> stretches;
        for (std::size_t index = 0; index < plan.count; ++index) {
            stretches.push_back(count_file_stretch(*file, plan, index, delimiters, *block_));
        }
        close_file(*file);
        return join_stretches(stretches.data(), stretches.size());
    }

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
            const FileCounts expected = count_text_by_pieces(text, delimiters);
            for (std::uint64_t length = 1; length <= 80; ++length) {
                ASSERT_EQ(count_in_stretches(text, length, delimiters), expected)
                    << "stretches of " << length << ", text " << shown(text);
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
    const FileCounts expected = count_text_by_pieces(text, c_style);
    for (const std::uint64_t length :
         {std::uint64_t{4096}, std::uint64_t{100000}, std::uint64_t{262144}, std::uint64_t{262145},
          std::uint64_t{500000}, std::uint64_t{2000000}}) {
        EXPECT_EQ(count_in_stretches(text, length, c_style), expected) << "stretches of " << length;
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
