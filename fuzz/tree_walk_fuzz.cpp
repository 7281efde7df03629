// The names a pattern gives, walk or plain search, against a plain recursive matcher, over a tree
// of directories, files and links to directories (loops too) kept in memory. The directory search
// is this target's own, with the rules of the POSIX one: files and directories sorted byte by
// byte, names that begin with '.' hidden from a pattern that does not begin with '.', plain names
// looked up directly, links followed when named and never entered by a wildcard. The walk goes
// from directory to directory as by descriptor, holding few at once, back up by the parent link
// and, where that does not lead back (a link followed), again from the start. Built with
// QUESK_FUZZ_ON_DISK (the target fuzz_tree_walk_on_disk), the tree is made on a disk instead and
// walked by the platform layer itself, by descriptor.
//
// Input: a byte with the number of entries to make, three bytes for each (the directory it goes
// in, what it is, its name), then the pattern as a list of bytes that each choose a piece of it.
// Checks that next_match gives each name the matcher finds, once, in the order of the walk, with
// the full name in capitals, and comes to an end.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "name_expansion.h"
#include "platform.h"
#include "platform_testing.h"
#include "settings.h"
#include "tree_walk.h"
#include "wildcard.h"

namespace {

// The names of the tree, and the pieces of a pattern: what a walk meets.
constexpr const char* entry_names[] = {"a",   "b",   "B", "ab",  "ba", ".a",
                                       "a.c", "b.c", "c", "x y", "c:"};
constexpr const char* pattern_pieces[] = {"/", "\\", "*", "**", "?", "a",  "b",   "B", ".",
                                          "c", ".c", "x", " ",  "y", "..", "*.c", ":"};
constexpr std::size_t most_results = 4096;
constexpr std::size_t most_visits = 20000;

enum class Kind { directory, file, link };

struct Node {
    Kind kind;
    std::string name;
    int parent;
    // A link's directory.
    int target;
    std::vector<int> children;
};

std::vector<Node> tree;
bool went_above_the_top = false;

bool is_separator(char character) {
    return character == '/' || character == '\\';
}

int child_named(int directory, std::string_view name) {
    for (const int child : tree[directory].children) {
        if (tree[child].name == name) {
            return child;
        }
    }
    return -1;
}

// The directory a name leads to from `directory`, following links; none when it leads to none.
std::optional<int> step(int directory, std::string_view name) {
    if (name.empty() || name == ".") {
        return directory;
    }
    if (name == "..") {
        // The top's parent is the top here; on a disk it is not.
        went_above_the_top |= directory == 0;
        return tree[directory].parent;
    }
    const int child = child_named(directory, name);
    if (child < 0 || tree[child].kind == Kind::file) {
        return std::nullopt;
    }
    return tree[child].kind == Kind::link ? tree[child].target : child;
}

// The directory a path leads to from the top, which is the current directory and '/' alike.
std::optional<int> resolve(std::string_view path) {
    int directory = 0;
    std::size_t begin = 0;
    for (std::size_t at = 0; at <= path.size(); ++at) {
        if (at == path.size() || is_separator(path[at])) {
            const std::optional<int> next = step(directory, path.substr(begin, at - begin));
            if (!next) {
                return std::nullopt;
            }
            directory = *next;
            begin = at + 1;
        }
    }
    return directory;
}

bool is_listed(std::string_view name, std::string_view part) {
    return name.front() != '.' || part.front() == '.';
}

// The files a last part names in `directory`, sorted.
std::vector<std::string> files_named(int directory, std::string_view last_part) {
    std::vector<std::string> names;
    if (last_part.empty()) {
        return names;
    }
    if (!has_wildcards(last_part)) {
        const int child = child_named(directory, last_part);
        if (child >= 0 && tree[child].kind == Kind::file) {
            names.emplace_back(last_part);
        }
        return names;
    }
    for (const int child : tree[directory].children) {
        const Node& node = tree[child];
        if (node.kind == Kind::file && is_listed(node.name, last_part) &&
            wildcard_match(last_part, node.name)) {
            names.push_back(node.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<int> directories_named(int directory, std::string_view part) {
    std::vector<int> found;
    for (const int child : tree[directory].children) {
        const Node& node = tree[child];
        if (node.kind == Kind::directory && is_listed(node.name, part) &&
            wildcard_match(part, node.name)) {
            found.push_back(child);
        }
    }
    return found;
}

#ifndef QUESK_FUZZ_ON_DISK
// The directory search that the name expansion and the walk use.
std::vector<std::string> search_names;
std::size_t search_next = 0;
std::string search_directory;
std::string found_path;

std::optional<FoundFile> give_next() {
    if (search_next == search_names.size()) {
        search_names.clear();
        return std::nullopt;
    }
    const std::string& name = search_names[search_next++];
    found_path = search_directory + name;
    return FoundFile{name, found_path, found_path};
}
#endif

// What the matcher works out: every path that the pattern names, and the label of each.
struct Reference {
    const std::vector<std::string>& parts;
    std::string last_part;
    char separator;
    std::set<std::pair<std::string, std::size_t>> seen;
    std::set<std::string> paths;

    // Whether the ways through the tree were too many to follow: several '**' with links named
    // between them multiply them, and the input is then passed over.
    bool too_many() const { return paths.size() > most_results || seen.size() > most_visits; }

    void walk(int directory, const std::string& path, std::size_t position) {
        if (too_many() || !seen.insert({path, position}).second) {
            return;
        }
        if (position == parts.size()) {
            for (const std::string& name : files_named(directory, last_part)) {
                paths.insert(path + name);
            }
            return;
        }
        const std::string& part = parts[position];
        if (is_any_depth(part)) {
            walk(directory, path, position + 1);
            for (const int child : directories_named(directory, "*")) {
                walk(child, path + tree[child].name + separator, position);
            }
        } else if (has_wildcards(part)) {
            for (const int child : directories_named(directory, part)) {
                walk(child, path + tree[child].name + separator, position + 1);
            }
        } else if (const std::optional<int> next = step(directory, part)) {
            walk(*next, path + part + separator, position + 1);
        }
    }
};

// Whether `left` comes before `right` in a walk, both after the start: at the first name where
// they part, a file before a directory, and otherwise by name.
bool walks_before(std::string_view left, std::string_view right, char separator) {
    for (;;) {
        const std::size_t left_end = left.find(separator);
        const std::size_t right_end = right.find(separator);
        const std::string_view left_name = left.substr(0, left_end);
        const std::string_view right_name = right.substr(0, right_end);
        const bool left_file = left_end == std::string_view::npos;
        const bool right_file = right_end == std::string_view::npos;
        if (left_name != right_name || left_file || right_file) {
            if (left_file != right_file) {
                return left_file;
            }
            return left_name < right_name;
        }
        left.remove_prefix(left_end + 1);
        right.remove_prefix(right_end + 1);
    }
}

std::string in_capitals(std::string text) {
    for (char& character : text) {
        if (character >= 'a' && character <= 'z') {
            character = static_cast<char>(character - ('a' - 'A'));
        }
    }
    return text;
}

void build_tree(FuzzInput& input) {
    tree.assign(1, Node{Kind::directory, "", 0, 0, {}});
    std::vector<int> directories{0};
    const unsigned entries = take_byte(input) % 48;
    for (unsigned entry = 0; entry < entries; ++entry) {
        const int parent = directories[take_byte(input) % directories.size()];
        const unsigned kind = take_byte(input);
        const char* name = entry_names[take_byte(input) % std::size(entry_names)];
        if (child_named(parent, name) >= 0) {
            continue;
        }
        const int node = static_cast<int>(tree.size());
        tree.push_back(Node{static_cast<Kind>(kind % 3), name, parent, 0, {}});
        tree[parent].children.push_back(node);
        if (tree[node].kind == Kind::link) {
            tree[node].target = directories[(kind / 3) % directories.size()];
        } else if (tree[node].kind == Kind::directory) {
            directories.push_back(node);
        }
    }
}

#ifdef QUESK_FUZZ_ON_DISK
// The tree made on a disk, in a scratch directory of its own, for the platform layer itself.
std::string disk_top;

std::string path_on_disk(int node) {
    return node == 0 ? disk_top : path_on_disk(tree[node].parent) + "/" + tree[node].name;
}

void make_tree_on_disk() {
    if (disk_top.empty()) {
        char scratch[] = "/tmp/quesk_tree_walk_fuzz_XXXXXX";
        FUZZ_CHECK(::mkdtemp(scratch) != nullptr);
        disk_top = scratch;
    }
    std::error_code ignored;
    std::filesystem::remove_all(disk_top, ignored);
    std::filesystem::create_directory(disk_top);
    for (std::size_t node = 1; node < tree.size(); ++node) {
        const std::string path = path_on_disk(static_cast<int>(node));
        switch (tree[node].kind) {
            case Kind::directory:
                std::filesystem::create_directory(path);
                break;
            case Kind::file:
                std::ofstream(path) << "x\n";
                break;
            case Kind::link:
                std::filesystem::create_directory_symlink(path_on_disk(tree[node].target), path);
                break;
        }
    }
}
#endif

}  // namespace

#ifndef QUESK_FUZZ_ON_DISK
bool names_have_drives() {
    return false;
}

bool directory_lacked_descriptor() {
    return false;
}

std::optional<FoundFile> find_first(const SearchPattern& pattern) {
    search_names.clear();
    search_next = 0;
    if (pattern.names_a_drive) {
        return std::nullopt;
    }
    const std::optional<int> directory = resolve(pattern.directory);
    if (!directory) {
        return std::nullopt;
    }
    search_directory.assign(pattern.directory);
    search_names = files_named(*directory, pattern.last_part);
    return give_next();
}

std::optional<FoundFile> find_next() {
    return give_next();
}

// Every name of this tree is searched for; none is left to be looked up later.
std::optional<FoundFile> file_to_look_up(const SearchPattern&) {
    search_names.clear();
    search_next = 0;
    return std::nullopt;
}

// The directories a walk holds, by the node each is; a walk holds four at most, as the POSIX
// one does with its descriptors.
constexpr std::size_t most_held = 4;
std::vector<int> held(most_held, -1);

std::optional<WalkDirectory> hold(int directory) {
    for (std::size_t slot = 0; slot < held.size(); ++slot) {
        if (held[slot] < 0) {
            held[slot] = directory;
            return WalkDirectory{static_cast<std::int32_t>(slot)};
        }
    }
    FUZZ_CHECK(!"a walk holds more than four directories");
    return std::nullopt;
}

int node_of(WalkDirectory directory) {
    FUZZ_CHECK(directory.slot >= 0 && static_cast<std::size_t>(directory.slot) < held.size());
    FUZZ_CHECK(held[directory.slot] >= 0);
    return held[directory.slot];
}

std::optional<WalkDirectory> open_walk_start(const SearchPattern& pattern, std::string& path) {
    const std::optional<int> directory = resolve(pattern.directory);
    if (pattern.names_a_drive || !directory) {
        return std::nullopt;
    }
    path.assign(pattern.directory);
    return hold(*directory);
}

std::optional<WalkDirectory> open_walk_subdirectory(WalkDirectory parent, std::string_view name,
                                                    bool follow_link,
                                                    const DirectoryIdentity* expected) {
    const int from = node_of(parent);
    std::optional<int> directory;
    if (follow_link || name == "..") {
        directory = step(from, name);
    } else {
        const int child = child_named(from, name);
        if (child >= 0 && tree[child].kind == Kind::directory) {
            directory = child;
        }
    }
    if (!directory || (expected != nullptr && expected->inode != std::uint64_t(*directory))) {
        return std::nullopt;
    }
    return hold(*directory);
}

DirectoryIdentity identity_of(WalkDirectory directory) {
    return {0, static_cast<std::uint64_t>(node_of(directory))};
}

void close_walk_directory(WalkDirectory directory) {
    if (directory.slot >= 0) {
        node_of(directory);
        held[directory.slot] = -1;
    }
}

void append_walked_name(std::string& path, std::string_view name, char separator) {
    path.append(name).push_back(separator);
}

std::optional<FoundFile> find_first_in(WalkDirectory directory, std::string_view path,
                                       std::string_view last_part) {
    search_names.clear();
    search_next = 0;
    search_directory.assign(path);
    search_names = files_named(node_of(directory), last_part);
    return give_next();
}

bool list_walk_subdirectories(WalkDirectory directory, std::string_view part, std::string& names,
                              std::vector<DirectoryIdentity>& identities) {
    if (part.empty()) {
        return false;
    }
    // Backwards, so that the walk has to sort them.
    const std::vector<int> found = directories_named(node_of(directory), part);
    for (auto child = found.rbegin(); child != found.rend(); ++child) {
        names.append(tree[*child].name);
        names.push_back('\0');
        identities.push_back({0, static_cast<std::uint64_t>(*child)});
    }
    return true;
}

int compare_directory_names(std::string_view left, std::string_view right) {
    return left.compare(right);
}

// The walk asks to read ahead only a subdirectory of a directory it holds that a listing gave,
// by the identity the listing found.
bool read_ahead_subdirectory(WalkDirectory directory, std::string_view, std::string_view name,
                             const DirectoryIdentity& expected, bool) {
    const int child = child_named(node_of(directory), name);
    FUZZ_CHECK(child >= 0 && tree[child].kind == Kind::directory);
    FUZZ_CHECK(expected.inode == static_cast<std::uint64_t>(child));
    return true;
}

void drop_read_ahead(WalkDirectory, std::string_view, std::string_view) {}

void stop_reading_ahead() {}

#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input{data, size};
    build_tree(input);
    std::string pattern;
    while (input.size > 0 && pattern.size() < 64) {
        pattern += pattern_pieces[take_byte(input) % std::size(pattern_pieces)];
    }

    // The start of the walk and its parts, as the expansion cuts them.
    PatternParts parts;
    const SearchPattern search = split_pattern(pattern, parts);
    TreePattern cut;
    std::vector<std::string> walk_parts;
    std::string start = std::string(search.directory);
    std::string shown = parts.directory;
    char separator = '/';
    if (split_tree_pattern(search, cut)) {
        walk_parts.assign(cut.parts.begin(), cut.parts.end());
        start = std::string(cut.start_directory);
        shown = std::string(cut.shown_directory);
        separator = cut.separator;
    }
    Reference reference{walk_parts, std::string(search.last_part), separator, {}, {}};
    went_above_the_top = false;
    const std::optional<int> top = search.names_a_drive ? std::nullopt : resolve(start);
    if (top) {
        reference.walk(*top, "", 0);
    }
    if (reference.too_many()) {
        return 0;
    }

#ifdef QUESK_FUZZ_ON_DISK
    // On a disk, the top has a parent and '/' is the root of the whole system.
    if (went_above_the_top || (!start.empty() && is_separator(start.front()))) {
        return 0;
    }
    make_tree_on_disk();
    // Every directory the walk asks to be read ahead is read before it goes into the next, and
    // for half the inputs stays open with its listing for the walk to take; for half of them the
    // readers wait awake for more.
    allow_directories_ahead(
        true, 2, size % 4 < 2 ? most_listings_held_open : 0,
        size / 4 % 2 == 0 ? readers_wait_awake_for : std::chrono::microseconds{0});
    read_ahead_below_for_testing(size % 2 == 0);
    set_before_opening_subdirectory_for_testing(
        [](std::string_view) { wait_for_read_ahead_for_testing(); });
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(disk_top);
    // The paths keep the typed directory as typed, and the walk joins the names it finds by '/'.
    constexpr char path_separator = '/';
#else
    const char path_separator = separator;
#endif
    std::vector<std::string> given;
    while (const std::optional<Match> match = next_match(pattern)) {
        FUZZ_CHECK(given.size() < most_results);
        const std::string path(match->path);
        FUZZ_CHECK(path.compare(0, start.size(), start) == 0);
        std::string below = path.substr(start.size());
        std::replace(below.begin(), below.end(), path_separator, separator);
        // No drive gets this far: there are none here.
        FUZZ_CHECK(match->full_name == in_capitals(shown + below));
        FUZZ_CHECK(given.empty() || walks_before(given.back(), below, separator));
        given.push_back(below);
    }
#ifdef QUESK_FUZZ_ON_DISK
    std::filesystem::current_path(before);
#else
    // A walk that has ended holds no directory.
    FUZZ_CHECK(std::count(held.begin(), held.end(), -1) == static_cast<std::ptrdiff_t>(most_held));
#endif
    FUZZ_CHECK(std::set<std::string>(given.begin(), given.end()) == reference.paths);
    return 0;
}
