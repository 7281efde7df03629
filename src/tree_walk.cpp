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

// The start is let go of only when the walk ends.
void let_go_of(const TreeWalk& walk, WalkDirectory& directory) {
    if (directory.slot != walk.start.slot) {
        close_walk_directory(directory);
    }
    directory = WalkDirectory{};
}

// The directory above the deepest level, when the walk holds it: the start's, or none.
WalkDirectory above_after_coming_back(const TreeWalk& walk) {
    return walk.depth == 2 ? walk.start : WalkDirectory{};
}

// When the directory just failed to open for want of a descriptor, it is to be told of: `shown`
// and then `name`, a subdirectory's.
void note_if_unsearched(TreeWalk& walk, std::string_view shown, std::string_view name) {
    if (directory_lacked_descriptor()) {
        walk.unsearched.assign(shown).append(name);
        walk.unsearched_pending = true;
    }
}

void let_go_of_all(TreeWalk& walk) {
    stop_reading_ahead();
    let_go_of(walk, walk.current);
    let_go_of(walk, walk.parent);
    close_walk_directory(walk.start);
    walk.start = WalkDirectory{};
    walk.depth = 0;
}

// Goes down into `directory`, now at the end of `path`, with the parts `reaches` lead to; when
// it was `entered` by a typed name, only those a typed name leads to. The room for it is made
// beforehand (see `make_room_below`), so that the reaches, which belong to the directory above,
// stay where they are.
void enter(TreeWalk& walk, WalkDirectory directory, const Reach* reaches_begin,
           const Reach* reaches_end, const Reach& entered) {
    const bool only_named = entered.identity == TreeWalk::named;
    Level& level = walk.levels[walk.depth++];
    level.live.clear();
    for (const Reach* reach = reaches_begin; reach != reaches_end; ++reach) {
        if (!only_named || reach->identity == TreeWalk::named) {
            make_live(walk, reach->position, level.live);
        }
    }
    level.files_searched = false;
    level.subdirectories_listed = false;
    level.names.clear();
    level.identities.clear();
    level.reaches.clear();
    level.next_reach = 0;
    level.next_read_ahead = 0;
    level.path_size = walk.path.size();
    level.shown_size = walk.shown.size();
    level.entered_offset = entered.name_offset;
    level.entered_size = entered.name_size;
    level.followed_link = only_named;
    level.identity = identity_of(directory);
    let_go_of(walk, walk.parent);
    walk.parent = walk.current;
    walk.current = directory;
}

// Opens the subdirectory that the reaches lead to: by the name a listing found, as it found it,
// or else, when a typed name leads there too, as that name is followed. `entered` is the reach
// whose name it was opened by.
std::optional<WalkDirectory> open_reached(const TreeWalk& walk, const Level& level,
                                          const Reach* reaches_begin, const Reach* reaches_end,
                                          const Reach*& entered) {
    const auto is_named = [](const Reach& reach) { return reach.identity == TreeWalk::named; };
    const Reach* listed = std::find_if_not(reaches_begin, reaches_end, is_named);
    const Reach* named = std::find_if(reaches_begin, reaches_end, is_named);
    if (listed != reaches_end) {
        entered = listed;
        const std::optional<WalkDirectory> opened = open_walk_subdirectory(
            walk.current, name_of(level, *listed), false, &level.identities[listed->identity]);
        if (opened || named == reaches_end) {
            return opened;
        }
    }
    entered = named;
    return open_walk_subdirectory(walk.current, name_of(level, *named), true, nullptr);
}

