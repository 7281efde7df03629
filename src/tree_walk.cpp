#include "tree_walk.h"

#include <algorithm>

#include "wildcard.h"

namespace {

constexpr std::string_view separators = "\\/";
// A path that begins so is taken by Windows as it stands, with no limit to its length: the '?'
// is part of that form, not a wildcard.
constexpr std::string_view verbatim_path_prefix = "\\\\?\\";
// What the listing for a "**" asks for: every directory a wildcard may enter.
constexpr std::string_view every_name = "*";

using Positions = TreeWalk::Positions;
using Level = TreeWalk::Level;
using Reach = TreeWalk::Reach;

std::uint32_t file_position(const TreeWalk& walk) {
    return static_cast<std::uint32_t>(walk.part_ends.size());
}

std::string_view part_at(const TreeWalk& walk, std::uint32_t position) {
    const std::size_t begin = position == 0 ? 0 : walk.part_ends[position - 1];
    return std::string_view(walk.part_text).substr(begin, walk.part_ends[position] - begin);
}

// Adds `position` to the sorted `live`, and with a "**" the part after it, which the "**" lets
// match in the same directory by standing for no directory at all.
void make_live(const TreeWalk& walk, std::uint32_t position, Positions& live) {
    for (;;) {
        const auto at = std::lower_bound(live.begin(), live.end(), position);
        if (at != live.end() && *at == position) {
            return;
        }
        live.insert(at, position);
        if (position == file_position(walk) || !is_any_depth(part_at(walk, position))) {
            return;
        }
        ++position;
    }
}

std::string_view name_of(const Level& level, const Reach& reach) {
    return std::string_view(level.names).substr(reach.name_offset, reach.name_size);
}

// Goes down into the directory now at the end of `path`, with the parts `reaches` lead to.
// The room for it is made beforehand (see `make_room_below`), so that the reaches, which belong
// to the directory above, stay where they are.
void enter(TreeWalk& walk, const Reach* reaches_begin, const Reach* reaches_end) {
    Level& level = walk.levels[walk.depth++];
    level.live.clear();
    for (const Reach* reach = reaches_begin; reach != reaches_end; ++reach) {
        make_live(walk, reach->position, level.live);
    }
    level.files_searched = false;
    level.subdirectories_listed = false;
    level.names.clear();
    level.reaches.clear();
    level.next_reach = 0;
    level.path_size = walk.path.size();
    level.shown_size = walk.shown.size();
}

void make_room_below(TreeWalk& walk) {
    if (walk.levels.size() == walk.depth) {
        walk.levels.emplace_back();
    }
}

// Where the part at `position` leads for a directory it matches: a "**" stays, to match deeper.
std::uint32_t position_below(const TreeWalk& walk, std::uint32_t position) {
    return is_any_depth(part_at(walk, position)) ? position : position + 1;
}

std::string_view listing_for(const TreeWalk& walk, std::uint32_t position) {
    const std::string_view part = part_at(walk, position);
    return is_any_depth(part) ? every_name : part;
}

// Gathers every way into a subdirectory that the parts live in the directory allow. A plain part
// is taken by its name without a look, as a named directory is, and so is followed even when it
// is a link; one that does not lead to a directory is passed over when the walk goes in. Parts
// that list the same names share one listing.
void list_reaches(TreeWalk& walk, Level& level) {
    const Positions& live = level.live;
    const std::uint32_t files = file_position(walk);
    for (std::size_t index = 0; index < live.size() && live[index] != files; ++index) {
        const std::uint32_t position = live[index];
        const std::string_view part = part_at(walk, position);
        if (!has_wildcards(part)) {
            level.reaches.push_back({level.names.size(), part.size(), position + 1});
            level.names.append(part);
            level.names.push_back('\0');
            continue;
        }
        const std::string_view listing = listing_for(walk, position);
        const auto listed_before = [&](std::uint32_t earlier) {
            return has_wildcards(part_at(walk, earlier)) && listing_for(walk, earlier) == listing;
        };
        if (std::any_of(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(index),
                        listed_before)) {
            continue;
        }
        std::size_t name_at = level.names.size();
        list_subdirectories(SearchPattern{walk.path, listing, walk.names_a_drive}, level.names);
        while (name_at < level.names.size()) {
            const std::size_t name_size = level.names.find('\0', name_at) - name_at;
            for (std::size_t later = index; later < live.size() && live[later] != files; ++later) {
                if (listed_before(live[later])) {
                    level.reaches.push_back(
                        {name_at, name_size, position_below(walk, live[later])});
                }
            }
            name_at += name_size + 1;
        }
    }
    std::sort(level.reaches.begin(), level.reaches.end(),
              [&level](const Reach& left, const Reach& right) {
                  const int order =
                      compare_directory_names(name_of(level, left), name_of(level, right));
                  return order != 0 ? order < 0 : left.position < right.position;
              });
}

}  // namespace

