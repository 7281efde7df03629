// The bytes and the piece length that reading DOS text and sorting its lines are written in terms
// of, shared by the line counter and its byte scans.
#pragma once

#include <cstddef>

inline constexpr unsigned char carriage_return = 0x0D;
inline constexpr unsigned char line_feed = 0x0A;
// Ctrl-Z: the first one ends the text.
inline constexpr unsigned char end_of_text = 0x1A;

// Printable ASCII other than the digits and the blank: what makes a line other than blank.
constexpr bool is_significant(unsigned char byte) {
    return (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x7E);
}

// A line is taken in pieces of at most this many characters, its line feed included; every piece
// counts as one line, so a longer line counts as several.
inline constexpr std::size_t max_piece_length = 318;