// Back in the directory of the level now deepest, after one below it: held still when the one
// below was a leaf, else by its parent link when that leads to it still, else again from the
// start by the names the walk came in by. A level
// that cannot be found again is passed over with those below it, as a directory that cannot be
// read is.
void come_back(TreeWalk& walk) {
    if (walk.parent.slot >= 0) {
        let_go_of(walk, walk.current);
        walk.current = walk.parent;
        walk.parent = above_after_coming_back(walk);
        return;
    }
    const std::optional<WalkDirectory> parent =
        open_walk_subdirectory(walk.current, "..", false, &walk.levels[walk.depth - 1].identity);
    let_go_of(walk, walk.current);
    walk.parent = above_after_coming_back(walk);
    if (parent) {
        walk.current = *parent;
        return;
    }
    walk.current = walk.start;
    for (std::size_t index = 1; index < walk.depth; ++index) {
        const Level& level = walk.levels[index];
        const std::string_view name = std::string_view(walk.levels[index - 1].names)
                                          .substr(level.entered_offset, level.entered_size);
        const std::optional<WalkDirectory> opened =
            open_walk_subdirectory(walk.current, name, level.followed_link, &level.identity);
        if (!opened) {
            walk.depth = index;
            walk.path.resize(walk.levels[index - 1].path_size);
            walk.shown.resize(walk.levels[index - 1].shown_size);
            note_if_unsearched(walk, walk.shown, name);
            if (walk.unsearched_pending) {
                walk.unsearched.push_back(walk.separator);
            }
            walk.parent = above_after_coming_back(walk);
            return;
        }
        let_go_of(walk, walk.current);
        walk.current = *opened;
    }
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
            level.reaches.push_back(
                {level.names.size(), part.size(), position + 1, TreeWalk::named});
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
        auto identity = static_cast<std::uint32_t>(level.identities.size());
        list_walk_subdirectories(walk.current, listing, level.names, level.identities);
        while (name_at < level.names.size()) {
            const std::size_t name_size = level.names.find('\0', name_at) - name_at;
            for (std::size_t later = index; later < live.size() && live[later] != files; ++later) {
                if (listed_before(live[later])) {
                    level.reaches.push_back(
                        {name_at, name_size, position_below(walk, live[later]), identity});
                }
            }
            name_at += name_size + 1;
            ++identity;
        }
    }
    std::sort(level.reaches.begin(), level.reaches.end(),
              [&level](const Reach& left, const Reach& right) {
                  const int order =
                      compare_directory_names(name_of(level, left), name_of(level, right));
                  return order != 0 ? order < 0 : left.position < right.position;
              });
}

// Where the reaches into the subdirectory that the reach at `first` leads to end: they stand
// together.
std::size_t group_end(const Level& level, std::size_t first) {
    const std::string_view name = name_of(level, level.reaches[first]);
    std::size_t end = first + 1;
    while (end < level.reaches.size() &&
           compare_directory_names(name_of(level, level.reaches[end]), name) == 0) {
        ++end;
    }
    return end;
}

// Asks for the subdirectories that the deepest level leads to after the one the walk goes into
// now (whose reaches end at `entering_end`) to be read ahead, in the walk's order, as far as
// there is room: each by the name its listing found. One reached only by a typed name is read
// by the walk itself.
void read_ahead_of(TreeWalk& walk, Level& level, std::size_t entering_end) {
    std::size_t at = std::max(level.next_read_ahead, entering_end);
    while (at < level.reaches.size()) {
        const std::size_t end = group_end(level, at);
        const Reach* listed =
            std::find_if(level.reaches.data() + at, level.reaches.data() + end,
                         [](const Reach& reach) { return reach.identity != TreeWalk::named; });
        // Reached only by a "**" that the file's part follows, it and every directory below it
        // match the same parts, and a listing gives their names.
        const bool walked_alike = end - at == 1 && listed != level.reaches.data() + end &&
                                  listed->position + 1 == file_position(walk) &&
                                  is_any_depth(part_at(walk, listed->position));
        if (listed != level.reaches.data() + end &&
            !read_ahead_subdirectory(walk.current, walk.path, name_of(level, *listed),
                                     level.identities[listed->identity], walked_alike)) {
            break;
        }
        at = end;
    }
    level.next_read_ahead = at;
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
    walk.shown.assign(tree.shown_directory);
    let_go_of_all(walk);
    walk.file_search_under_way = false;
    walk.unsearched_pending = false;
    // With no name to match, no directory holds a match: there is nothing to walk.
    if (walk.last_part.empty()) {
        return;
    }
    const std::optional<WalkDirectory> start = open_walk_start(
        SearchPattern{tree.start_directory, search.last_part, search.names_a_drive}, walk.path);
    if (!start) {
        note_if_unsearched(walk, tree.shown_directory, {});
        return;
    }
    walk.start = *start;
    walk.current = *start;
    // The start is entered as by its listing: every part lives there.
    const Reach from_start{0, 0, 0, 0};
    make_room_below(walk);
    enter(walk, *start, &from_start, &from_start + 1, from_start);
}

