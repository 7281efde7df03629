// Walking a tree for a pattern whose directories hold wildcards: 'src/*/main.c', 'src/**/*.c'.
// The walk streams: it keeps the directories from where it started down to the one it is in,
// each with the names of its subdirectories still to walk, and never the files it has given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

// A pattern's directory cut where its first part with a wildcard begins. All views are of the
// pattern the directory search was given.
struct TreePattern {
    // Where the walk starts, as typed: the pattern up to that part, leading blanks and drive
    // included. Ends in a separator, or is the drive, or is empty for the current directory.
    std::string_view start_directory;
    // The same as the full names show it: without the leading blanks and the drive.
    std::string_view shown_directory;
    // The directory parts from the first with a wildcard on, each without its separator.
    std::vector<std::string_view> parts;
    // The separator typed last, before the file's part: it joins the directories walked.
    char separator = '\\';
};

// A directory part of exactly "**" stands for any number of directories, none included.
bool is_any_depth(std::string_view part);

// Cuts `search.directory` at its first part that holds a wildcard. False, when no directory part
// holds one: the pattern is then searched as it stands.
bool split_tree_pattern(const SearchPattern& search, TreePattern& tree);

// One file that a walk, or a plain directory search, found.
struct FoundMatch {
    FoundFile file;
    // The directories from the start to the file's, as the full name shows them: the shown start
    // directory as typed, then each directory walked and its separator (for a plain search, the
    // directory as typed).
    std::string_view shown_directory;
    // No file: `shown_directory` could not be opened for want of a free descriptor, so what it
    // holds is left out. The search goes on with the rest.
    bool cannot_be_searched = false;
};

// The state of one walk. Its buffers keep their room from one walk to the next.
struct TreeWalk {
    // A set of positions in `parts`: which parts the names below a directory are still to match.
    // Position `parts.size()` is the file's part.
    using Positions = std::vector<std::uint32_t>;

    // One way into a subdirectory: by its name, to go on matching from `position`.
    struct Reach {
        std::size_t name_offset;
        std::size_t name_size;
        std::uint32_t position;
        // Where the listing that gave the name keeps its identity; `named` for a name typed in
        // the pattern, which is followed whatever it is.
        std::uint32_t identity;
    };
    static constexpr std::uint32_t named = UINT32_MAX;

    // A directory on the way down.
    struct Level {
        // The positions live here, sorted, each "**" followed by the part after it.
        Positions live;
        bool files_searched = false;
        bool subdirectories_listed = false;
        // The names of the subdirectories to walk, NUL-terminated, and the identities of those
        // a listing gave.
        std::string names;
        std::vector<DirectoryIdentity> identities;
        // Sorted by name, then by position: the reaches of one subdirectory stand together.
        std::vector<Reach> reaches;
        std::size_t next_reach = 0;
        // The reaches from here on are still to be read ahead (see `read_ahead_subdirectory`).
        std::size_t next_read_ahead = 0;
        // How much of `path` and `shown` this directory takes.
        std::size_t path_size = 0;
        std::size_t shown_size = 0;
        // How the walk came in, to come back after a subdirectory when going up does not lead
        // here: the name in the `names` of the directory above, whether a link was followed, and
        // what was found.
        std::size_t entered_offset = 0;
        std::size_t entered_size = 0;
        bool followed_link = false;
        DirectoryIdentity identity;
    };

    // The directory parts, one after another, and where each begins and ends.
    std::string part_text;
    std::vector<std::size_t> part_ends;
    std::string last_part;
    char separator = '\\';
    bool names_a_drive = false;

    // The directory being walked, as its files' paths show it, and as full names show it.
    std::string path;
    std::string shown;
    std::vector<Level> levels;
    std::size_t depth = 0;
    bool file_search_under_way = false;
    // Where the walk started, the directory of the deepest level and the one above it (none
    // once the walk has come back above it): the only directories it holds.
    WalkDirectory start;
    WalkDirectory current;
    WalkDirectory parent;
    // A directory, as full names show it, left out for want of a descriptor, to be given before
    // the walk goes on.
    std::string unsearched;
    bool unsearched_pending = false;

    TreeWalk() = default;
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;
    ~TreeWalk();
};

// Starts a walk for `tree`, whose files the last part of `search` names. A walk under way is
// dropped.
void start_tree_walk(TreeWalk& walk, const TreePattern& tree, const SearchPattern& search);

// The next file of the walk, or none, which ends it. For each directory first its own files, in
// the order of the directory search, then its subdirectories one after another, sorted by name
// as the platform compares directory names, each walked the same way. Each directory is walked
// once, so a file comes once. A directory that cannot be opened for want of a descriptor is
// given as a match that `cannot_be_searched`.
std::optional<FoundMatch> next_tree_match(TreeWalk& walk);
