// The platform layer on POSIX systems. There is no directory search that knows wildcards, so the
// search lists the pattern's directory once, keeps the matching names sorted, and checks each
// name's file type only when it is about to be given. The same read keeps the directory's
// subdirectories, so that a walk, which asks for a directory's files and then for its
// subdirectories (by one part or several), reads each directory once. A walk goes from directory
// to directory by descriptor, so that no path the system is given grows with the depth of the
// tree, and a directory swapped for a link while it walks cannot lead it out of the tree.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "platform.h"
#include "platform_testing.h"
#include "read_ahead.h"
#include "wildcard.h"

namespace {

// The names the search still has to give: NUL-terminated, one after another, in `entry_names`.
std::string entry_names;
struct Entry {
    std::size_t offset;
    // The directory listing could not tell the type (a link, or a file system that does not say).
    bool needs_stat;
};
std::vector<Entry> entries;
std::size_t next_entry = 0;
// The directory to search as the paths of its files show it: as typed, or as the walk went there.
std::string directory_prefix;
std::string found_path;
// For a search of a held directory: that directory. What the files found are opened by before
// their names: the directory as typed with '\' turned into '/', or a held directory's prefix
// (see `append_held_prefix`).
std::int32_t search_slot = -1;
std::string system_prefix;
std::string found_system_path;
// Where a walk starts, as the system is given it.
std::string walk_start;
// The name given by a search without wildcards.
std::string exact_name;
// The path that the directory check hands to the system, with a terminating NUL.
std::string path_buffer;

// The subdirectories of the one directory read last, hidden ones included: the listings of that
// directory that follow, whatever their parts, are answered from this read. Every file search
// drops them (and keeps its own directory's when it reads one), so that no listing is answered
// from a read older than the last file search.
enum class Kind : unsigned char { directory, unknown, not_directory };
struct Subdirectory {
    std::size_t offset;
    std::size_t size;
    // Unknown: the file system did not say, and only a look at the entry itself (not what a link
    // leads to) tells.
    Kind kind;
    // Looked at (for a held directory, the listing gives it), when `identified`.
    bool identified = false;
    DirectoryIdentity identity;
};
bool kept = false;
// The directory as the system was given it, with '\' turned into '/'; for a held directory its
// prefix (see `append_held_prefix`), which no path equals.
std::string kept_directory;
// False when it could not be read: a listing of it then fails without trying again.
bool kept_readable = false;
std::string kept_names;
std::vector<Subdirectory> kept_subdirectories;
std::atomic<std::size_t> reads{0};

// The directories a walk holds open: where it started, the one it is in, the one above it and
// one it opens beside them; the rest for directories it has left whose files still wait to be
// opened on other threads. `room_for_shared_directory` keeps enough free for the walk. A free
// slot may still keep open a directory the walk has left (see `left_order`).
constexpr std::size_t held_directory_count = most_walk_directories;
constexpr std::size_t kept_free_for_a_walk = 5;

struct HeldDirectory {
    int descriptor = -1;
    // False for a directory that may be gone through but not read.
    bool readable = false;
#ifndef __linux__
    // Once it is read, where the system has no call that reads a directory into a block of the
    // program's own: owns `descriptor`.
    DIR* stream = nullptr;
#endif
    DirectoryIdentity identity;
    std::uint32_t generation = 0;
    bool read = false;
    // Where the walk that holds it started, which it holds too, and how much of the walk's paths
    // the start takes.
    std::int32_t start_slot = -1;
    std::size_t start_path_size = 0;
    std::atomic<bool> free{true};
    // Held by a walk as its start, whose files the walk's thread may give holds of its own spare
    // (see `SpareHolds`).
    std::atomic<bool> walk_starts_here{false};
    // The walk's own hold and one for each file shared out; the last to let go closes it. On a
    // line of its own: the threads that open the files let go of it one by one, and the rest is
    // read for every file.
    alignas(64) std::atomic<std::uint32_t> holds{0};
    // For a free slot that still keeps open a directory the walk has left (see
    // `come_back_to_kept`): when the walk let go of it, counted from the first; 0 for none. Only
    // the walk's thread reads or sets it, and only while the slot is free.
    std::uint64_t left_order = 0;
    // How far below the start of the walk: the slots left below the level the walk goes into,
    // or at it, are of directories it has done with.
    std::int64_t depth = 0;
    // The slot, and its generation then, of the directory this one was opened from by its name;
    // none for the start and for a directory opened by "..". The one the walk comes back to from
    // here in place of opening "..": another slot may keep the same directory open by another
    // mount, which leads to other directories below it.
    std::int32_t above_slot = -1;
    std::uint32_t above_generation = 0;
    // What was read ahead of it, taken by the walk when it opened it and kept for its first
    // listing (see `take_read_ahead`): the place of the record and the generation of its listing
    // then; none for -1. Only the walk's thread reads or sets it.
    std::int32_t listing_place = -1;
    std::uint64_t listing_generation = 0;
};
HeldDirectory held_directories[held_directory_count];

// The directories read ahead that are kept open with their listings, with those left for the
// readers to close (below), and how many may be.
std::atomic<std::size_t> listings_open{0};
std::atomic<std::size_t> listings_open_allowed{0};

// Directories that the walk, or a thread that opened a file in one, let go of, left for a reader
// to close while readers run: a close costs the giving thread, which every other waits for, as
// much as an open. Counted among `listings_open` until they are closed.
std::mutex closing_lock;
// Set and cleared under `closing_lock`; looked at without it only to pass over the lock where no
// reader runs.
std::atomic<bool> readers_close{false};
int descriptors_to_close[most_listings_held_open];
std::size_t descriptors_to_close_count = 0;
thread_local bool reads_ahead_here = false;

// Closes `descriptor`, or leaves it for a reader to close; `counted` when it is among
// `listings_open` already.
void close_soon(int descriptor, bool counted) {
    if (!reads_ahead_here && readers_close.load(std::memory_order_relaxed)) {
        const std::lock_guard<std::mutex> held(closing_lock);
        if (readers_close.load(std::memory_order_relaxed) &&
            descriptors_to_close_count < std::size(descriptors_to_close)) {
            if (!counted && listings_open.fetch_add(1, std::memory_order_relaxed) <
                                listings_open_allowed.load(std::memory_order_relaxed)) {
                counted = true;
            } else if (!counted) {
                listings_open.fetch_sub(1, std::memory_order_relaxed);
            }
            if (counted) {
                descriptors_to_close[descriptors_to_close_count++] = descriptor;
                return;
            }
        }
    }
    ::close(descriptor);
    if (counted) {
        listings_open.fetch_sub(1, std::memory_order_relaxed);
    }
}

// On a reader, and once the readers have ended: closes what was left to close; with `stopping`,
// nothing more is left for them.
void close_what_was_left(bool stopping = false) {
    int descriptors[most_listings_held_open];
    std::size_t count = 0;
    {
        const std::lock_guard<std::mutex> held(closing_lock);
        if (stopping) {
            readers_close = false;
        }
        count = descriptors_to_close_count;
        std::copy(descriptors_to_close, descriptors_to_close + count, descriptors);
        descriptors_to_close_count = 0;
    }
    for (std::size_t index = 0; index < count; ++index) {
        ::close(descriptors[index]);
        listings_open.fetch_sub(1, std::memory_order_relaxed);
    }
}

void close_held(HeldDirectory& held) {
#ifndef __linux__
    if (held.stream != nullptr) {
        ::closedir(held.stream);
        held.stream = nullptr;
        held.descriptor = -1;
        return;
    }
#endif
    close_soon(held.descriptor, false);
    held.descriptor = -1;
}

void (*before_opening_subdirectory)(std::string_view name) = nullptr;

// A file of a held directory is opened by this prefix, the slot and its generation, and then
// either `in_held` and the file's name, or `below_held`, the identity of the file's directory,
// the path to it from the held one, a NUL and the name. No path the system takes begins with a
// NUL.
constexpr std::size_t held_prefix_size = 6;
constexpr char in_held = 'd';
constexpr char below_held = 'r';
constexpr std::size_t identity_size = 16;

void append_held_prefix(std::int32_t slot, std::string& text) {
    const std::uint32_t generation = held_directories[slot].generation;
    text.push_back('\0');
    text.push_back(static_cast<char>(slot));
    for (int shift = 0; shift < 32; shift += 8) {
        text.push_back(static_cast<char>((generation >> shift) & 0xFF));
    }
}

// The slot that `system_path` is relative to, and the name below it; none for a plain path.
std::int32_t held_slot_of(std::string_view system_path, std::string_view& name) {
    if (system_path.size() <= held_prefix_size || system_path.front() != '\0') {
        return -1;
    }
    const auto slot = static_cast<unsigned char>(system_path[1]);
    std::uint32_t generation = 0;
    for (int index = 0; index < 4; ++index) {
        generation |= std::uint32_t{static_cast<unsigned char>(system_path[2 + index])}
                      << (8 * index);
    }
    if (slot >= held_directory_count || held_directories[slot].generation != generation) {
        return -1;
    }
    name = system_path.substr(held_prefix_size);
    return slot;
}

void append_identity(const DirectoryIdentity& identity, std::string& text) {
    for (const std::uint64_t value : {identity.device, identity.inode}) {
        for (int shift = 0; shift < 64; shift += 8) {
            text.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }
}

DirectoryIdentity identity_in(std::string_view bytes) {
    std::uint64_t values[2] = {};
    for (std::size_t index = 0; index < identity_size; ++index) {
        values[index / 8] |= std::uint64_t{static_cast<unsigned char>(bytes[index])}
                             << (8 * (index % 8));
    }
    return {values[0], values[1]};
}

bool same_identity(const DirectoryIdentity& left, const DirectoryIdentity& right) {
    return left.device == right.device && left.inode == right.inode;
}

bool terminate(std::string_view path, char (&terminated)[PATH_MAX]);

// Set while descriptors are plentiful (see `allow_directories_ahead`).
std::atomic<bool> directories_ahead_allowed{false};

// The directory below a held one that this thread last opened a walked file in, kept open while
// directories may be kept ahead: the files of one directory are taken a few at a time by one
// thread, so that most of them are then opened by one call, with no directory to find again and
// check. `key` is the held path up to the file's name: the start and its generation, the
// directory's identity and the way there, all of what that directory was checked against.
struct LastWalkedDirectory {
    int descriptor = -1;
    std::size_t key_size = 0;
    char key[held_prefix_size + 1 + identity_size + 512 + 1];

    LastWalkedDirectory() = default;
    LastWalkedDirectory(const LastWalkedDirectory&) = delete;
    LastWalkedDirectory& operator=(const LastWalkedDirectory&) = delete;
    ~LastWalkedDirectory() { let_go_of_last_walked(); }

    void let_go_of_last_walked() {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        descriptor = -1;
        key_size = 0;
    }
};
thread_local LastWalkedDirectory last_walked;

// The directory that the file of a held path (`rest` after its prefix) is in, with the file's
// name in `name`: the held directory itself, or one below it by a path, opened now (`opened`) and
// only if it is still the directory the walk found there, so that no link swapped in since can
// lead out of the tree; or that directory as this thread opened and checked it for the file
// before (see `LastWalkedDirectory`). Below 0 when there is none.
int directory_of_held_file(std::int32_t slot, std::string_view rest, char (&name)[PATH_MAX],
                           bool& opened) {
    opened = false;
    const int held = held_directories[slot].descriptor;
    if (rest.starts_with(in_held)) {
        return terminate(rest.substr(1), name) ? held : -1;
    }
    const std::size_t name_at = rest.rfind('\0');
    if (!rest.starts_with(below_held) || rest.size() < 1 + identity_size ||
        name_at == std::string_view::npos || name_at < 1 + identity_size ||
        !terminate(rest.substr(name_at + 1), name)) {
        return -1;
    }
    // The held prefix stands just before `rest`, in the same path.
    const std::string_view key(rest.data() - held_prefix_size, held_prefix_size + name_at);
    const bool keeps_last = directories_ahead_allowed.load(std::memory_order_relaxed) &&
                            key.size() <= sizeof last_walked.key;
    if (keeps_last && last_walked.descriptor >= 0 &&
        key == std::string_view(last_walked.key, last_walked.key_size)) {
        return last_walked.descriptor;
    }
    const std::string_view below = rest.substr(1 + identity_size, name_at - 1 - identity_size);
    char terminated_below[PATH_MAX];
    if (!terminate(below.empty() ? std::string_view(".") : below, terminated_below)) {
        return -1;
    }
#ifdef O_PATH
    constexpr int only_to_go_through = O_PATH;
#else
    constexpr int only_to_go_through = O_RDONLY;
#endif
    const int directory =
        ::openat(held, terminated_below, only_to_go_through | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return -1;
    }
    struct stat status;
    if (::fstat(directory, &status) != 0 ||
        !same_identity(identity_in(rest.substr(1)), {static_cast<std::uint64_t>(status.st_dev),
                                                     static_cast<std::uint64_t>(status.st_ino)})) {
        ::close(directory);
        return -1;
    }
    if (keeps_last) {
        last_walked.let_go_of_last_walked();
        last_walked.descriptor = directory;
        last_walked.key_size = key.size();
        std::memcpy(last_walked.key, key.data(), key.size());
        return directory;
    }
    opened = true;
    return directory;
}

std::uint64_t directories_left = 0;

// `keep_open` when the walk's thread lets go of a directory it has left, which the walk may come
// back to.
void let_go(std::int32_t slot, std::uint32_t holds = 1, bool keep_open = false) {
    HeldDirectory& held = held_directories[slot];
    if (held.holds.fetch_sub(holds, std::memory_order_acq_rel) == holds) {
        if (keep_open) {
            held.left_order = ++directories_left;
        } else {
            close_held(held);
        }
        held.free.store(true, std::memory_order_release);
    }
}

// Closes the directory a free slot still keeps open.
void close_left(HeldDirectory& held) {
    if (held.left_order != 0) {
        close_held(held);
        held.left_order = 0;
    }
}

// Whether the walk, going into a directory at `depth`, is to close the directory kept open in
// `left` before the one in `other`: first one it has done with, which is no longer above it; then
// the one nearest the start, which it comes back to after those below it.
bool closes_first(const HeldDirectory& left, const HeldDirectory& other, std::int64_t depth) {
    const bool done_with = left.depth >= depth;
    const bool other_done_with = other.depth >= depth;
    if (done_with != other_done_with) {
        return done_with;
    }
    return done_with ? left.left_order > other.left_order : left.depth < other.depth;
}

// The free slot to take for a directory at `depth`: one that keeps nothing open, else one whose
// directory is closed now (see `closes_first`).
std::int32_t free_slot(std::int64_t depth) {
    std::int32_t to_close = -1;
    for (std::size_t slot = 0; slot < held_directory_count; ++slot) {
        const HeldDirectory& held = held_directories[slot];
        if (!held.free.load(std::memory_order_acquire)) {
            continue;
        }
        if (held.left_order == 0) {
            return static_cast<std::int32_t>(slot);
        }
        if (to_close < 0 || closes_first(held, held_directories[to_close], depth)) {
            to_close = static_cast<std::int32_t>(slot);
        }
    }
    if (to_close >= 0) {
        close_left(held_directories[to_close]);
    }
    return to_close;
}

// Holds on the start of a walk that this thread took several at once, to give one to each file
// found below it: the giving thread then does not touch, for every file, what the threads that
// open the files touch when they let go. Given back when the walk lets go of its start.
struct SpareHolds {
    std::int32_t slot = -1;
    std::uint32_t count = 0;

    SpareHolds() = default;
    SpareHolds(const SpareHolds&) = delete;
    SpareHolds& operator=(const SpareHolds&) = delete;
    ~SpareHolds() { give_back(); }

    void give_back() {
        if (count > 0) {
            let_go(slot, count);
        }
        slot = -1;
        count = 0;
    }
};
thread_local SpareHolds spare_holds;
constexpr std::uint32_t holds_taken_at_once = 64;

// One more hold on the directory in `slot`, which is held.
void hold_again(std::int32_t slot) {
    HeldDirectory& held = held_directories[slot];
    if (!held.walk_starts_here.load(std::memory_order_relaxed)) {
        held.holds.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (spare_holds.slot != slot) {
        spare_holds.give_back();
        spare_holds.slot = slot;
    }
    if (spare_holds.count == 0) {
        held.holds.fetch_add(holds_taken_at_once, std::memory_order_relaxed);
        spare_holds.count = holds_taken_at_once;
    }
    --spare_holds.count;
}

DirectoryIdentity identity_in_status(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Keeps the directory of `identity` open by `descriptor`, `depth` below the start of the walk, in
// a free slot; closes it and gives none when no slot is free.
std::optional<WalkDirectory> hold_identified(int descriptor, bool readable,
                                             const DirectoryIdentity& identity,
                                             std::int64_t depth) {
    const std::int32_t slot = free_slot(depth);
    if (slot < 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    HeldDirectory& held = held_directories[slot];
    held.free.store(false, std::memory_order_relaxed);
    held.descriptor = descriptor;
    held.readable = readable;
    held.identity = identity;
    held.read = false;
    held.depth = depth;
    held.above_slot = -1;
    held.listing_place = -1;
    ++held.generation;
    held.holds.store(1, std::memory_order_relaxed);
    return WalkDirectory{slot};
}

// As `hold_identified`, for a descriptor that may be of anything: none when it is no directory.
std::optional<WalkDirectory> hold(int descriptor, bool readable, std::int64_t depth) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    return hold_identified(descriptor, readable, identity_in_status(status), depth);
}

// The directory above `directory`, which the walk left with the identity `expected` and the slot
// it was opened from still keeps open, taken again in place of opening ".." once more: when the
// parent link of `directory` leads to a directory of that identity, it leads to the one kept,
// which stays open and so keeps its identity, by the mount it was opened by. None when that slot
// keeps it no longer, or the link leads elsewhere.
std::optional<WalkDirectory> come_back_to_kept(WalkDirectory directory,
                                               const DirectoryIdentity& expected) {
    const HeldDirectory& below = held_directories[directory.slot];
    if (below.above_slot < 0) {
        return std::nullopt;
    }
    HeldDirectory& held = held_directories[below.above_slot];
    if (!held.free.load(std::memory_order_acquire) || held.left_order == 0 ||
        held.generation != below.above_generation || !same_identity(held.identity, expected)) {
        return std::nullopt;
    }
    struct stat status;
    if (::fstatat(below.descriptor, "..", &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_identity(expected, {static_cast<std::uint64_t>(status.st_dev),
                                  static_cast<std::uint64_t>(status.st_ino)})) {
        return std::nullopt;
    }
    held.left_order = 0;
    held.free.store(false, std::memory_order_relaxed);
    // As a directory opened anew: no path or listing of the time before is taken for it.
    ++held.generation;
    held.holds.store(1, std::memory_order_relaxed);
    return WalkDirectory{below.above_slot};
}

// Closes every directory that free slots keep open: the walk that left them is over.
void close_every_left() {
    for (HeldDirectory& held : held_directories) {
        if (held.free.load(std::memory_order_acquire)) {
            close_left(held);
        }
    }
}

bool is_regular_file(const char* path) {
    struct stat status;
    return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool is_regular_file_in(int directory, const char* name) {
    struct stat status;
    return ::fstatat(directory, name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// Whether the last directory this thread failed to open failed for want of a descriptor.
thread_local bool lacked_descriptor = false;

void note_directory_open(bool opened) {
    lacked_descriptor = !opened && (errno == EMFILE || errno == ENFILE);
}

void end_search() {
    entry_names.clear();
    entries.clear();
    next_entry = 0;
    search_slot = -1;
}

// A name that begins with a dot is hidden, unless the pattern itself asks for such names.
bool is_listed(std::string_view name, std::string_view wildcard_part) {
    return name != "." && name != ".." && (name.front() != '.' || wildcard_part.front() == '.');
}

// Where a search is to look, with '\' turned into '/'; none when it cannot be given to the system.
bool system_directory(const SearchPattern& pattern, std::string& directory) {
    // There are no drives here. A NUL would end the name the system is given.
    if (pattern.names_a_drive || pattern.directory.find('\0') != std::string_view::npos ||
        pattern.last_part.find('\0') != std::string_view::npos) {
        return false;
    }
    directory.assign(pattern.directory);
    std::replace(directory.begin(), directory.end(), '\\', '/');
    return true;
}

// From now on the subdirectories of `directory` are kept in place of the ones kept before.
void start_keeping(const std::string& directory) {
    ++reads;
    kept = true;
    kept_directory.assign(directory);
    kept_names.clear();
    kept_subdirectories.clear();
}

// Opens `directory` to read it, and keeps its subdirectories; below 0 when it cannot be read,
// which is kept too.
int start_reading(const std::string& directory) {
    start_keeping(directory);
    const int opened =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    note_directory_open(opened >= 0);
    kept_readable = opened >= 0;
    return opened;
}

// A directory's entries, read on Linux from its descriptor into a block of the program's own (for
// a reader, on its stack): a DIR stream would cost every directory an fstat, two fcntl calls and
// an allocation besides. Elsewhere a DIR stream reads them.
constexpr std::size_t listing_block_size = std::size_t{32} << 10;

struct ListedName {
    // NUL-terminated where it stands, until the next entry is asked for.
    std::string_view name;
    // Unknown where the system does not say.
    unsigned char type;
};

#ifdef __linux__
struct DirectoryListing {
    int descriptor = -1;
    std::size_t filled = 0;
    std::size_t next = 0;
    unsigned char block[listing_block_size];
};

// Reads the directory open by `descriptor`, which stays open for `close_listed`.
bool begin_listing(DirectoryListing& listing, int descriptor) {
    listing.descriptor = descriptor;
    listing.filled = 0;
    listing.next = 0;
    return true;
}

// Ends the listing begun on `descriptor`, and closes it.
void close_listed(DirectoryListing&, int descriptor) {
    ::close(descriptor);
}

// Reads the held directory, from its first entry on.
bool begin_held_listing(DirectoryListing& listing, HeldDirectory& held) {
    // Read before only when a file search follows a listing, which a walk never asks for.
    if (held.read) {
        ::lseek(held.descriptor, 0, SEEK_SET);
    }
    return begin_listing(listing, held.descriptor);
}

// Where a record of the block has its own size, the entry's type and its name (after its inode
// and its offset in the directory, 8 bytes each).
constexpr std::size_t record_size_at = 16;
constexpr std::size_t record_type_at = 18;
constexpr std::size_t record_name_at = 19;

// The next entry of the directory; none at its end, and after an error, which ends the listing
// where it stands, as its end does.
std::optional<ListedName> next_listed(DirectoryListing& listing) {
    if (listing.next >= listing.filled) {
        long got = 0;
        do {
            got =
                ::syscall(SYS_getdents64, listing.descriptor, listing.block, sizeof listing.block);
        } while (got < 0 && errno == EINTR);
        listing.next = 0;
        listing.filled = got > 0 ? static_cast<std::size_t>(got) : 0;
        if (listing.filled == 0) {
            return std::nullopt;
        }
    }
    const unsigned char* record = listing.block + listing.next;
    std::uint16_t record_size = 0;
    std::memcpy(&record_size, record + record_size_at, sizeof record_size);
    if (record_size <= record_name_at || record_size > listing.filled - listing.next) {
        listing.next = listing.filled = 0;
        return std::nullopt;
    }
    listing.next += record_size;
    return ListedName{reinterpret_cast<const char*>(record + record_name_at),
                      record[record_type_at]};
}
#else
struct DirectoryListing {
    DIR* stream = nullptr;
};

// The stream owns `descriptor` from then on.
bool begin_listing(DirectoryListing& listing, int descriptor) {
    listing.stream = ::fdopendir(descriptor);
    return listing.stream != nullptr;
}

void close_listed(DirectoryListing& listing, int descriptor) {
    if (listing.stream != nullptr) {
        ::closedir(listing.stream);
        listing.stream = nullptr;
    } else {
        ::close(descriptor);
    }
}

// The held directory's stream is made when it is first read, and kept until it is closed.
bool begin_held_listing(DirectoryListing& listing, HeldDirectory& held) {
    if (held.stream == nullptr) {
        held.stream = ::fdopendir(held.descriptor);
    } else {
        ::rewinddir(held.stream);
    }
    listing.stream = held.stream;
    return listing.stream != nullptr;
}

std::optional<ListedName> next_listed(DirectoryListing& listing) {
    const dirent* entry = ::readdir(listing.stream);
    if (entry == nullptr) {
        return std::nullopt;
    }
#ifdef DT_UNKNOWN
    return ListedName{entry->d_name, entry->d_type};
#else
    return ListedName{entry->d_name, 0};
#endif
}
#endif

// Where the thread that expands names reads a directory: not its stack, which may be small. Only
// that thread reads into it, as it alone keeps what a listing found (see `kept`).
DirectoryListing names_listing;

// Keeps the entry `name` of type `type` when it is, or may be, a directory that a wildcard may
// enter: never "." or "..", and never a symbolic link, which the listing does not follow.
void keep_if_subdirectory(std::string_view name, unsigned char type) {
    if (name == "." || name == "..") {
        return;
    }
    Kind kind = Kind::unknown;
#ifdef DT_DIR
    if (type == DT_DIR) {
        kind = Kind::directory;
    } else if (type != DT_UNKNOWN) {
        return;
    }
#else
    (void)type;
#endif
    kept_subdirectories.push_back({kept_names.size(), name.size(), kind, false, {}});
    kept_names.append(name);
    kept_names.push_back('\0');
}

// Keeps the entry as a subdirectory, if it may be one, and unless `wildcard_part` is empty, as a
// file it matches, if it may be one.
void take_entry(std::string_view name, unsigned char type, std::string_view wildcard_part) {
    keep_if_subdirectory(name, type);
    if (wildcard_part.empty() || !is_listed(name, wildcard_part)) {
        return;
    }
    bool needs_stat = true;
#ifdef DT_REG
    if (type == DT_REG) {
        needs_stat = false;
    } else if (type != DT_LNK && type != DT_UNKNOWN) {
        return;
    }
#endif
    if (!wildcard_match(wildcard_part, name)) {
        return;
    }
    entries.push_back({entry_names.size(), needs_stat});
    entry_names.append(name);
    entry_names.push_back('\0');
}

void sort_entries() {
    const char* names = entry_names.data();
    std::sort(entries.begin(), entries.end(), [names](const Entry& left, const Entry& right) {
        return std::strcmp(names + left.offset, names + right.offset) < 0;
    });
}

// Reads the rest of `listing`, keeping its subdirectories and, unless `wildcard_part` is empty,
// the names of the files it matches, sorted.
void read_entries(DirectoryListing& listing, std::string_view wildcard_part) {
    while (const std::optional<ListedName> entry = next_listed(listing)) {
        take_entry(entry->name, entry->type, wildcard_part);
    }
    sort_entries();
}

bool list_directory(std::string_view wildcard_part) {
    const int directory = start_reading(system_prefix);
    if (directory < 0) {
        return false;
    }
    DirectoryListing& listing = names_listing;
    kept_readable = begin_listing(listing, directory);
    if (kept_readable) {
        read_entries(listing, wildcard_part);
    }
    close_listed(listing, directory);
    return kept_readable;
}

// The directory of a search by its path: as the system takes it, and as typed for the paths of
// the files found.
bool search_directory(const SearchPattern& pattern) {
    if (!system_directory(pattern, system_prefix)) {
        return false;
    }
    directory_prefix.assign(pattern.directory);
    return true;
}

// A found file as the caller is given it, `found_path` set: opened by the directory's path as
// the system takes it, or for a held directory by its descriptor (see `system_prefix`).
FoundFile found_file(std::string_view name) {
    found_system_path.assign(system_prefix).append(name);
    return FoundFile{name, found_path, found_system_path};
}

std::optional<FoundFile> next_listed_file() {
    while (next_entry < entries.size()) {
        const Entry& entry = entries[next_entry++];
        const char* name = entry_names.data() + entry.offset;
        found_path.assign(directory_prefix).append(name);
        const FoundFile found = found_file(name);
        const bool regular =
            !entry.needs_stat ||
            (search_slot < 0 ? is_regular_file(found_system_path.c_str())
                             : is_regular_file_in(held_directories[search_slot].descriptor, name));
        if (regular) {
            return found;
        }
    }
    end_search();
    return std::nullopt;
}

// The file that a name without wildcards gives if it is one, in `directory_prefix`.
std::optional<FoundFile> plain_name(const SearchPattern& pattern) {
    if (pattern.last_part.empty()) {
        return std::nullopt;
    }
    found_path.assign(directory_prefix).append(pattern.last_part);
    exact_name.assign(pattern.last_part);
    return found_file(exact_name);
}

// `path` with a NUL after it, in `terminated`; false when the system would refuse it anyway. On
// the caller's stack, since files are looked up and opened on several threads at once.
bool terminate(std::string_view path, char (&terminated)[PATH_MAX]) {
    if (path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::memcpy(terminated, path.data(), path.size());
    terminated[path.size()] = '\0';
    return true;
}

}  // namespace

bool names_have_drives() {
    return false;
}

std::optional<FoundFile> find_first(const SearchPattern& pattern) {
    lacked_descriptor = false;
    end_search();
    kept = false;
    if (!search_directory(pattern)) {
        return std::nullopt;
    }
    const std::string_view last_part = pattern.last_part;
    if (!has_wildcards(last_part)) {
        // A plain name is looked up directly, however large its directory; an empty one names
        // nothing.
        const std::optional<FoundFile> found = plain_name(pattern);
        return found && is_regular_file(found_system_path.c_str()) ? found : std::nullopt;
    }
    if (!list_directory(last_part)) {
        end_search();
        return std::nullopt;
    }
    return next_listed_file();
}

std::optional<FoundFile> find_next() {
    return next_listed_file();
}

bool directory_lacked_descriptor() {
    return lacked_descriptor;
}

std::optional<FoundFile> file_to_look_up(const SearchPattern& pattern) {
    end_search();
    kept = false;
    if (!search_directory(pattern) || has_wildcards(pattern.last_part)) {
        return std::nullopt;
    }
    return plain_name(pattern);
}

bool is_ordinary_file(std::string_view system_path) {
    char terminated_path[PATH_MAX];
    std::string_view rest;
    const std::int32_t slot = held_slot_of(system_path, rest);
    if (slot >= 0) {
        bool opened = false;
        // A path that proves wrong fails without a call that sets errno.
        errno = 0;
        const int directory = directory_of_held_file(slot, rest, terminated_path, opened);
        const bool regular = directory >= 0 && is_regular_file_in(directory, terminated_path);
        if (opened) {
            ::close(directory);
        }
        return regular;
    }
    return terminate(system_path, terminated_path) && is_regular_file(terminated_path);
}

std::size_t directory_reads() {
    return reads;
}

namespace {

// The subdirectory listing's own buffers, so that it leaves a file search under way alone.
std::string listed_directory;
std::string listed_path;

bool is_directory_itself(std::string_view name) {
    listed_path.assign(kept_directory);
    if (!listed_path.empty() && listed_path.back() != '/') {
        listed_path.push_back('/');
    }
    listed_path.append(name);
    struct stat status;
    return ::lstat(listed_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The subdirectories of `listed_directory` are kept: read now, unless they are already.
bool keep_listed_directory() {
    if (kept && kept_directory == listed_directory) {
        return kept_readable;
    }
    const int directory = start_reading(listed_directory);
    if (directory < 0) {
        return false;
    }
    DirectoryListing& listing = names_listing;
    kept_readable = begin_listing(listing, directory);
    if (kept_readable) {
        while (const std::optional<ListedName> entry = next_listed(listing)) {
            keep_if_subdirectory(entry->name, entry->type);
        }
    }
    close_listed(listing, directory);
    return kept_readable;
}

}  // namespace

bool list_subdirectories(const SearchPattern& pattern, std::string& names) {
    if (pattern.last_part.empty() || !system_directory(pattern, listed_directory) ||
        !keep_listed_directory()) {
        return false;
    }
    const std::string_view part = pattern.last_part;
    for (Subdirectory& subdirectory : kept_subdirectories) {
        const std::string_view name(kept_names.data() + subdirectory.offset, subdirectory.size);
        if (subdirectory.kind == Kind::not_directory || !is_listed(name, part) ||
            !wildcard_match(part, name)) {
            continue;
        }
        // Looked at once, however many listings ask; a link is not followed to find out.
        if (subdirectory.kind == Kind::unknown) {
            subdirectory.kind = is_directory_itself(name) ? Kind::directory : Kind::not_directory;
            if (subdirectory.kind == Kind::not_directory) {
                continue;
            }
        }
        names.append(name);
        names.push_back('\0');
    }
    return true;
}

namespace {

// The longest path from the start of a walk by which its files are opened: the system reads
// such a path again for every file, so that a longer one would make a deep walk slow.
constexpr std::size_t longest_path_from_start = 512;

// What the files of `directory` are opened by, before their names: relative to where the walk
// started, by the path from there (`path` after the start's own), when that is short, so that
// files waiting in many directories keep only the start open; else relative to `directory`.
void set_system_prefix(WalkDirectory directory, std::string_view path) {
    const HeldDirectory& held = held_directories[directory.slot];
    const std::int32_t start = held.start_slot;
    const std::size_t start_size = held_directories[start].start_path_size;
    system_prefix.clear();
    if (path.size() >= start_size && path.size() - start_size <= longest_path_from_start) {
        append_held_prefix(start, system_prefix);
        system_prefix.push_back(below_held);
        append_identity(held.identity, system_prefix);
        system_prefix.append(path.substr(start_size)).push_back('\0');
    } else {
        append_held_prefix(directory.slot, system_prefix);
        system_prefix.push_back(in_held);
    }
}

// Reading ahead (see read_ahead.h): reader threads read the subdirectories the walk comes to
// next, each by its way from the start, and keep what a read of it gives: every entry with its
// type, and for each that may be a subdirectory what a look at it finds. The walk takes that in
// place of reading the directory it has opened itself, when the reader found there the directory
// the walk has just checked.

// Fewer than `read_ahead_count` are asked for while no read has waited for the disk: the walk
// reads a directory in memory about as soon as a reader, and each record asked for costs it a look
// every time it goes into a directory or leaves one.
constexpr std::size_t read_ahead_count_in_memory = 16;

struct ListedEntry {
    std::size_t offset;
    std::size_t size;
    unsigned char type;
    // For an entry that may be a subdirectory: what a look at it, not following a link, found.
    Kind kind;
    DirectoryIdentity identity;
};

// What is kept beside each record of the queue, at the same place.
struct ListedAhead {
    // The way from the start, NUL-terminated, and what the listing found there.
    std::string path;
    DirectoryIdentity expected;
    std::string names;
    std::vector<ListedEntry> listed;
    // Once read, the directory itself, kept open for the walk to take with its listing (see
    // `take_directory_read_ahead`), or -1; and when its status last changed, when the reader had
    // opened it.
    int descriptor = -1;
    struct timespec changed = {};
    // Counts the listings the record has held, so that the walk knows the one it took.
    std::uint64_t generation = 0;
};

int order_of_ways(std::string_view left, std::string_view right) {
    return walk_order(left, right, '/',
                      [](std::string_view left_name, std::string_view right_name) {
                          return left_name.compare(right_name);
                      });
}

// Never destroyed, as the queue below: the walk that name expansion keeps is let go of at exit,
// when the objects of this file may already have been.
struct ListingsAhead {
    ListedAhead entries[read_ahead_count];
};
alignas(ListingsAhead) unsigned char listings_ahead_storage[sizeof(ListingsAhead)];
ListedAhead (&listed_ahead)[read_ahead_count] =
    (new (listings_ahead_storage) ListingsAhead)->entries;
// The directory sought (see `ReadAheadCalls`), set under the lock: the way to the one above it
// and its name, and what the listing that gave it found there.
std::string_view sought_path;
std::string_view sought_name;
DirectoryIdentity sought_identity;
// The way to a directory asked for, with no room left to ask (see `queue_read_ahead`).
std::string way_asked;
// The start of the walk that reads ahead: held by the walk while the readers run.
int start_descriptor = -1;
std::int32_t start_slot = -1;

int walk_order_of(std::size_t left, std::size_t right) {
    return order_of_ways(listed_ahead[left].path, listed_ahead[right].path);
}

bool is_sought(std::size_t place) {
    return same_identity(listed_ahead[place].expected, sought_identity);
}

int sought_order(std::size_t place) {
    way_asked.assign(sought_path);
    if (!sought_path.empty()) {
        way_asked.push_back('/');
    }
    way_asked.append(sought_name);
    return order_of_ways(way_asked, listed_ahead[place].path);
}

void take_sought(std::size_t place) {
    ListedAhead& ahead = listed_ahead[place];
    ahead.path.assign(sought_path);
    if (!sought_path.empty()) {
        ahead.path.push_back('/');
    }
    ahead.path.append(sought_name);
    ahead.expected = sought_identity;
}

std::size_t bytes_of(const ListedAhead& ahead) {
    return ahead.names.size() + ahead.listed.size() * sizeof(ListedEntry);
}

std::size_t bytes_at(std::size_t place) {
    return bytes_of(listed_ahead[place]);
}

void close_listed_ahead(ListedAhead& ahead) {
    if (ahead.descriptor >= 0) {
        close_soon(ahead.descriptor, true);
        ahead.descriptor = -1;
    }
}

void clear_listed(std::size_t place) {
    ListedAhead& ahead = listed_ahead[place];
    close_listed_ahead(ahead);
    ++ahead.generation;
    if (ahead.names.capacity() > read_ahead_room_kept) {
        std::string().swap(ahead.names);
        std::vector<ListedEntry>().swap(ahead.listed);
    }
}

ReadAheadQueue& reading_ahead_queue();

// On a reader, without the lock: reads the directory of the record at `place`, from the start.
void read_directory_ahead(std::size_t place) {
    ReadAheadRecord& record = reading_ahead_queue().records[place];
    ListedAhead& ahead = listed_ahead[place];
    reads_ahead_here = true;
    close_what_was_left();
    record.readable = false;
    ahead.names.clear();
    ahead.listed.clear();
    const int descriptor =
        ::openat(start_descriptor, ahead.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    struct stat status;
    DirectoryListing listing;
    if (::fstat(descriptor, &status) != 0 ||
        !same_identity(ahead.expected, identity_in_status(status)) ||
        !begin_listing(listing, descriptor)) {
        close_listed(listing, descriptor);
        return;
    }
    ++reads;
    bool fits = true;
    while (const std::optional<ListedName> entry = next_listed(listing)) {
        const std::string_view name = entry->name;
        if (name == "." || name == "..") {
            continue;
        }
        ListedEntry listed{ahead.names.size(), name.size(), entry->type, Kind::unknown, {}};
#ifdef DT_DIR
        const bool may_be_directory = listed.type == DT_DIR || listed.type == DT_UNKNOWN;
#else
        const bool may_be_directory = true;
#endif
        if (may_be_directory) {
            struct stat found;
            if (::fstatat(descriptor, name.data(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(found.st_mode)) {
                listed.kind = Kind::directory;
                listed.identity = {static_cast<std::uint64_t>(found.st_dev),
                                   static_cast<std::uint64_t>(found.st_ino)};
            } else {
                listed.kind = Kind::not_directory;
            }
        }
        fits = bytes_of(ahead) + name.size() + 1 + sizeof(ListedEntry) <= read_ahead_listing_bytes;
        if (!fits) {
            break;
        }
        ahead.listed.push_back(listed);
        ahead.names.append(name);
        ahead.names.push_back('\0');
    }
    record.readable = fits;
#ifdef __linux__
    // Where the listing does not own the descriptor, the walk may take it with the listing, as
    // far as the descriptors kept free for that allow.
    if (fits && listings_open.fetch_add(1, std::memory_order_relaxed) <
                    listings_open_allowed.load(std::memory_order_relaxed)) {
        ahead.descriptor = descriptor;
        ahead.changed = status.st_ctim;
        return;
    }
    if (fits) {
        listings_open.fetch_sub(1, std::memory_order_relaxed);
    }
#endif
    close_listed(listing, descriptor);
    if (!fits) {
        std::string().swap(ahead.names);
        std::vector<ListedEntry>().swap(ahead.listed);
    }
}

// On a reader, without the lock, for a directory walked alike below: its subdirectories, in the
// walk's order.
void sort_below(std::size_t place) {
    ReadAheadRecord& record = reading_ahead_queue().records[place];
    const ListedAhead& ahead = listed_ahead[place];
    for (std::size_t index = 0; index < ahead.listed.size(); ++index) {
        const ListedEntry& listed = ahead.listed[index];
        if (listed.kind == Kind::directory && ahead.names[listed.offset] != '.') {
            record.below.push_back(static_cast<std::uint32_t>(index));
        }
    }
    const char* names = ahead.names.data();
    std::sort(record.below.begin(), record.below.end(),
              [&ahead, names](std::uint32_t left, std::uint32_t right) {
                  return std::strcmp(names + ahead.listed[left].offset,
                                     names + ahead.listed[right].offset) < 0;
              });
}

// Under the lock: the directory sought is `name` below `path`; false when its way from the start
// is too long for the system.
bool seek(std::string_view path, std::string_view name, const DirectoryIdentity& expected) {
    if (path.size() + name.size() + 1 >= PATH_MAX) {
        return false;
    }
    sought_path = path;
    sought_name = name;
    sought_identity = expected;
    return true;
}

bool seek_below(std::size_t place, std::uint32_t index) {
    const ListedAhead& ahead = listed_ahead[place];
    const ListedEntry& listed = ahead.listed[index];
    return seek(ahead.path, std::string_view(ahead.names).substr(listed.offset, listed.size),
                listed.identity);
}

alignas(ReadAheadQueue) unsigned char reading_ahead_storage[sizeof(ReadAheadQueue)];
ReadAheadQueue& reading_ahead =
    *new (reading_ahead_storage) ReadAheadQueue({.walk_order = walk_order_of,
                                                 .is_sought = is_sought,
                                                 .sought_order = sought_order,
                                                 .take_sought = take_sought,
                                                 .read = read_directory_ahead,
                                                 .sort_below = sort_below,
                                                 .bytes_of = bytes_at,
                                                 .seek_below = seek_below,
                                                 .clear = clear_listed},
                                                read_ahead_count_in_memory);
bool reads_wait_for_testing = false;
std::atomic<std::size_t> readers_allowed{0};
std::atomic<std::chrono::microseconds::rep> readers_wait_awake_allowed{0};

ReadAheadQueue& reading_ahead_queue() {
    return reading_ahead;
}

// Ends the readers and drops what they read: the walk that read ahead is over.
void stop_posix_readers() {
    for (HeldDirectory& held : held_directories) {
        held.listing_place = -1;
    }
    stop_readers(reading_ahead);
    close_what_was_left(true);
    start_slot = -1;
    start_descriptor = -1;
}

// Readies readers for the walk that started at `start`; false when none can read for it.
bool readers_ready(std::int32_t start) {
    if (start_slot == start) {
        return reading_ahead.reader_count > 0;
    }
    stop_posix_readers();
    start_slot = start;
    start_descriptor = held_directories[start].descriptor;
    reading_ahead.reads_wait = reads_wait_for_testing;
    if (start_readers(reading_ahead, readers_allowed.load(std::memory_order_relaxed),
                      std::chrono::microseconds(
                          readers_wait_awake_allowed.load(std::memory_order_relaxed))) == 0) {
        return false;
    }
    const std::lock_guard<std::mutex> held(closing_lock);
    readers_close = true;
    return true;
}

// What was read ahead of the directory `identity`, taken by the walk: the record, read and found
// to be that directory, or none when the walk is to read it itself.
ReadAheadRecord* take_read_ahead(const DirectoryIdentity& identity) {
    if (reading_ahead.reader_count == 0 ||
        reading_ahead.in_use.load(std::memory_order_relaxed) == 0) {
        return nullptr;
    }
    std::unique_lock<std::mutex> held = lock_queue(reading_ahead);
    sought_identity = identity;
    ReadAheadRecord* record = wait_for_sought(reading_ahead, held);
    if (record != nullptr && !record->readable) {
        let_go_of_read(reading_ahead, *record, false, held);
        return nullptr;
    }
    return record;
}

// The record that the walk took for the held directory when it opened it, now let go of by that
// directory: none when it took none, or when the record has been dropped since (the walk is over).
ReadAheadRecord* take_kept_listing(HeldDirectory& held) {
    const std::int32_t place = held.listing_place;
    if (place < 0) {
        return nullptr;
    }
    held.listing_place = -1;
    const std::unique_lock<std::mutex> lock = lock_queue(reading_ahead);
    return listed_ahead[place].generation == held.listing_generation
               ? &reading_ahead.records[static_cast<std::size_t>(place)]
               : nullptr;
}

// The directory the walk let go of took a listing it never read: it is dropped.
void drop_kept_listing(HeldDirectory& held) {
    if (ReadAheadRecord* record = take_kept_listing(held)) {
        std::unique_lock<std::mutex> lock = lock_queue(reading_ahead);
        let_go_of_read(reading_ahead, *record, false, lock);
    }
}

// The directory that a reader read as `ahead` and kept open, taken by the walk in place of
// opening `name` in `parent` itself: only while `name` is still that directory, not a link, and
// nothing of it has changed since the reader opened it to read it, so that the walk's own open
// would have found it there, readable, as the reader did. The reader's open holds it, so that no
// other directory can have its identity meanwhile. None when it was not kept open, or is not.
std::optional<WalkDirectory> take_directory_read_ahead(int parent, const char* name,
                                                       ListedAhead& ahead, std::int64_t depth) {
#ifdef __linux__
    if (ahead.descriptor < 0) {
        return std::nullopt;
    }
    struct stat status;
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) ||
        !same_identity(ahead.expected, identity_in_status(status)) ||
        status.st_ctim.tv_sec != ahead.changed.tv_sec ||
        status.st_ctim.tv_nsec != ahead.changed.tv_nsec) {
        return std::nullopt;
    }
    const int descriptor = ahead.descriptor;
    ahead.descriptor = -1;
    listings_open.fetch_sub(1, std::memory_order_relaxed);
    const std::optional<WalkDirectory> opened =
        hold_identified(descriptor, true, ahead.expected, depth);
    if (opened) {
        // Read to its end by the reader: a listing of it begins again from its start.
        held_directories[opened->slot].read = true;
    }
    return opened;
#else
    // Elsewhere the reader's listing owns its descriptor, and closes it.
    (void)parent, (void)name, (void)ahead, (void)depth;
    return std::nullopt;
#endif
}

// Keeps what `record` read as the read of the held directory in `slot`, and frees the record.
void keep_read_ahead(ReadAheadRecord& record, std::string_view wildcard_part) {
    const ListedAhead& ahead = listed_ahead[place_of(reading_ahead, record)];
    for (const ListedEntry& listed : ahead.listed) {
        const std::size_t kept_before = kept_subdirectories.size();
        take_entry(std::string_view(ahead.names).substr(listed.offset, listed.size), listed.type,
                   wildcard_part);
        if (kept_subdirectories.size() > kept_before && listed.kind != Kind::unknown) {
            Subdirectory& subdirectory = kept_subdirectories.back();
            subdirectory.identified = true;
            subdirectory.kind = listed.kind;
            subdirectory.identity = listed.identity;
        }
    }
    sort_entries();
    std::unique_lock<std::mutex> held = lock_queue(reading_ahead);
    let_go_of_read(reading_ahead, record, true, held);
}

// The subdirectories of the held `directory` are kept: read now, unless they are already; false
// when it cannot be read.
bool keep_held_directory(WalkDirectory directory, std::string_view wildcard_part) {
    const std::int32_t slot = directory.slot;
    listed_directory.clear();
    append_held_prefix(slot, listed_directory);
    if (kept && kept_directory == listed_directory) {
        return kept_readable;
    }
    start_keeping(listed_directory);
    HeldDirectory& held = held_directories[slot];
    kept_readable = held.readable;
    ReadAheadRecord* kept_listing = take_kept_listing(held);
    if (kept_readable) {
        if (ReadAheadRecord* record =
                kept_listing != nullptr ? kept_listing : take_read_ahead(held.identity)) {
            // Counted when it was read.
            --reads;
            keep_read_ahead(*record, wildcard_part);
            return true;
        }
        DirectoryListing& listing = names_listing;
        kept_readable = begin_held_listing(listing, held);
        held.read = true;
        if (kept_readable) {
            const auto began = std::chrono::steady_clock::now();
            read_entries(listing, wildcard_part);
            note_own_read(reading_ahead, began);
        }
    }
    return kept_readable;
}

}  // namespace

std::optional<WalkDirectory> open_walk_start(const SearchPattern& pattern, std::string& path) {
    lacked_descriptor = false;
    if (!system_directory(pattern, walk_start)) {
        return std::nullopt;
    }
    // The paths of the files found show the directory as typed; only the system is given '/'.
    path.assign(pattern.directory);
    const int descriptor =
        ::open(walk_start.empty() ? "." : walk_start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    note_directory_open(descriptor >= 0);
    if (descriptor < 0) {
        ++reads;
        return std::nullopt;
    }
    const std::optional<WalkDirectory> start = hold(descriptor, true, 0);
    if (start) {
        held_directories[start->slot].start_slot = start->slot;
        held_directories[start->slot].start_path_size = path.size();
        held_directories[start->slot].walk_starts_here.store(true, std::memory_order_relaxed);
    }
    return start;
}

std::optional<WalkDirectory> open_walk_subdirectory(WalkDirectory parent, std::string_view name,
                                                    bool follow_link,
                                                    const DirectoryIdentity* expected) {
    lacked_descriptor = false;
    char terminated_name[PATH_MAX];
    // An empty part, as between two separators, names the directory itself.
    if (!terminate(name.empty() ? std::string_view(".") : name, terminated_name)) {
        return std::nullopt;
    }
    if (before_opening_subdirectory != nullptr) {
        before_opening_subdirectory(name);
    }
    if (name == ".." && !follow_link && expected != nullptr) {
        if (const std::optional<WalkDirectory> kept = come_back_to_kept(parent, *expected)) {
            return kept;
        }
    }
    const int parent_descriptor = held_directories[parent.slot].descriptor;
    const std::int64_t parent_depth = held_directories[parent.slot].depth;
    const bool below = !name.empty() && name != "." && name != "..";
    const std::int64_t depth = name == ".." ? parent_depth - 1 : parent_depth + (below ? 1 : 0);
    // A subdirectory that a listing found may have been read ahead: the walk takes that read for
    // it, and the directory too when the reader kept it open and it is still the one there.
    ReadAheadRecord* read_ahead =
        below && !follow_link && expected != nullptr ? take_read_ahead(*expected) : nullptr;
    ListedAhead* ahead =
        read_ahead != nullptr ? &listed_ahead[place_of(reading_ahead, *read_ahead)] : nullptr;
    std::optional<WalkDirectory> opened;
    bool readable = true;
    if (ahead != nullptr) {
        opened = take_directory_read_ahead(parent_descriptor, terminated_name, *ahead, depth);
    }
    if (!opened) {
        const int flags = O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
        int descriptor = ::openat(parent_descriptor, terminated_name, O_RDONLY | flags);
#ifdef O_PATH
        // A directory that may be gone through but not read still leads to those below it.
        if (descriptor < 0 && errno == EACCES) {
            descriptor = ::openat(parent_descriptor, terminated_name, O_PATH | flags);
            readable = false;
        }
#endif
        note_directory_open(descriptor >= 0);
        if (descriptor < 0) {
            if (read_ahead != nullptr) {
                std::unique_lock<std::mutex> lock = lock_queue(reading_ahead);
                let_go_of_read(reading_ahead, *read_ahead, false, lock);
            }
            ++reads;
            return std::nullopt;
        }
        opened = hold(descriptor, readable, depth);
    }
    if (opened) {
        HeldDirectory& held = held_directories[opened->slot];
        held.start_slot = held_directories[parent.slot].start_slot;
        if (name != "..") {
            held.above_slot = parent.slot;
            held.above_generation = held_directories[parent.slot].generation;
        }
    }
    if (opened && expected != nullptr) {
        const DirectoryIdentity found = identity_of(*opened);
        if (found.device != expected->device || found.inode != expected->inode) {
            let_go(opened->slot);
            opened.reset();
        }
    }
    if (read_ahead != nullptr) {
        if (opened && readable) {
            // Kept for the directory's first listing, which the walk asks for next.
            HeldDirectory& held = held_directories[opened->slot];
            held.listing_place = static_cast<std::int32_t>(place_of(reading_ahead, *read_ahead));
            held.listing_generation = ahead->generation;
        } else {
            std::unique_lock<std::mutex> lock = lock_queue(reading_ahead);
            let_go_of_read(reading_ahead, *read_ahead, false, lock);
        }
    }
    return opened;
}

DirectoryIdentity identity_of(WalkDirectory directory) {
    return held_directories[directory.slot].identity;
}

void close_walk_directory(WalkDirectory directory) {
    if (directory.slot >= 0) {
        HeldDirectory& held = held_directories[directory.slot];
        drop_kept_listing(held);
        const bool is_start = held.walk_starts_here.load(std::memory_order_relaxed);
        held.walk_starts_here.store(false, std::memory_order_relaxed);
        if (spare_holds.slot == directory.slot) {
            spare_holds.give_back();
        }
        // Kept open only while descriptors are plentiful: else the walk needs every one it can
        // have for the directories it goes into.
        let_go(directory.slot, 1,
               !is_start && directories_ahead_allowed.load(std::memory_order_relaxed));
        if (is_start) {
            close_every_left();
        }
    }
}

void append_walked_name(std::string& path, std::string_view name, char) {
    // A name found is used as found: only what was typed is read for separators.
    path.append(name).push_back('/');
}

std::optional<FoundFile> find_first_in(WalkDirectory directory, std::string_view path,
                                       std::string_view last_part) {
    end_search();
    if (last_part.empty() || last_part.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    directory_prefix.assign(path);
    set_system_prefix(directory, path);
    if (!has_wildcards(last_part)) {
        char terminated_name[PATH_MAX];
        if (!terminate(last_part, terminated_name) ||
            !is_regular_file_in(held_directories[directory.slot].descriptor, terminated_name)) {
            return std::nullopt;
        }
        search_slot = directory.slot;
        found_path.assign(directory_prefix).append(last_part);
        exact_name.assign(last_part);
        return found_file(exact_name);
    }
    kept = false;
    if (!keep_held_directory(directory, last_part)) {
        return std::nullopt;
    }
    search_slot = directory.slot;
    return next_listed_file();
}

bool list_walk_subdirectories(WalkDirectory directory, std::string_view part, std::string& names,
                              std::vector<DirectoryIdentity>& identities) {
    if (part.empty() || part.find('\0') != std::string_view::npos ||
        !keep_held_directory(directory, {})) {
        return false;
    }
    const int descriptor = held_directories[directory.slot].descriptor;
    for (Subdirectory& subdirectory : kept_subdirectories) {
        const std::string_view name(kept_names.data() + subdirectory.offset, subdirectory.size);
        if (subdirectory.kind == Kind::not_directory || !is_listed(name, part) ||
            !wildcard_match(part, name)) {
            continue;
        }
        // Looked at once, however many listings ask; a link is not followed to find out. What
        // is found is what the walk, going in, must find there still.
        if (!subdirectory.identified) {
            subdirectory.identified = true;
            struct stat status;
            if (::fstatat(descriptor, kept_names.data() + subdirectory.offset, &status,
                          AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(status.st_mode)) {
                subdirectory.kind = Kind::not_directory;
                continue;
            }
            subdirectory.kind = Kind::directory;
            subdirectory.identity = {static_cast<std::uint64_t>(status.st_dev),
                                     static_cast<std::uint64_t>(status.st_ino)};
        }
        names.append(name);
        names.push_back('\0');
        identities.push_back(subdirectory.identity);
    }
    return true;
}

SharedDirectory::SharedDirectory(std::string_view system_path) {
    std::string_view name;
    slot_ = held_slot_of(system_path, name);
    if (slot_ >= 0) {
        hold_again(slot_);
    }
}

SharedDirectory::SharedDirectory(SharedDirectory&& other) noexcept : slot_(other.slot_) {
    other.slot_ = -1;
}

SharedDirectory& SharedDirectory::operator=(SharedDirectory&& other) noexcept {
    if (this != &other) {
        if (slot_ >= 0) {
            let_go(slot_);
        }
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

SharedDirectory::~SharedDirectory() {
    if (slot_ >= 0) {
        let_go(slot_);
    }
}

bool room_for_shared_directory() {
    std::size_t free = 0;
    for (const HeldDirectory& held : held_directories) {
        free += held.free.load(std::memory_order_acquire) ? 1 : 0;
    }
    return free >= kept_free_for_a_walk;
}

void allow_directories_ahead(bool allowed, std::size_t readers, std::size_t listings_held_open,
                             std::chrono::microseconds readers_wait_awake) {
    directories_ahead_allowed.store(allowed, std::memory_order_relaxed);
    readers_wait_awake_allowed.store(readers_wait_awake.count(), std::memory_order_relaxed);
    listings_open_allowed.store(allowed ? std::min(listings_held_open, most_listings_held_open) : 0,
                                std::memory_order_relaxed);
    readers_allowed.store(allowed ? std::min(readers, most_directories_read_at_once) : 0,
                          std::memory_order_relaxed);
}

namespace {

// The way from the start to the subdirectory the walk goes into, or to the directory it leaves
// and a '/'.
std::string passed_way;

// The way from the start of the walk that holds `directory` to its subdirectory `name`, whose
// files' paths `path` shows: what follows the start's own in `path`. False when the walk does not
// read ahead, or `name` cannot be read ahead.
bool way_from_start(WalkDirectory directory, std::string_view path, std::string_view name,
                    std::string_view& way) {
    if (readers_allowed.load(std::memory_order_relaxed) == 0 || directory.slot < 0 ||
        name.empty() || name.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::int32_t start = held_directories[directory.slot].start_slot;
    const std::size_t start_size = held_directories[start].start_path_size;
    if (path.size() < start_size || !readers_ready(start)) {
        return false;
    }
    way = path.substr(start_size);
    // The walk's paths end each directory with '/'.
    if (!way.empty()) {
        way.remove_suffix(1);
    }
    return true;
}

}  // namespace

bool read_ahead_subdirectory(WalkDirectory directory, std::string_view path, std::string_view name,
                             const DirectoryIdentity& expected, bool walked_alike) {
    std::string_view way;
    if (!way_from_start(directory, path, name, way)) {
        return false;
    }
    {
        const std::unique_lock<std::mutex> held = lock_queue(reading_ahead);
        if (!seek(way, name, expected) || !queue_read_ahead(reading_ahead, walked_alike)) {
            return false;
        }
        if (!readers_to_wake(reading_ahead)) {
            return true;
        }
    }
    tell_readers(reading_ahead);
    return true;
}

namespace {

// Whether the walk entering a subdirectory (`passing_into`) or leaving a directory, by the way
// `passed_way`, has gone past the directory of the record at `place`.
bool passing_into = false;

bool passed_by_walk(std::size_t place) {
    const std::string_view way = listed_ahead[place].path;
    return passing_into ? order_of_ways(way, passed_way) < 0
                        : is_below(way, std::string_view(passed_way), '/',
                                   [](std::string_view left, std::string_view right) {
                                       return left.compare(right);
                                   });
}

}  // namespace

void drop_read_ahead(WalkDirectory directory, std::string_view path, std::string_view entering) {
    std::string_view way;
    if (reading_ahead.reader_count == 0 ||
        reading_ahead.in_use.load(std::memory_order_relaxed) == 0 ||
        !way_from_start(directory, path, entering.empty() ? std::string_view(".") : entering,
                        way)) {
        return;
    }
    // Entering a subdirectory, the walk has gone past every directory before it; leaving a
    // directory, past every one below it.
    passed_way.assign(way);
    passing_into = !entering.empty();
    if (passing_into) {
        if (!way.empty()) {
            passed_way.push_back('/');
        }
        passed_way.append(entering);
    }
    drop_passed(reading_ahead, passed_by_walk);
}

void stop_reading_ahead() {
    stop_posix_readers();
}

void read_ahead_below_for_testing(bool below) {
    reads_wait_for_testing = below;
}

void wait_for_read_ahead_for_testing() {
    wait_until_read(reading_ahead);
}

void set_before_opening_subdirectory_for_testing(void (*hook)(std::string_view name)) {
    before_opening_subdirectory = hook;
}

int compare_directory_names(std::string_view left, std::string_view right) {
    return left.compare(right);
}

// Files above this size are announced to the system as read from start to end, for its read-ahead.
constexpr off_t sequential_hint_size = off_t{1} << 20;

namespace {

std::atomic<std::uint64_t> failing_reads_from = no_failing_reads;

// How much of a read of `capacity` bytes from `offset` on may be made: not past the size at open,
// when that says something, nor past where reads fail for a test. Below 0 when it must fail.
std::ptrdiff_t readable(const FileHandle& file, std::uint64_t offset, std::size_t capacity) {
    std::uint64_t end = failing_reads_from.load(std::memory_order_relaxed);
    if (offset >= end) {
        return -1;
    }
    if (file.size_at_open > 0) {
        end = std::min(end, file.size_at_open);
    }
    const std::uint64_t room = end > offset ? end - offset : 0;
    return static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
        {capacity, room, static_cast<std::uint64_t>(std::numeric_limits<ssize_t>::max())}));
}

}  // namespace

void fail_reads_from_for_testing(std::uint64_t offset) {
    failing_reads_from.store(offset, std::memory_order_relaxed);
}

namespace {

std::atomic<void (*)()> before_mapping_hook = nullptr;

}  // namespace

void set_before_mapping_for_testing(void (*hook)()) {
    before_mapping_hook.store(hook, std::memory_order_relaxed);
}

OpenedFile open_file(std::string_view path) {
    char terminated_path[PATH_MAX];
    if (!path.starts_with('\0') && !terminate(path, terminated_path)) {
        return {};
    }
    // Non-blocking, so that a name swapped for a FIFO after the search cannot stall the run.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    std::string_view rest;
    const std::int32_t slot = held_slot_of(path, rest);
    int descriptor = -1;
    // Taken at the failure itself: closing the directory after it may change errno.
    int open_error = 0;
    if (slot >= 0) {
        bool opened = false;
        // A path that proves wrong fails without a call that sets errno.
        errno = 0;
        const int directory = directory_of_held_file(slot, rest, terminated_path, opened);
        if (directory >= 0) {
            descriptor = ::openat(directory, terminated_path, flags);
        }
        open_error = errno;
        if (opened) {
            ::close(directory);
        }
    } else {
        descriptor = ::open(terminated_path, flags);
        open_error = errno;
    }
    if (descriptor < 0) {
        const bool no_descriptor_free = open_error == EMFILE || open_error == ENFILE;
        if (no_descriptor_free) {
            // What this thread keeps ahead is the first to give back.
            last_walked.let_go_of_last_walked();
        }
        return {std::nullopt, no_descriptor_free};
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return {};
    }
#ifdef POSIX_FADV_SEQUENTIAL
    if (status.st_size > sequential_hint_size) {
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
#endif
    return {FileHandle{descriptor, static_cast<std::uint64_t>(status.st_size), 0}, false};
}

std::ptrdiff_t read_file(FileHandle& file, unsigned char* buffer, std::size_t capacity) {
    // Past the size at open the file is taken to end, which also saves the read that would only
    // report its end.
    const std::ptrdiff_t wanted = readable(file, file.read_so_far, capacity);
    if (wanted <= 0) {
        return wanted;
    }
    for (;;) {
        const ssize_t got =
            ::read(static_cast<int>(file.value), buffer, static_cast<std::size_t>(wanted));
        if (got >= 0 || errno != EINTR) {
            if (got > 0) {
                file.read_so_far += static_cast<std::uint64_t>(got);
            }
            return got;
        }
    }
}

std::ptrdiff_t read_file_at(const FileHandle& file, std::uint64_t offset, unsigned char* buffer,
                            std::size_t capacity) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return 0;
    }
    const std::ptrdiff_t wanted = readable(file, offset, capacity);
    if (wanted <= 0) {
        return wanted;
    }
    for (;;) {
        const ssize_t got = ::pread(static_cast<int>(file.value), buffer,
                                    static_cast<std::size_t>(wanted), static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

void close_file(const FileHandle& file) {
    ::close(static_cast<int>(file.value));
}

namespace {

// The mapping this thread reads, for the handler of SIGBUS: the system raises it on a read of a
// page of a mapping that lies past the end of its file, once the file was cut short.
thread_local std::uintptr_t mapping_begin = 0;
thread_local std::uintptr_t mapping_end = 0;
// The file that mapping is of, and where in it the mapping ends: a file cut within the last page
// that a mapping reads raises no SIGBUS, since that page stays in place with NULs past the new
// end, and only the file's size tells once the mapping has been read.
thread_local int mapping_descriptor = -1;
thread_local std::uint64_t mapping_file_end = 0;
thread_local volatile sig_atomic_t file_cut_short = 0;
struct sigaction bus_error_action_before;
std::uintptr_t system_page_size = 4096;

// Reads of the pages cut off read NULs instead, from pages of zeros put in their place (by the
// system call itself, which a handler may make), and the thread is told. A SIGBUS raised
// anywhere else is left to what was there before: once that is back, the fault comes again.
void on_bus_error(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (address >= mapping_begin && address < mapping_end) {
        const std::uintptr_t page = address - address % system_page_size;
        void* const zeros = ::mmap(reinterpret_cast<void*>(page), mapping_end - page, PROT_READ,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            file_cut_short = 1;
            return;
        }
    }
    ::sigaction(SIGBUS, &bus_error_action_before, nullptr);
}

// The page faults of the calling thread so far, below 0 where the system does not say.
long thread_page_faults() {
#ifdef RUSAGE_THREAD
    struct rusage usage {};
    if (::getrusage(RUSAGE_THREAD, &usage) == 0) {
        return usage.ru_minflt + usage.ru_majflt;
    }
#endif
    return -1;
}

bool bus_errors_handled() {
    static const bool handled = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page <= 0 || mapping_alignment % static_cast<std::size_t>(page) != 0) {
            return false;
        }
        system_page_size = static_cast<std::uintptr_t>(page);
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &bus_error_action_before) == 0;
    }();
    return handled;
}

}  // namespace

std::optional<FileMapping> map_file(const FileHandle& file, std::uint64_t offset,
                                    std::size_t size) {
    // Reads that fail for a test are left to fail as reads.
    const std::uint64_t failing = failing_reads_from.load(std::memory_order_relaxed);
    if (size == 0 || offset % mapping_alignment != 0 ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        offset >= failing || size > failing - offset || !bus_errors_handled()) {
        return std::nullopt;
    }
    if (void (*const hook)() = before_mapping_hook.load(std::memory_order_relaxed)) {
        hook();
    }
    int flags = MAP_SHARED;
#ifdef MAP_POPULATE
    // Its pages are put in place in one call, not one fault at a time.
    flags |= MAP_POPULATE;
#endif
    // The faults that putting the pages in place took: one for a large page taken whole.
    const long faults_before = thread_page_faults();
    void* const mapped = ::mmap(nullptr, size, PROT_READ, flags, static_cast<int>(file.value),
                                static_cast<off_t>(offset));
    if (mapped == MAP_FAILED) {
        return std::nullopt;
    }
    const long faults_after = thread_page_faults();
    mapping_begin = reinterpret_cast<std::uintptr_t>(mapped);
    mapping_end = mapping_begin + size;
    mapping_descriptor = static_cast<int>(file.value);
    mapping_file_end = offset + size;
    return FileMapping{static_cast<const unsigned char*>(mapped), size,
                       faults_before >= 0 && faults_after >= 0 ? faults_after - faults_before : -1};
}

void unmap_file(const FileMapping& mapping) {
    // Asked after the bytes were read: NULs read where the file was cut put it below this size.
    struct stat status;
    if (mapping_descriptor >= 0 &&
        (::fstat(mapping_descriptor, &status) != 0 ||
         static_cast<std::uint64_t>(status.st_size) < mapping_file_end)) {
        file_cut_short = 1;
    }
    mapping_descriptor = -1;
    mapping_begin = 0;
    mapping_end = 0;
    ::munmap(const_cast<unsigned char*>(mapping.bytes), mapping.size);
}

bool mapping_found_file_cut_short() {
    return file_cut_short != 0;
}

void forget_files_cut_short() {
    file_cut_short = 0;
}

std::optional<FileHandle> open_to_read_through(std::string_view path) {
    char terminated_path[PATH_MAX];
    if (!terminate(path, terminated_path)) {
        errno = path.size() >= PATH_MAX ? ENAMETOOLONG : ENOENT;
        return std::nullopt;
    }
    int descriptor = -1;
    do {
        descriptor = ::open(terminated_path, O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return std::nullopt;
    }
    // Read to its end, whatever size it had at the start: a pipe, or a list still being written.
    return FileHandle{descriptor, 0, 0};
}

std::string last_error_text() {
    return std::strerror(errno);
}

unsigned processors_available() {
#ifdef CPU_COUNT
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    // A mask too large for a cpu_set_t, or a system without one.
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

namespace {

// Descriptors are counted up to here: a program started with more in use than this, under a
// limit above it, has room enough for every thread anyway.
constexpr std::uint64_t descriptors_counted = 1 << 16;

// The descriptors in use below `end`, asked of the system a few hundred at a time: poll marks
// each one that is not open, and needs no descriptor of its own.
std::uint64_t descriptors_in_use(std::uint64_t end) {
    constexpr std::size_t batch = 256;
    struct pollfd asked[batch];
    std::uint64_t in_use = 0;
    for (std::uint64_t first = 0; first < end; first += batch) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(batch, end - first));
        for (std::size_t index = 0; index < count; ++index) {
            asked[index] = {static_cast<int>(first + index), 0, 0};
        }
        if (::poll(asked, count, 0) < 0) {
            // Taken as all in use: the room is never overstated.
            in_use += count;
            continue;
        }
        for (std::size_t index = 0; index < count; ++index) {
            in_use += (asked[index].revents & POLLNVAL) == 0 ? 1 : 0;
        }
    }
    return in_use;
}

}  // namespace

std::uint64_t open_files_free() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    const auto allowed = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t in_use = descriptors_in_use(std::min(allowed, descriptors_counted));
    return allowed > in_use ? allowed - in_use : 0;
}

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* argument;
};

void* run_thread(void* start) {
    const ThreadStart given = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    // A new thread runs on the processor of the thread that started it, sharing it while another
    // may be idle, until the system next balances its processors: on Linux that was tens of
    // milliseconds, a quarter of a large file's count on two processors. A thread that wakes
    // from a sleep is put on an idle processor, so it sleeps first for the least time there is.
    const timespec nap{0, 1};
    ::nanosleep(&nap, nullptr);
    given.body(given.argument);
    return nullptr;
}

}  // namespace

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "a thread fits its handle");

std::optional<ThreadHandle> start_thread(void (*body)(void*), void* argument,
                                         std::size_t stack_size) {
    auto* start = new (std::nothrow) ThreadStart{body, argument};
    if (start == nullptr) {
        return std::nullopt;
    }
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        delete start;
        return std::nullopt;
    }
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    stack_size = std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN);
    stack_size = (stack_size + page - 1) / page * page;
    pthread_t thread;
    const bool started = ::pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
                         ::pthread_create(&thread, &attributes, run_thread, start) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!started) {
        delete start;
        return std::nullopt;
    }
    ThreadHandle handle;
    std::memcpy(&handle.value, &thread, sizeof thread);
    return handle;
}

void join_thread(ThreadHandle handle) {
    pthread_t thread;
    std::memcpy(&thread, &handle.value, sizeof thread);
    ::pthread_join(thread, nullptr);
}

void prepare_standard_streams() {
    ::signal(SIGPIPE, SIG_IGN);
    // A write past the limit on a file's size then fails with EFBIG, as a write to a full disk
    // fails, instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
}

std::ptrdiff_t read_standard_input(unsigned char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

namespace {

bool write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A stream set not to block, whose reader is slower than the report: wait for room.
            struct pollfd ready = {descriptor, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
                return false;
            }
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool write_standard_output(std::string_view bytes) {
    return write_all(STDOUT_FILENO, bytes);
}

bool write_standard_error(std::string_view bytes) {
    return write_all(STDERR_FILENO, bytes);
}

bool standard_output_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool standard_error_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

Conventions system_conventions() {
    return Conventions::posix;
}

bool is_directory(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return false;
    }
    path_buffer.assign(path);
    std::replace(path_buffer.begin(), path_buffer.end(), '\\', '/');
    struct stat status;
    return ::stat(path_buffer.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}
