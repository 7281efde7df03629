#include "name_expansion.h"

#include <algorithm>

#include "platform.h"
#include "tree_walk.h"

namespace {

// The one search under way: the parts of the pattern that started it, and the full name given last.
// A pattern with a wildcard in its directories is searched by a walk of the tree.
bool search_active = false;
bool walking = false;
PatternParts search_parts;
TreePattern tree_pattern;
TreeWalk tree_walk;
std::string full_name_buffer;

std::optional<FoundMatch> in_search_directory(const std::optional<FoundFile>& found) {
    return found ? std::optional<FoundMatch>({*found, search_parts.directory}) : std::nullopt;
}

std::optional<FoundMatch> start_search(std::string_view pattern) {
    const SearchPattern search = split_pattern(pattern, search_parts);
    walking = split_tree_pattern(search, tree_pattern);
    if (!walking) {
        return in_search_directory(find_first(search));
    }
    start_tree_walk(tree_walk, tree_pattern, search);
    return next_tree_match(tree_walk);
}

std::optional<FoundMatch> continue_search() {
    return walking ? next_tree_match(tree_walk) : in_search_directory(find_next());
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

std::optional<Match> next_match(std::string_view pattern) {
    std::optional<FoundMatch> found;
    if (!search_active) {
        found = start_search(pattern);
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
    build_full_name(search_parts.drive, found->shown_directory, found->file.name, full_name_buffer);
    return Match{full_name_buffer, found->file.path, found->file.system_path};
}

std::optional<Match> match_to_look_up(std::string_view pattern) {
    if (search_active) {
        return std::nullopt;
    }
    const SearchPattern search = split_pattern(pattern, search_parts);
    if (split_tree_pattern(search, tree_pattern)) {
        return std::nullopt;
    }
    const std::optional<FoundFile> file = file_to_look_up(search);
    if (!file) {
        return std::nullopt;
    }
    build_full_name(search_parts.drive, search_parts.directory, file->name, full_name_buffer);
    return Match{full_name_buffer, file->path, file->system_path};
}
