// UTF-8, decided here for the whole program: whether text is well-formed, and the sequences it is
// made of. Names inside the program are UTF-8; Windows speaks UTF-16. The conversions between the
// two let every UTF-16 name go there and back unchanged: a lone surrogate, which a Windows name
// may hold although it is no character, is carried in the three-byte form that UTF-8 would give
// its value (the form known as WTF-8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8: every sequence complete and in its shortest form, no
// surrogate, nothing above U+10FFFF.
bool is_utf8(std::string_view text);

// True for the bytes that go on a character in UTF-8 (10xxxxxx): in well-formed UTF-8 every
// character has exactly one byte that is not one of them.
inline bool is_utf8_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The sequence that `text` (not empty) begins with: how many bytes it takes and whether it is
// well-formed. An ill-formed one covers its lead byte and the continuation bytes that could still
// have begun a well-formed sequence, the unit that one U+FFFD stands for.
struct Utf8Sequence {
    std::size_t length;
    bool well_formed;
};
Utf8Sequence next_utf8_sequence(std::string_view text);

// The length of `text` without the unfinished sequence at its end, if any: the bytes that could
// still become a character once the rest of it arrives.
std::size_t length_of_finished_sequences(std::string_view text);

// Appends the UTF-16 form of `text`, UTF-8 that may hold lone surrogates. A byte that begins no
// such sequence becomes U+FFFD, the replacement character.
template <typename Unit>
void append_utf16(std::string_view text, std::basic_string<Unit>& out);

// Appends the UTF-8 form of `text`, each lone surrogate in its three-byte form, so that
// `append_utf16` gives `text` back.
template <typename Unit>
void append_utf8(std::basic_string_view<Unit> text, std::string& out);
