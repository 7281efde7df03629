// What the line counter's tests share: texts generated from the bytes that the counting rules look
// at, the same every run, and the ways they are shown and handed over in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "records.h"
#include "test_support.h"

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

inline const std::vector<Delimiters> delimiter_pairs = {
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

// A syntax of the pairs given, in their order.
inline CommentSyntax syntax_of(std::initializer_list<Delimiters> pairs) {
    CommentSyntax syntax;
    syntax.count = 0;
    for (const Delimiters& pair : pairs) {
        syntax.pairs[syntax.count++] = pair;
    }
    return syntax;
}

// Syntaxes of several pairs: those of common languages, and pairs that meet in every way the rule
// tells apart (starts at one place, equal starts, a start that is another pair's end, one-byte
// pairs, empty ones, a start that begins inside another's), up to the most pairs a run takes.
inline const std::vector<CommentSyntax> several_pair_syntaxes = {
    syntax_of({{"//", ""}, {"/*", "*/"}}),
    syntax_of({{"/*", "*/"}, {"//", ""}}),
    syntax_of({{"--", ""}, {"--[[", "]]"}}),
    syntax_of({{"--", ""}, {"{-", "-}"}}),
    syntax_of({{"#", ""}, {"#", "#"}}),
    syntax_of({{"/*", "*/"}, {"*/", "/*"}}),
    syntax_of({{"#", ""}, {"{", "}"}, {";", ""}}),
    syntax_of({{"", "*/"}, {"//", ""}, {"/*", "*/"}}),
    syntax_of({{"", ""}, {"", "x"}}),
    syntax_of({{"a", "aa"}, {"aa", "a"}, {"/", "/"}}),
    syntax_of({{"*\r", "\r"}, {"/*", "/\r"}}),
    syntax_of({{"REM", ""}, {"'", ""}, {"REMARK", "ARK"}}),
    syntax_of({{"-", "<"}, {">-", "-<"}, {"->", ""}}),
    syntax_of({{"//", ""},
               {"/*", "*/"},
               {"#", ""},
               {"--", ""},
               {"{-", "-}"},
               {"<!--", "-->"},
               {"(*", "*)"},
               {"{", "}"}}),
};

// The pairs of a syntax, quoted.
inline std::string shown_pairs(const CommentSyntax& syntax) {
    std::ostringstream out;
    for (std::size_t pair = 0; pair < syntax.count; ++pair) {
        out << (pair > 0 ? ", " : "");
        print_quoted_bytes(syntax.pairs[pair].start, out);
        out << " ";
        print_quoted_bytes(syntax.pairs[pair].end, out);
    }
    return out.str();
}

inline const std::vector<std::size_t> block_sizes = {1, 2, 3, 7, 64, 317, 318, 319, 4096};

// A byte from the characters that matter to the rules, the delimiters' own among them.
inline char random_byte(Generator& generator, const Delimiters& delimiters, bool with_end_of_text) {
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
inline void append_line(std::string& text, Generator& generator, const Delimiters& delimiters,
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

inline std::string random_text(Generator& generator, const Delimiters& delimiters,
                               std::size_t lines) {
    const bool with_end_of_text = generator.one_in(8);
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        append_line(text, generator, delimiters, with_end_of_text);
    }
    return text;
}

// Generated text with the delimiters of every pair: each line strews those of one pair chosen at
// random, and, by its bytes, those of the pair after it.
inline std::string random_text(Generator& generator, const CommentSyntax& syntax,
                               std::size_t lines) {
    const bool with_end_of_text = generator.one_in(8);
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t pair = generator.below(syntax.count);
        const Delimiters& next = syntax.pairs[(pair + 1) % syntax.count];
        const Delimiters strewn{syntax.pairs[pair].start + next.start,
                                syntax.pairs[pair].end + next.end};
        std::string line_text;
        append_line(line_text, generator, strewn, with_end_of_text);
        // Whole delimiters of the pair, and of the next one, in place of the joined ones.
        for (const Delimiters* whole : {&syntax.pairs[pair], &next}) {
            if (generator.one_in(2) && !whole->start.empty()) {
                line_text.insert(generator.below(line_text.size() + 1), whole->start);
            }
            if (generator.one_in(3) && !whole->end.empty()) {
                line_text.insert(generator.below(line_text.size() + 1), whole->end);
            }
        }
        text += line_text;
    }
    return text;
}

// The bytes quoted and readable, the first 120 of them.
inline std::string shown(std::string_view bytes) {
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
