// The block-wise counter must give exactly the counts of the piece-by-piece statement of the rules,
// however the bytes are cut into blocks and whichever byte scan it uses. Both are run over many
// generated inputs and compared.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "byte_scan_testing.h"
#include "line_counter.h"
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

// Each block is handed over in a buffer of its own size, so that a read past its end shows up
// under the address sanitizer.
FileCounts count_in_blocks(std::string_view text, std::size_t block_size,
                           const Delimiters& delimiters) {
    CountState state;
    std::vector<unsigned char> block;
    for (std::size_t at = 0; at < text.size(); at += block_size) {
        const std::string_view part = text.substr(at, block_size);
        block.assign(part.begin(), part.end());
        block.shrink_to_fit();
        count_block(state, block.data(), block.size(), delimiters);
    }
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

}  // namespace
