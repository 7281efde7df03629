#include "wildcard.h"

namespace {

unsigned char fold_case(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

bool same_letter(char pattern_char, char name_char) {
    return fold_case(static_cast<unsigned char>(pattern_char)) ==
           fold_case(static_cast<unsigned char>(name_char));
}

// Greedy matching that falls back only to the last star seen: each star can only ever have to
// swallow more, so the work stays within pattern length times name length.
bool match_with_stars(std::string_view pattern, std::string_view name) {
    std::size_t pattern_at = 0;
    std::size_t name_at = 0;
    std::size_t star_at = std::string_view::npos;
    std::size_t star_name_at = 0;
    while (name_at < name.size()) {
        if (pattern_at < pattern.size() && pattern[pattern_at] == '*') {
            star_at = pattern_at++;
            star_name_at = name_at;
        } else if (pattern_at < pattern.size() &&
                   (pattern[pattern_at] == '?' ||
                    same_letter(pattern[pattern_at], name[name_at]))) {
            ++pattern_at;
            ++name_at;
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
    if (match_with_stars(pattern, name)) {
        return true;
    }
    // "NAME.*" names NAME itself too: a name without a dot has an empty extension.
    return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           match_with_stars(pattern.substr(0, pattern.size() - 2), name);
}
