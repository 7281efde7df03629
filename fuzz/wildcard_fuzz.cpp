// The wildcard matcher against a plain recursive matcher.
//
// Input: a pattern up to a NUL, then a name. Both are at most 200 bytes, so that the reference,
// which remembers every pair of positions it has settled, stays small. Also checks that a name
// without wildcards, taken as a pattern, matches itself with its letters in the other case.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "text_encoding.h"
#include "wildcard.h"

namespace {

constexpr std::size_t longest = 200;

char in_capitals(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - ('a' - 'A'))
                                                : character;
}

// The bytes of the character that begins at `at` of a UTF-8 name; 0 inside one, where none begins.
std::size_t character_length(std::string_view name, std::size_t at) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80) {
        return 1;
    }
    if (byte < 0xC0) {
        return 0;
    }
    return byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// Whether pattern[p...] matches name[n...]: '*' any run, '?' any one character (of a name in
// UTF-8, the whole sequence; of any other name, one byte), letters of either case alike. Each pair
// is worked out once.
struct Reference {
    std::string_view pattern;
    std::string_view name;
    std::vector<signed char> settled;
    bool by_character = is_utf8(name);

    bool matches(std::size_t p, std::size_t n) {
        signed char& known = settled[p * (name.size() + 1) + n];
        if (known < 0) {
            known = work_out(p, n) ? 1 : 0;
        }
        return known == 1;
    }

    bool work_out(std::size_t p, std::size_t n) {
        if (p == pattern.size()) {
            return n == name.size();
        }
        if (pattern[p] == '*') {
            return matches(p + 1, n) || (n < name.size() && matches(p, n + 1));
        }
        if (n == name.size()) {
            return false;
        }
        if (pattern[p] == '?') {
            const std::size_t length = by_character ? character_length(name, n) : 1;
            return length > 0 && matches(p + 1, n + length);
        }
        return in_capitals(pattern[p]) == in_capitals(name[n]) && matches(p + 1, n + 1);
    }
};

// The letters a to z and A to Z each turned into the other case.
std::string other_case(std::string text) {
    for (char& character : text) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - ('a' - 'A'));
        } else if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character + ('a' - 'A'));
        }
    }
    return text;
}

bool reference_match(std::string_view pattern, std::string_view name) {
    Reference whole{pattern, name,
                    std::vector<signed char>((pattern.size() + 1) * (name.size() + 1), -1)};
    if (whole.matches(0, 0)) {
        return true;
    }
    // "NAME.*" also names NAME without any extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        const std::string_view stem = pattern.substr(0, pattern.size() - 2);
        Reference cut{stem, name,
                      std::vector<signed char>((stem.size() + 1) * (name.size() + 1), -1)};
        return cut.matches(0, 0);
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input{data, size};
    const std::string pattern = take_field(input).substr(0, longest);
    const std::string name = take_field(input).substr(0, longest);
    // Copies of exactly their size, so that a read past the end is caught.
    const auto pattern_bytes = std::make_unique<char[]>(pattern.size());
    const auto name_bytes = std::make_unique<char[]>(name.size());
    pattern.copy(pattern_bytes.get(), pattern.size());
    name.copy(name_bytes.get(), name.size());
    const std::string_view pattern_view(pattern_bytes.get(), pattern.size());
    const std::string_view name_view(name_bytes.get(), name.size());

    FUZZ_CHECK(wildcard_match(pattern_view, name_view) == reference_match(pattern, name));
    // A name taken as a pattern matches itself in either case.
    if (name.find_first_of("*?") == std::string::npos) {
        const std::string swapped = other_case(name);
        FUZZ_CHECK(wildcard_match(name_view, swapped));
        FUZZ_CHECK(wildcard_match(swapped, name_view));
    }
    FUZZ_CHECK(has_wildcards(pattern_view) ==
               (pattern.find('*') != std::string::npos || pattern.find('?') != std::string::npos));
    return 0;
}
