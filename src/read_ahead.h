// The bookkeeping of reading directories ahead of a walk, the same on every system: the records
// of the directories asked for, the walk's order of them, which one a reader reads next, the
// bounds on how much is asked for and held, waking the readers and stopping them. What a read
// finds, and the way to each directory, the platform layer keeps beside each record, by its place
// among the records; it reads the directories itself, through `ReadAheadCalls`.
//
// Reading ahead: while a walk gives the files of one directory, reader threads read the
// subdirectories it comes to next (see `read_ahead_subdirectory`). The walk takes what a reader
// read in place of reading the directory itself, when the reader found there the directory the
// walk has just gone into; else it reads the directory as it would have. It takes back a read not
// yet begun; a read under way it waits for once reads have waited for the disk (`reads_wait`),
// and else reads the directory itself, and drops what the reader reads.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "lock_soon.h"
#include "platform.h"

// At most this many directories are asked for or held.
inline constexpr std::size_t read_ahead_count = 64;
// What the listings read ahead and not yet taken may take: beyond it no more is asked for.
inline constexpr std::size_t read_ahead_bytes = std::size_t{8} << 20;
// What one listing read ahead may take, so that all of them together, taken or not, stay within
// `read_ahead_bytes`: a reader gives up a larger directory, which the walk then reads itself.
inline constexpr std::size_t read_ahead_listing_bytes = read_ahead_bytes / read_ahead_count;
// The readers are woken for every this many directories asked for or taken: waking a thread for
// each one costs the walk more, when the directories are in memory, than reading them itself.
// What is asked for and not yet begun when the walk comes to it, the walk reads itself.
inline constexpr std::size_t read_ahead_batch = 4;
// A read of a directory that takes longer than this waited for the disk: a directory of a
// thousand entries in memory is read in a fifth of it.
inline constexpr std::chrono::microseconds read_that_waits{500};
// A listing's room beyond this is given back once it has been taken.
inline constexpr std::size_t read_ahead_room_kept = std::size_t{64} << 10;
// How many times the walk and the readers try for the queue's lock before they sleep for it.
inline constexpr int read_ahead_lock_tries = 1024;
// The stack of a reader: it keeps no large buffer there.
inline constexpr std::size_t reader_stack_size = std::size_t{128} << 10;

enum class ReadAheadState : unsigned char { free, queued, reading, done };

struct ReadAheadRecord {
    ReadAheadState state = ReadAheadState::free;
    // Given up by the walk while being read: the reader frees it.
    bool dropped = false;
    // Read, and taken by the walk, which frees it once it has kept what was read.
    bool taken = false;
    // Every subdirectory below it that a wildcard may enter is walked alike, in the order of
    // their names: the reader asks for its own subdirectories to be read ahead too.
    bool walked_alike = false;
    // For a directory walked alike below: its subdirectories, by their places in what the read
    // listed, in the walk's order, and how many of them have been asked for.
    std::vector<std::uint32_t> below;
    std::size_t below_asked = 0;
    // What the read gave: false when the directory could not be read, or proved another one than
    // the listing that gave it found there.
    bool readable = false;
    // What `bytes_held` counts for it, once read.
    std::size_t bytes = 0;
};

// What the bookkeeping asks of the platform layer, each about the record at a place.
struct ReadAheadCalls {
    // Below 0, 0 or above 0 as the walk comes to the directory of the record at `left` before
    // that of the record at `right` (see `walk_order`).
    int (*walk_order)(std::size_t left, std::size_t right) = nullptr;
    // Under the lock: whether the record is that of the directory sought, which the platform
    // layer sets before it asks for a directory or takes one.
    bool (*is_sought)(std::size_t place) = nullptr;
    // Under the lock: the same as `walk_order` for the directory sought and the record.
    int (*sought_order)(std::size_t place) = nullptr;
    // Under the lock: the record takes the directory sought, to be read.
    void (*take_sought)(std::size_t place) = nullptr;
    // On a reader, without the lock: reads the record's directory and sets `readable`.
    void (*read)(std::size_t place) = nullptr;
    // On a reader, without the lock, for a directory walked alike and read: sets `below`.
    void (*sort_below)(std::size_t place) = nullptr;
    // On a reader, without the lock: what the record's listing takes.
    std::size_t (*bytes_of)(std::size_t place) = nullptr;
    // Under the lock: the subdirectory at `listed` of the record's listing becomes the directory
    // sought, with the identity its listing found there; false when it cannot be read ahead.
    bool (*seek_below)(std::size_t place, std::uint32_t listed) = nullptr;
    // Under the lock: the record is free again, and its listing gives back room beyond
    // `read_ahead_room_kept`.
    void (*clear)(std::size_t place) = nullptr;
};

struct ReadAheadQueue {
    ReadAheadQueue(const ReadAheadCalls& platform_calls, std::size_t most_in_memory)
        : calls(platform_calls), most_in_use_in_memory(most_in_memory) {}

