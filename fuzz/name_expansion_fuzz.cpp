// Taking a pattern apart and building the full name of a file found.
//
// Input: one byte that chooses the mode, then NUL-separated fields.
// - Even mode: a pattern and an entry name, split with drives when the mode's second bit is set,
//   as on Windows, or without, as on POSIX. The pattern's parts, what the directory search is
//   given and where a walk of the tree starts with which directory parts are checked against a
//   split written here, and the full name against drive, directory and entry name put together
//   here.
// - Odd mode: a drive, a directory and an entry name taken as they are, as parts that no split
//   made (a directory need not end in a separator then), and the full name checked the same way.
// Every string lives in storage of its own size, so that a read past its end is caught.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "name_expansion.h"
#include "tree_walk.h"

namespace {

// A copy of `text` in storage of exactly its size.
struct ExactCopy {
    std::unique_ptr<char[]> bytes;
    std::string_view view;
};

ExactCopy exact_copy(const std::string& text) {
    ExactCopy copy{std::make_unique<char[]>(text.size()), {}};
    text.copy(copy.bytes.get(), text.size());
    copy.view = std::string_view(copy.bytes.get(), text.size());
    return copy;
}

bool is_separator(char character) {
    return character == '\\' || character == '/';
}

std::string in_capitals(std::string text) {
    for (char& character : text) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - ('a' - 'A'));
        }
    }
    return text;
}

// What the full name must be, put together piece by piece.
std::string expected_full_name(const PatternParts& parts, const std::string& entry_name) {
    std::string expected;
    if (!parts.drive.empty()) {
        expected = parts.drive.substr(0, 1) + ":";
    }
    expected += parts.directory;
    if (!parts.directory.empty() && !is_separator(parts.directory.back())) {
        expected += "\\";
    }
    return in_capitals(expected + entry_name);
}

// The pattern taken apart by walking it once from the front.
PatternParts expected_parts(const std::string& pattern, bool with_drives) {
    std::size_t at = 0;
    while (at < pattern.size() && pattern[at] == ' ') {
        ++at;
    }
    PatternParts parts;
    if (with_drives && pattern.size() - at >= 2 && pattern[at + 1] == ':') {
        parts.drive = pattern.substr(at, 2);
        at += 2;
    }
    std::size_t rest_at = at;
    for (std::size_t position = at; position < pattern.size(); ++position) {
        if (is_separator(pattern[position])) {
            rest_at = position + 1;
        }
    }
    parts.directory = pattern.substr(at, rest_at - at);
    return parts;
}

// Where the last part of the pattern begins for the directory search: after the last separator
// anywhere, or else after a drive, or else at the start.
std::size_t expected_last_part_at(const std::string& pattern, const PatternParts& parts) {
    for (std::size_t position = pattern.size(); position > 0; --position) {
        if (is_separator(pattern[position - 1])) {
            return position;
        }
    }
    if (parts.drive.empty()) {
        return 0;
    }
    std::size_t at = 0;
    while (pattern[at] == ' ') {
        ++at;
    }
    return at + 2;
}

// A walk's start and parts: the directory taken apart at every separator after the drive, or
// after a \\?\ that begins it, and cut before the first part with a wildcard; none when no part
// has one.
struct ExpectedTree {
    std::string start_directory;
    std::string shown_directory;
    std::vector<std::string> parts;
    char separator = 0;
};

std::optional<ExpectedTree> expected_tree(const std::string& directory, bool names_a_drive) {
    std::size_t blanks = 0;
    while (blanks < directory.size() && directory[blanks] == ' ') {
        ++blanks;
    }
    std::size_t parts_from = names_a_drive ? std::min(blanks + 2, directory.size()) : 0;
    if (directory.rfind("\\\\?\\", 0) == 0) {
        parts_from = 4;
    }
    std::vector<std::size_t> part_starts;
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t position = parts_from; position < directory.size(); ++position) {
        if (!is_separator(directory[position])) {
            part += directory[position];
            continue;
        }
        part_starts.push_back(position - part.size());
        parts.push_back(part);
        part.clear();
    }
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (parts[index].find_first_of("*?") == std::string::npos) {
            continue;
        }
        ExpectedTree tree;
        tree.start_directory = directory.substr(0, part_starts[index]);
        const std::size_t shown_from = names_a_drive ? parts_from : blanks;
        if (shown_from < tree.start_directory.size()) {
            tree.shown_directory = tree.start_directory.substr(shown_from);
        }
        tree.parts.assign(parts.begin() + static_cast<std::ptrdiff_t>(index), parts.end());
        tree.separator = directory.back();
        return tree;
    }
    return std::nullopt;
}

void check_tree_split(const SearchPattern& search) {
    static TreePattern tree;
    const bool walks = split_tree_pattern(search, tree);
    const std::optional<ExpectedTree> expected =
        expected_tree(std::string(search.directory), search.names_a_drive);
    FUZZ_CHECK(walks == expected.has_value());
    if (!walks) {
        return;
    }
    FUZZ_CHECK(tree.start_directory == expected->start_directory);
    // The start is the pattern's own bytes.
    FUZZ_CHECK(tree.start_directory.data() == search.directory.data());
    FUZZ_CHECK(tree.shown_directory == expected->shown_directory);
    FUZZ_CHECK(tree.parts.size() == expected->parts.size());
    for (std::size_t index = 0; index < tree.parts.size(); ++index) {
        FUZZ_CHECK(tree.parts[index] == expected->parts[index]);
    }
    FUZZ_CHECK(tree.separator == expected->separator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input{data, size};
    const unsigned mode = take_byte(input);
    PatternParts parts;
    if (mode % 2 == 0) {
        const std::string pattern = take_field(input);
        const ExactCopy pattern_copy = exact_copy(pattern);
        const bool with_drives = (mode / 2) % 2 == 1;
        const SearchPattern search = split_pattern(pattern_copy.view, parts, with_drives);
        const PatternParts expected = expected_parts(pattern, with_drives);
        FUZZ_CHECK(parts.drive == expected.drive);
        FUZZ_CHECK(parts.directory == expected.directory);
        // The search is given the pattern itself, cut in two.
        const std::size_t last_part_at = expected_last_part_at(pattern, expected);
        FUZZ_CHECK(search.directory.data() == pattern_copy.view.data());
        FUZZ_CHECK(search.directory.size() == last_part_at);
        FUZZ_CHECK(search.last_part.data() == pattern_copy.view.data() + last_part_at);
        FUZZ_CHECK(search.last_part.size() == pattern.size() - last_part_at);
        FUZZ_CHECK(search.names_a_drive == !expected.drive.empty());
        check_tree_split(search);
    } else {
        parts.drive = take_field(input);
        parts.directory = take_field(input);
    }
    const std::string entry_name = take_field(input);
    const ExactCopy entry_copy = exact_copy(entry_name);
    // The buffer holds the name built before, which must not show through.
    static std::string full_name = "LEFT OVER FROM AN EARLIER NAME";
    build_full_name(parts.drive, parts.directory, entry_copy.view, full_name);
    FUZZ_CHECK(full_name == expected_full_name(parts, entry_name));
    return 0;
}