TreeWalk::~TreeWalk() {
    let_go_of_all(*this);
}

std::optional<FoundMatch> next_tree_match(TreeWalk& walk) {
    for (;;) {
        if (walk.file_search_under_way) {
            if (const std::optional<FoundFile> found = find_next()) {
                return FoundMatch{*found, walk.shown};
            }
            walk.file_search_under_way = false;
        }
        if (walk.unsearched_pending) {
            walk.unsearched_pending = false;
            return FoundMatch{FoundFile{}, walk.unsearched, true};
        }
        if (walk.depth == 0) {
            let_go_of_all(walk);
            return std::nullopt;
        }
        make_room_below(walk);
        Level& level = walk.levels[walk.depth - 1];
        if (!level.files_searched) {
            level.files_searched = true;
            if (level.live.back() == file_position(walk)) {
                const std::optional<FoundFile> found =
                    find_first_in(walk.current, walk.path, walk.last_part);
                if (found) {
                    walk.file_search_under_way = true;
                    return FoundMatch{*found, walk.shown};
                }
            }
            continue;
        }
        if (!level.subdirectories_listed) {
            level.subdirectories_listed = true;
            list_reaches(walk, level);
        }
        if (level.next_reach == level.reaches.size()) {
            drop_read_ahead(walk.current, walk.path, {});
            if (--walk.depth > 0) {
                const Level& parent = walk.levels[walk.depth - 1];
                walk.path.resize(parent.path_size);
                walk.shown.resize(parent.shown_size);
                come_back(walk);
            }
            continue;
        }
        // Every way into one subdirectory at once, so that it is walked once.
        const std::size_t first = level.next_reach;
        const std::string_view name = name_of(level, level.reaches[first]);
        const std::size_t end = group_end(level, first);
        level.next_reach = end;
        // What was read ahead of the subdirectories passed over, or of those below them, is not
        // to be taken now.
        drop_read_ahead(walk.current, walk.path, name);
        read_ahead_of(walk, level, end);
        const Reach* reaches_begin = level.reaches.data() + first;
        const Reach* reaches_end = level.reaches.data() + end;
        const Reach* entered = nullptr;
        std::optional<WalkDirectory> opened =
            open_reached(walk, level, reaches_begin, reaches_end, entered);
        if (!opened && directory_lacked_descriptor() && walk.parent.slot >= 0 &&
            walk.parent.slot != walk.start.slot) {
            // The directory above is found again without being held (see `come_back`): its
            // descriptor may be the one this directory needs.
            let_go_of(walk, walk.parent);
            opened = open_reached(walk, level, reaches_begin, reaches_end, entered);
        }
        if (!opened) {
            note_if_unsearched(walk, walk.shown, name);
            if (walk.unsearched_pending) {
                walk.unsearched.push_back(walk.separator);
            }
            continue;
        }
        append_walked_name(walk.path, name, walk.separator);
        walk.shown.append(name).push_back(walk.separator);
        enter(walk, *opened, reaches_begin, reaches_end, *entered);
    }
}