    const ReadAheadCalls calls;
    std::mutex lock;
    // Readers wait on `work` for something to read; the walk on `read` for a read under way.
    std::condition_variable work;
    std::condition_variable read;
    // Raised each time the readers are told of something to do (see `tell_readers`): a reader
    // that waits awake watches it, where a sleeping one is woken.
    std::atomic<std::uint64_t> told_readers{0};
    // How long a reader with nothing to read waits awake before it sleeps (see `start_readers`).
    std::chrono::microseconds readers_wait_awake{0};
    ReadAheadRecord records[read_ahead_count];
    std::size_t bytes_held = 0;
    std::size_t queued_unannounced = 0;
    std::size_t taken_unannounced = 0;
    // The records not free, changed by the walk and the readers under the lock; the walk looks
    // at it without the lock only to pass over a search that would find nothing anyway.
    std::atomic<std::size_t> in_use{0};
    // While no read has waited for the disk, at most this many.
    const std::size_t most_in_use_in_memory;
    // A directory the walk read itself kept it waiting: the directories are not in memory, and
    // the readers go on below what they read (see `walked_alike`). Where they are in memory,
    // reading ahead more than the walk asks for only takes the processors from counting.
    bool reads_wait = false;
    ThreadHandle readers[most_directories_read_at_once];
    std::size_t reader_count = 0;
    bool stopping = false;
};

std::size_t place_of(const ReadAheadQueue& queue, const ReadAheadRecord& record);

// The queue's lock, held (see `lock_soon`): the walk takes it for every directory it goes into or
// leaves, and a reader may hold it at the same moment.
inline std::unique_lock<std::mutex> lock_queue(ReadAheadQueue& queue) {
    std::unique_lock<std::mutex> held(queue.lock, std::defer_lock);
    lock_soon(held, read_ahead_lock_tries);
    return held;
}

// Below 0, 0 or above 0 as the walk comes to the directory `left` before `right`, both ways from
// its start, their names between `separator`s: name by name, as `order_of_names` orders them,
// each directory before those below it.
template <typename Char, typename OrderOfNames>
int walk_order(std::basic_string_view<Char> left, std::basic_string_view<Char> right,
               Char separator, OrderOfNames order_of_names) {
    for (;;) {
        const std::size_t left_end = std::min(left.find(separator), left.size());
        const std::size_t right_end = std::min(right.find(separator), right.size());
        const int order = order_of_names(left.substr(0, left_end), right.substr(0, right_end));
        if (order != 0 || left_end == left.size() || right_end == right.size()) {
            return order != 0 ? order
                              : static_cast<int>(right_end == right.size()) -
                                    static_cast<int>(left_end == left.size());
        }
        left.remove_prefix(left_end + 1);
        right.remove_prefix(right_end + 1);
    }
}

// True when the way `way` leads below the directory `directory`, both from the walk's start
// (where everything is below an empty one), as `walk_order` reads them.
template <typename Char, typename OrderOfNames>
bool is_below(std::basic_string_view<Char> way, std::basic_string_view<Char> directory,
              Char separator, OrderOfNames order_of_names) {
    if (directory.empty()) {
        return !way.empty();
    }
    for (;;) {
        const std::size_t way_end = std::min(way.find(separator), way.size());
        const std::size_t directory_end = std::min(directory.find(separator), directory.size());
        if (way_end == way.size() ||
            order_of_names(way.substr(0, way_end), directory.substr(0, directory_end)) != 0) {
            return false;
        }
        if (directory_end == directory.size()) {
            return true;
        }
        way.remove_prefix(way_end + 1);
        directory.remove_prefix(directory_end + 1);
    }
}

// Under the lock: the record is free again.
void free_read_ahead(ReadAheadQueue& queue, ReadAheadRecord& record);

// Under the lock: asks for the directory sought to be read ahead; false when there is no room. A
// directory asked for already is not asked for again. With no room left, the directory the walk
// comes to last gives way to the one sought when the walk comes to that sooner, unless its read is
// under way or the walk has taken it: the records go to the directories the walk comes to next,
// not to those it comes to only after them.
bool queue_read_ahead(ReadAheadQueue& queue, bool walked_alike);

// Under the lock, after `queue_read_ahead` asked for a directory: true when the readers are to be
// woken now, once the lock is let go.
bool readers_to_wake(ReadAheadQueue& queue);

// Under the lock: what a reader reads next, or none: what was asked for, the earliest first, or
// else the next subdirectories of a directory read whose subdirectories did not all find room.
ReadAheadRecord* next_to_read(ReadAheadQueue& queue);

// Starts readers of `queue` until it has `wanted`, as far as the system lets it; how many run.
// A reader that finds nothing to read waits `wait_awake` for more before it sleeps: waking a
// sleeping thread costs the walk, which tells the readers of each few directories it asks for,
// more than reading a directory in memory.
std::size_t start_readers(ReadAheadQueue& queue, std::size_t wanted,
                          std::chrono::microseconds wait_awake = {});

// Tells the readers that there may be more to do: one of them, or `all`.
void tell_readers(ReadAheadQueue& queue, bool all = false);

// Ends the readers and drops what they read: the walk that read ahead is over.
void stop_readers(ReadAheadQueue& queue);

// What was read ahead of the directory sought, for the walk, which holds `held`: the record, read,
// or none when the walk is to read it itself. With a record the lock is still held.
ReadAheadRecord* wait_for_sought(ReadAheadQueue& queue, std::unique_lock<std::mutex>& held);

// Under `held`: frees the record the walk waited for, `taken` or not, and lets go of the lock.
void let_go_of_read(ReadAheadQueue& queue, ReadAheadRecord& record, bool taken,
                    std::unique_lock<std::mutex>& held);

// The walk read a directory itself, beginning at `began`: when that waited for the disk, the
// readers go on below what they read from now on.
void note_own_read(ReadAheadQueue& queue, std::chrono::steady_clock::time_point began);

// The walk has gone past the directories `passed` tells: what was read ahead of them and not
// taken is dropped.
void drop_passed(ReadAheadQueue& queue, bool (*passed)(std::size_t place));

// Waits until every directory asked for has been read or taken back.
void wait_until_read(ReadAheadQueue& queue);
