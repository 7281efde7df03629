#include "name_expansion.h"

#include <algorithm>

#include "platform.h"
#include "tree_walk.h"

namespace {

// How the search under way goes on: in one directory, by a walk of the tree for a pattern with
// a wildcard in its directories, or not at all after a plain name given to be looked up later.
enum class Search { in_directory, walking, name_to_look_up };

// The one search under way: the parts of the pattern that started it, and the full name given last.
bool search_active = false;
Search search = Search::in_directory;
PatternParts search_parts;
TreePattern tree_pattern;
TreeWalk tree_walk;
std::string full_name_buffer;
std::string unsearched_buffer;

// A directory as the user would name it in a note: the drive and the directory as typed, without
// the separator that ends it, or "." for the current one.
std::string_view unsearched_directory(std::string_view shown_directory) {
    unsearched_buffer.assign(search_parts.drive).append(shown_directory);
    if (unsearched_buffer.size() > search_parts.drive.size() + 1 &&
        (unsearched_buffer.back() == '\\' || unsearched_buffer.back() == '/')) {
        unsearched_buffer.pop_back();
    }
    if (unsearched_buffer.empty()) {
        unsearched_buffer.push_back('.');
    }
    return unsearched_buffer;
}

std::optional<FoundMatch> in_search_directory(const std::optional<FoundFile>& found) {
    return found ? std::optional<FoundMatch>({*found, search_parts.directory}) : std::nullopt;
}

std::optional<FoundMatch> start_search(std::string_view pattern, PlainNames plain_names) {
    const SearchPattern searched = split_pattern(pattern, search_parts);
    if (split_tree_pattern(searched, tree_pattern)) {
        search = Search::walking;
        start_tree_walk(tree_walk, tree_pattern, searched);
        return next_tree_match(tree_walk);
    }
    if (plain_names == PlainNames::look_up_later) {
        if (const std::optional<FoundFile> file = file_to_look_up(searched)) {
            search = Search::name_to_look_up;
            return in_search_directory(file);
        }
    }
    search = Search::in_directory;
    const std::optional<FoundFile> found = find_first(searched);
    if (!found && directory_lacked_descriptor()) {
        // Nothing more comes of this search.
        search = Search::name_to_look_up;
        return FoundMatch{FoundFile{}, search_parts.directory, true};
    }
    return in_search_directory(found);
}

std::optional<FoundMatch> continue_search() {
    switch (search) {
        case Search::in_directory:
            return in_search_directory(find_next());
        case Search::walking:
            return next_tree_match(tree_walk);
        case Search::name_to_look_up:
            break;
    }
    return std::nullopt;
}

}  // namespace

SearchPattern split_pattern(std::string_view pattern, PatternParts& parts, bool with_drives) {
    parts.drive.clear();
    parts.directory.clear();
    SearchPattern search;
    std::size_t at = std::min(pattern.find_first_not_of(' '), pattern.size());
    search.names_a_drive = with_drives && pattern.size() - at >= 2 && pattern[at + 1] == ':';
    if (search.names_a_drive) {
        parts.drive.assign(pattern.substr(at, 2));
        at += 2;
    }
    // The search is given every byte as typed, so its directory keeps the leading blanks too. A
    // drive with no separator after it is a directory of its own: that drive's current one.
    std::size_t last_part_at = search.names_a_drive ? at : 0;
    const std::size_t last_separator = pattern.find_last_of("\\/");
    if (last_separator != std::string_view::npos) {
        last_part_at = last_separator + 1;
        // A separator in the place of the drive letter belongs to the drive.
        if (last_separator >= at) {
            parts.directory.assign(pattern.substr(at, last_part_at - at));
        }
    }
    search.directory = pattern.substr(0, last_part_at);
    search.last_part = pattern.substr(last_part_at);
    return search;
}

void build_full_name(std::string_view drive, std::string_view directory,
                     std::string_view entry_name, std::string& full_name) {
    full_name.clear();
    if (!drive.empty()) {
        full_name += drive[0];
        full_name += ':';
    }
    if (!directory.empty()) {
        full_name += directory;
        if (full_name.back() != '\\' && full_name.back() != '/') {
            full_name += '\\';
        }
    }
    full_name += entry_name;
    for (char& character : full_name) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - 'a' + 'A');
        }
    }
}

std::optional<Match> next_match(std::string_view pattern, PlainNames plain_names) {
    std::optional<FoundMatch> found;
    if (!search_active) {
        found = start_search(pattern, plain_names);
        if (!found) {
            return std::nullopt;
        }
        search_active = true;
    } else {
        found = continue_search();
        if (!found) {
            search_active = false;
            return std::nullopt;
        }
    }
    if (found->cannot_be_searched) {
        const std::string_view directory = unsearched_directory(found->shown_directory);
        Match unsearched{directory, directory, {}};
        unsearched.cannot_be_searched = true;
        return unsearched;
    }
    build_full_name(search_parts.drive, found->shown_directory, found->file.name, full_name_buffer);
    return Match{full_name_buffer, found->file.path, found->file.system_path,
                 search != Search::name_to_look_up};
}