bool is_any_depth(std::string_view part) {
    return part == "**";
}

bool split_tree_pattern(const SearchPattern& search, TreePattern& tree) {
    const std::string_view directory = search.directory;
    const std::size_t typed_at = std::min(directory.find_first_not_of(' '), directory.size());
    // Leading blanks belong to the first part, as the directory search is given them; the full
    // names leave them out.
    std::size_t parts_at = 0;
    std::size_t shown_at = typed_at;
    if (search.names_a_drive) {
        parts_at = std::min(typed_at + 2, directory.size());
        shown_at = parts_at;
    }
    std::size_t part_at = parts_at;
    if (directory.starts_with(verbatim_path_prefix)) {
        part_at = verbatim_path_prefix.size();
    }
    for (;;) {
        const std::size_t part_end = directory.find_first_of(separators, part_at);
        if (part_end == std::string_view::npos) {
            return false;
        }
        if (has_wildcards(directory.substr(part_at, part_end - part_at))) {
            break;
        }
        part_at = part_end + 1;
    }
    tree.start_directory = directory.substr(0, part_at);
    tree.shown_directory = tree.start_directory.substr(std::min(shown_at, part_at));
    tree.parts.clear();
    while (part_at < directory.size()) {
        const std::size_t part_end = directory.find_first_of(separators, part_at);
        tree.parts.push_back(directory.substr(part_at, part_end - part_at));
        part_at = part_end + 1;
    }
    tree.separator = directory.back();
    return true;
}

void start_tree_walk(TreeWalk& walk, const TreePattern& tree, const SearchPattern& search) {
    walk.part_text.clear();
    walk.part_ends.clear();
    for (const std::string_view part : tree.parts) {
        walk.part_text.append(part);
        walk.part_ends.push_back(walk.part_text.size());
    }
    walk.last_part.assign(search.last_part);
    walk.separator = tree.separator;
    walk.names_a_drive = search.names_a_drive;
    walk.path.assign(tree.start_directory);
    walk.shown.assign(tree.shown_directory);
    walk.depth = 0;
    walk.file_search_under_way = false;
    // With no name to match, no directory holds a match: there is nothing to walk.
    if (walk.last_part.empty()) {
        return;
    }
    const Reach start{0, 0, 0};
    make_room_below(walk);
    enter(walk, &start, &start + 1);
}

std::optional<TreeMatch> next_tree_match(TreeWalk& walk) {
    for (;;) {
        if (walk.file_search_under_way) {
            if (const std::optional<FoundFile> found = find_next()) {
                return TreeMatch{*found, walk.shown};
            }
            walk.file_search_under_way = false;
        }
        if (walk.depth == 0) {
            return std::nullopt;
        }
        make_room_below(walk);
        Level& level = walk.levels[walk.depth - 1];
        if (!level.files_searched) {
            level.files_searched = true;
            if (level.live.back() == file_position(walk)) {
                const std::optional<FoundFile> found =
                    find_first(SearchPattern{walk.path, walk.last_part, walk.names_a_drive});
                if (found) {
                    walk.file_search_under_way = true;
                    return TreeMatch{*found, walk.shown};
                }
            }
            continue;
        }
        if (!level.subdirectories_listed) {
            level.subdirectories_listed = true;
            list_reaches(walk, level);
        }
        if (level.next_reach == level.reaches.size()) {
            if (--walk.depth > 0) {
                const Level& parent = walk.levels[walk.depth - 1];
                walk.path.resize(parent.path_size);
                walk.shown.resize(parent.shown_size);
            }
            continue;
        }
        // Every way into one subdirectory at once, so that it is walked once.
        const std::size_t first = level.next_reach;
        const std::string_view name = name_of(level, level.reaches[first]);
        std::size_t end = first + 1;
        while (end < level.reaches.size() &&
               compare_directory_names(name_of(level, level.reaches[end]), name) == 0) {
            ++end;
        }
        level.next_reach = end;
        walk.path.append(name).push_back(walk.separator);
        walk.shown.append(name).push_back(walk.separator);
        enter(walk, level.reaches.data() + first, level.reaches.data() + end);
    }
}
