// The block-wise counter must give exactly the counts of the piece-by-piece statement of the rules,
// however the bytes are cut into blocks and whichever byte scan it uses. Both are run over many
// generated inputs and compared.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "byte_scan_testing.h"
#include "line_counter.h"
#include "line_counter_test_texts.h"
#include "records.h"

using namespace std::string_literals;

namespace {

FileCounts count_in_blocks(std::string_view text, std::size_t block_size,
                           const CommentSyntax& syntax) {
    CountState state;
    in_blocks(text, block_size, [&](const unsigned char* data, std::size_t size) {
        count_block(state, data, size, syntax);
    });
    return finish_count(state, syntax);
}

const char* scan_name(ByteScan scan) {
    switch (scan) {
        case ByteScan::portable:
            return "portable";
        case ByteScan::sse2:
            return "SSE2";
        case ByteScan::avx2:
            return "AVX2";
        case ByteScan::avx512:
            return "AVX-512";
        default:
            return "fastest";
    }
}

// Every scan that this build and this processor have.
std::vector<ByteScan> available_scans() {
    std::vector<ByteScan> scans;
    for (const ByteScan scan :
         {ByteScan::portable, ByteScan::sse2, ByteScan::avx2, ByteScan::avx512}) {
        if (select_byte_scan(scan)) {
            scans.push_back(scan);
        }
    }
    select_byte_scan(ByteScan::fastest);
    return scans;
}

// Compares the block-wise count of `text` in every block size and with every scan with the
// piece-by-piece count. Reports the first disagreement only, with what it takes to find it again.
void expect_agreement(std::string_view text, const CommentSyntax& syntax, std::string_view label) {
    OpenComment in_comment = 0;
    const FileCounts expected = count_text_by_pieces(text, syntax, in_comment);
    for (const ByteScan scan : available_scans()) {
        select_byte_scan(scan);
        std::vector<std::size_t> sizes = block_sizes;
        sizes.push_back(text.size() > 0 ? text.size() : 1);
        for (const std::size_t block_size : sizes) {
            const FileCounts got = count_in_blocks(text, block_size, syntax);
            if (got != expected) {
                select_byte_scan(ByteScan::fastest);
                ADD_FAILURE() << label << ": delimiters " << shown_pairs(syntax) << ", "
                              << text.size() << " bytes, scan " << scan_name(scan) << ", blocks of "
                              << block_size << "\n  got      " << ::testing::PrintToString(got)
                              << "\n  expected " << ::testing::PrintToString(expected)
                              << "\n  text " << shown(text);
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

TEST(LineCounterAgreement, ShortRandomTextsWithSeveralPairs) {
    Generator generator{20261225};
    for (const CommentSyntax& syntax : several_pair_syntaxes) {
        for (int input = 0; input < 150; ++input) {
            const std::string text = random_text(generator, syntax, 1 + generator.below(12));
            expect_agreement(text, syntax, "short input " + std::to_string(input));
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
    for (const CommentSyntax& syntax : several_pair_syntaxes) {
        const std::string text = random_text(generator, syntax, 2500);
        expect_agreement(text, syntax, "long input under several pairs");
    }
}

// Generated text with no NUL, carriage return or Ctrl-Z: under a syntax whose lines are sorted by
// bits, or with no start, such text is counted straight from the scan, chunk by chunk, and handed
// to the windows only where a line outgrows a piece and at the end.
TEST(LineCounterAgreement, LongTextsWithoutNulsOrCarriageReturns) {
    Generator generator{91};
    const auto plain = [](std::string text) {
        for (char& byte : text) {
            if (byte == '\r' || byte == '\0' || byte == '\x1A') {
                byte = ' ';
            }
        }
        return text;
    };
    for (const Delimiters& delimiters :
         {Delimiters{"//", ""}, Delimiters{"#", ""}, Delimiters{"/*", "*/"}, Delimiters{"", ""},
          Delimiters{"", "*/"}}) {
        for (int input = 0; input < 3; ++input) {
            const std::string text = plain(random_text(generator, delimiters, 900 + 1800 * input));
            expect_agreement(text, delimiters, "long input without NULs " + std::to_string(input));
        }
    }
    for (const CommentSyntax& syntax :
         {syntax_of({{"//", ""}, {"/*", "*/"}}), syntax_of({{"/*", "*/"}, {"//", ""}}),
          syntax_of({{"--", ""}, {"{-", "-}"}})}) {
        for (int input = 0; input < 3; ++input) {
            const std::string text = plain(random_text(generator, syntax, 900 + 1800 * input));
            expect_agreement(text, syntax, "long input without NULs under several pairs");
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

// The same under several pairs: long comments of each pair that can leave one open, holding the
// other pairs' delimiters, between long runs of code with line comments.
TEST(LineCounterAgreement, LongCommentsOfEachPairBetweenLongRunsOfCode) {
    Generator generator{57};
    for (const CommentSyntax& syntax :
         {syntax_of({{"//", ""}, {"/*", "*/"}}), syntax_of({{"--", ""}, {"--[[", "]]"}}),
          syntax_of({{"#", ""}, {"<!--", "-->"}, {"(*", "*)"}})}) {
        std::string text;
        for (int part = 0; part < 12; ++part) {
            const Delimiters& block = syntax.pairs[1 + generator.below(syntax.count - 1)];
            const Delimiters& line = syntax.pairs[0];
            const std::size_t comment_end = text.size() + 64 + generator.below(20000);
            text += block.start + "\n";
            while (text.size() < comment_end) {
                text += line_without(generator, Delimiters{line.start, ""}, block.end);
            }
            text += block.end + "\n";
            const std::size_t code_end = text.size() + 64 + generator.below(20000);
            while (text.size() < code_end) {
                std::string code = line_without(generator, block, block.start);
                if (generator.one_in(4)) {
                    code.insert(0, line.start);
                }
                text += code;
            }
        }
        expect_agreement(text, syntax, "comments and code under several pairs");
    }
}

// Copies of `line`, then blanks, up to `shift` bytes past the point 40 bytes before `edge`: what
// follows begins there, so that as `shift` grows it moves byte by byte across the edge.
std::string lines_up_to_edge(std::string_view line, std::size_t edge, std::size_t shift) {
    std::string text;
    while (text.size() + 40 < edge - 40 + shift) {
        text += line;
    }
    text.append(edge - 40 + shift - text.size(), ' ');
    return text;
}

// A delimiter, a NUL, a carriage return or a line of exactly one piece's length, shifted byte by
// byte across the edge between two 64-byte chunks and between two scanned stretches.
TEST(LineCounterAgreement, TrickyLinesAcrossChunkAndStretchEdges) {
    const Delimiters c_style{"/*", "*/"};
    const CommentSyntax cpp_style = syntax_of({{"//", ""}, {"/*", "*/"}});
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
        // What a line does to the comment, decided from bytes far apart: an end long before the
        // start that opens one, a start first after a long blank run, and lines that each turn
        // the comment over, from open to shut and back, many to a chunk.
        "x */" + blank_run + "/* y\nz\n",
        blank_run + "/* a */ b\n" + blank_run + "/* c\nd */\n",
        "*/ /*\n*/ /*\n*/ /*\n*/ /*\n*/ /*\n*/ /*\n*/ /*\n*/ /*\n*/ /*\n*/ /*\n*/ /*\nq\n"s,
    };
    for (const std::string& tail : tricky) {
        for (std::size_t edge : {std::size_t{64}, std::size_t{8192}}) {
            for (std::size_t shift = 0; shift < 80; ++shift) {
                const std::string text =
                    lines_up_to_edge("int value = 12; // some code here\n", edge, shift) + tail;
                expect_agreement(text, c_style, "shift " + std::to_string(shift));
                expect_agreement(text, cpp_style, "shift " + std::to_string(shift));
            }
        }
    }
}

// Lines with no delimiter, then one whose outcome the straight count carries from chunk to chunk,
// shifted byte by byte across the edge between two chunks and between two scanned stretches: an
// end before a long blank run and a start after it, with an end after it or not; a chunk with a
// start whose last byte is a line feed, then a blank line; a line comment whose line ends in the
// next chunk.
TEST(LineCounterAgreement, TextWithoutDelimitersAcrossChunkEdges) {
    const std::string blank_run(130, ' ');
    const std::string tails[] = {
        "x */" + blank_run + "/* y\nz\n", "x */" + blank_run + "/* y */\nz\n",
        "a // b /* c\n\n\n  \nd\n",       "a /* b\n\n c */\n\ne\n",
        "// " + blank_run + "\n\nf\n",
    };
    const Delimiters line_comment{"//", ""};
    const CommentSyntax cpp_style = syntax_of({{"//", ""}, {"/*", "*/"}});
    for (const std::string& tail : tails) {
        for (std::size_t edge : {std::size_t{128}, std::size_t{8192}}) {
            for (std::size_t shift = 0; shift < 80; ++shift) {
                const std::string text =
                    lines_up_to_edge("int value = 12; / no delimiter * here\n", edge, shift) +
                    tail + "int after = 1;\n" + std::string(200, 'q') + "\n";
                expect_agreement(text, line_comment, "shift " + std::to_string(shift));
                expect_agreement(text, cpp_style, "shift " + std::to_string(shift));
            }
        }
    }
}

// Runs of chunks without a candidate are counted a run at a time, outside a comment and inside
// one; each case ends such a run in another way: a candidate, a line that outgrows a piece, a NUL,
// a lone carriage return, the end of a comment, the end of the text. The comments are long enough
// for the windows after the first to be scanned with their end candidates.
TEST(LineCounterAgreement, RunsOfChunksWithoutCandidates) {
    const Delimiters c_style{"/*", "*/"};
    const CommentSyntax cpp_style = syntax_of({{"//", ""}, {"/*", "*/"}});
    std::string comment_body;
    std::string comment_body_crlf;
    for (int line = 0; line < 700; ++line) {
        const std::string text = line % 5 == 4 ? "   " : " * no end on this line, 42";
        comment_body += text + "\n";
        comment_body_crlf += text + "\r\n";
    }
    const std::string long_line = "a" + std::string(700, 'b') + "\n";
    const std::string cases[] = {
        "int x;\n" + long_line + "int y; /* z */\n",
        "/*\n" + comment_body + " */ int after;\n",
        "/*\n" + comment_body_crlf + " */ int after;\r\n\r\n",
        "/*\n" + comment_body + long_line + comment_body + "*/\n" + long_line,
        "/*\n" + comment_body + "x\0 */\n"s + comment_body + "*/\n",
        "/*\n" + comment_body + "lone\rreturn */\n" + comment_body,
        "/*\n" + comment_body,
    };
    for (const std::string& tail : cases) {
        for (std::size_t shift = 0; shift < 70; shift += 7) {
            const std::string text = std::string(shift, ' ') + "int w;\n" + tail;
            expect_agreement(text, c_style, "shift " + std::to_string(shift));
            expect_agreement(text, cpp_style, "shift " + std::to_string(shift));
        }
    }
}

}  // namespace
