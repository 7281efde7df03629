/*
 * Checks and converts text between UTF-8 and UTF-16. One decoder reads a single sequence from the
 * front of a view, and the check, the sequence lookup and the conversion to UTF-16 each step
 * through text with it. The check and the lookup refuse surrogates, while the conversions carry
 * lone ones through in both directions. Both conversions append to the caller's string and keep
 * what it already holds.
 */
#include "text_encoding.h"

namespace {

constexpr char32_t replacement_character = 0xFFFD;
constexpr char32_t first_surrogate = 0xD800;
constexpr char32_t first_low_surrogate = 0xDC00;
constexpr char32_t last_surrogate = 0xDFFF;

struct Decoded {
    // 0 for an ill-formed sequence, which is also the value of a real NUL, so `well_formed` must
    // be looked at first.
    char32_t code_point;
    // How many bytes the sequence takes; for an ill-formed one, as `Utf8Sequence` says.
    std::size_t length;
    bool well_formed;
};

// The sequence at the start of `text`, not empty. The second byte's range rules out the overlong
// forms, the values above U+10FFFF and, unless they are allowed, the surrogates.
Decoded decode(std::string_view text, bool surrogates_allowed) {
    const auto byte_at = [text](std::size_t index) {
        return static_cast<unsigned char>(text[index]);
    };
    const unsigned char lead = byte_at(0);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of values below 0x80.
    // They end in the last branch with stray continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED && !surrogates_allowed) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {0, 1, false};
    }
    for (std::size_t index = 1; index < length; ++index) {
        if (index >= text.size() || byte_at(index) < low || byte_at(index) > high) {
            // `index` counts the bytes accepted so far, at least 1, so a caller that steps by it
            // moves on: E2 82 41 gives 2, and 41 is left to be read next.
            return {0, index, false};
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        value = value << 6 | (byte_at(index) & 0x3F);
        // Only the second byte has a narrower range.
        low = 0x80;
        high = 0xBF;
    }
    return {value, length, true};
}

}  // namespace

bool is_utf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const Decoded decoded = decode(text.substr(at), false);
        if (!decoded.well_formed) {
            return false;
        }
        at += decoded.length;
    }
    return true;
}

// `text` must not be empty, since the decoder reads its first byte unchecked.
Utf8Sequence next_utf8_sequence(std::string_view text) {
    const Decoded decoded = decode(text, false);
    return {decoded.length, decoded.well_formed};
}

std::size_t length_of_finished_sequences(std::string_view text) {
    // An unfinished sequence is a lead byte followed by fewer continuation bytes than it needs,
    // so it starts within the last three bytes.
    std::size_t start = text.size();
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (!is_utf8_continuation(byte)) {
            start = text.size() - back;
            break;
        }
    }
    // Either the text is empty or the bytes looked at are all continuation bytes, so nothing is
    // held back.
    if (start == text.size()) {
        return text.size();
    }
    const auto lead = static_cast<unsigned char>(text[start]);
    // Judged by the lead byte alone, not by whether the sequence is well formed. A text ending in
    // E2 82 needs 3 bytes and has 2, so the length returned stops before E2.
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return text.size() - start < needed ? start : text.size();
}

template <typename Unit>
void append_utf16(std::string_view text, std::basic_string<Unit>& out) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::size_t at = 0;
    while (at < text.size()) {
        Decoded decoded = decode(text.substr(at), true);
        if (!decoded.well_formed) {
            // A byte that begins no sequence is one U+FFFD, and the next byte is looked at anew.
            decoded = {replacement_character, 1, true};
        }
        at += decoded.length;
        const char32_t value = decoded.code_point;
        if (value < 0x10000) {
            out.push_back(static_cast<Unit>(value));
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            out.push_back(static_cast<Unit>(first_surrogate + ((value - 0x10000) >> 10)));
            out.push_back(static_cast<Unit>(first_low_surrogate + ((value - 0x10000) & 0x3FF)));
        }
    }
}

template <typename Unit>
void append_utf8(std::basic_string_view<Unit> text, std::string& out) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t value = static_cast<char16_t>(text[at]);
        // A high surrogate in the last place has no partner to look at and is written alone.
        const bool starts_pair =
            value >= first_surrogate && value < first_low_surrogate && at + 1 < text.size();
        if (starts_pair) {
            const char32_t next = static_cast<char16_t>(text[at + 1]);
            if (next >= first_low_surrogate && next <= last_surrogate) {
                value = 0x10000 + ((value - first_surrogate) << 10) + (next - first_low_surrogate);
                // The low surrogate is used up here, so the loop must not visit it again.
                ++at;
            }
        }
        if (value < 0x80) {
            out.push_back(static_cast<char>(value));
        } else if (value < 0x800) {
            out.push_back(static_cast<char>(0xC0 | value >> 6));
            out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else if (value < 0x10000) {
            // Lone surrogates come here too: D800 becomes ED A0 80, which `append_utf16` turns
            // back into D800.
            out.push_back(static_cast<char>(0xE0 | value >> 12));
            out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | value >> 18));
            out.push_back(static_cast<char>(0x80 | (value >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
    }
}

// The template bodies are in this source file, so other sources can link only to the unit types
// instantiated here.
template void append_utf16(std::string_view, std::u16string&);
template void append_utf8(std::u16string_view, std::string&);
#ifdef _WIN32
// The system's own wide characters are UTF-16 code units.
template void append_utf16(std::string_view, std::wstring&);
template void append_utf8(std::wstring_view, std::string&);
#endif
