#include "wildcard.h"

#include <algorithm>

#include "text_encoding.h"

namespace {

unsigned char fold_case(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

bool same_letter(char pattern_char, char name_char) {
    return fold_case(static_cast<unsigned char>(pattern_char)) ==
           fold_case(static_cast<unsigned char>(name_char));
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// How many bytes a '?' at `at` takes: by character, the whole sequence that begins there, and
// none inside a sequence, where no character begins, or for a sequence that the end of `name`
// cuts (where the name's tail is matched apart); otherwise one byte.
std::size_t question_mark_length(std::string_view name, std::size_t at, bool by_character) {
    const auto lead = static_cast<unsigned char>(name[at]);
    if (!by_character || lead < 0x80) {
        return 1;
    }
    if (is_continuation(lead)) {
        return 0;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return length <= name.size() - at ? length : 0;
}

// How many bytes of `name` from `at` on one character of the pattern matches: 0 when it does not.
std::size_t bytes_taken(char pattern_char, std::string_view name, std::size_t at,
                        bool by_character) {
    if (pattern_char == '?') {
        return question_mark_length(name, at, by_character);
    }
    return same_letter(pattern_char, name[at]) ? 1 : 0;
}

// Greedy matching that falls back only to the last star seen: each star can only ever have to
// swallow more, so the work stays within pattern length times name length. That holds with '?'
// taking a whole character too: from a later start, each step ends no earlier.
bool match_with_stars(std::string_view pattern, std::string_view name, bool by_character) {
    // Plain characters after the last star can only be matched by the end of the name: they are
    // compared there at once, which for a pattern such as "*.h" is the whole match, and the rest
    // of the pattern, its stars last, is left the rest of the name.
    const std::size_t last_star = pattern.rfind('*');
    if (last_star != std::string_view::npos) {
        const std::string_view tail = pattern.substr(last_star + 1);
        if (tail.find('?') == std::string_view::npos) {
            if (tail.size() > name.size() ||
                !std::equal(tail.begin(), tail.end(), name.end() - tail.size(), same_letter)) {
                return false;
            }
            pattern.remove_suffix(tail.size());
            name.remove_suffix(tail.size());
            if (pattern.find_first_not_of('*') == std::string_view::npos) {
                return true;
            }
        }
    }
    std::size_t pattern_at = 0;
    std::size_t name_at = 0;
    std::size_t star_at = std::string_view::npos;
    std::size_t star_name_at = 0;
    while (name_at < name.size()) {
        if (pattern_at < pattern.size() && pattern[pattern_at] == '*') {
            star_at = pattern_at++;
            star_name_at = name_at;
            continue;
        }
        const std::size_t taken =
            pattern_at < pattern.size()
                ? bytes_taken(pattern[pattern_at], name, name_at, by_character)
                : 0;
        if (taken > 0) {
            ++pattern_at;
            name_at += taken;
        } else if (star_at != std::string_view::npos) {
            pattern_at = star_at + 1;
            name_at = ++star_name_at;
        } else {
            return false;
        }
    }
    while (pattern_at < pattern.size() && pattern[pattern_at] == '*') {
        ++pattern_at;
    }
    return pattern_at == pattern.size();
}

}  // namespace

bool has_wildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    // Only a '?' needs to know where the characters begin.
    const bool by_character = pattern.find('?') != std::string_view::npos && is_utf8(name);
    if (match_with_stars(pattern, name, by_character)) {
        return true;
    }
    // "NAME.*" names NAME itself too: a name without a dot has an empty extension.
    return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           match_with_stars(pattern.substr(0, pattern.size() - 2), name, by_character);
}
