// Counting files ahead of the report on several threads, the results handed back in the order the
// files were given. One thread, the giving one, gives the names and takes the results; workers
// open and count the files, and a large file is counted by several threads at once, in stretches.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "line_counter.h"
#include "platform.h"
#include "records.h"
#include "stretch_counter.h"

// The stack that each worker is started with, whatever the program's own: counting keeps no large
// buffer on a stack.
inline constexpr std::size_t worker_stack_size = std::size_t{512} << 10;

// How many entries may be in flight for each counting thread: enough that no thread waits for the
// giving one, few enough that memory stays flat.
inline constexpr std::size_t entries_per_thread = 16;

// A file above this size is counted in stretches of about `stretch_length` bytes, each taken by
// whichever thread is free, so that one large file keeps every thread busy.
inline constexpr std::uint64_t stretched_file_size = std::uint64_t{8} << 20;
inline constexpr std::uint64_t stretch_length = std::uint64_t{4} << 20;
// At most this many stretches a file, so that their counts take little room however large it is.
inline constexpr std::size_t most_stretches = 1024;

// One place in the order of the report: a file to count, or a name that matched nothing, which
// only keeps its place.
struct QueuedEntry {
    bool is_file = false;
    // The file's full name, or the name that matched nothing; the file as the user would name it,
    // and what to open it by.
    std::string name;
    std::string path;
    std::string system_path;
    // For a file: its counts, or why it has none.
    CountedFile counted;
    // A file that is yet to be looked up by the thread that counts it, and the pattern that named
    // it: when it proves no ordinary file, the entry becomes that pattern matching nothing.
    bool to_look_up = false;
    std::string pattern;
};

enum class EntryState { free, waiting, opening, stretching, ready };

// An entry with what the counting threads keep for it.
struct Slot {
    QueuedEntry entry;
    EntryState state = EntryState::free;
    // While stretching: the open file, how it is cut, the next stretch to hand out, the stretches
    // counted so far and their counts, in room kept from file to file.
    FileHandle file;
    StretchPlan plan;
    std::size_t next_stretch = 0;
    std::size_t stretches_done = 0;
    std::unique_ptr<StretchCount[]> stretches;
    std::size_t stretch_room = 0;
};

struct CountAhead;

// A counting thread besides the giving one, with the block it reads into.
struct Worker {
    CountAhead* ahead = nullptr;
    std::unique_ptr<ReadBlock> block;
    ThreadHandle thread;
};

// What the threads share. Entries are numbered in the order they were queued; entry n lives in
// slots[n % slot_count]. All its room is had when counting starts, without throwing: what cannot
// be had is a thread less, or a file counted whole.
struct CountAhead {
    CommentSyntax syntax;
    unsigned threads = 1;
    std::unique_ptr<Slot[]> slots;
    std::size_t slot_count = 0;
    std::unique_ptr<ReadBlock> giver_block;

    // Written by the giving thread alone: the entries queued, and those among them not yet
    // shown to the workers.
    std::uint64_t queued = 0;
    std::size_t files_unpublished = 0;

    // Guarded by `lock`, but for the entries that the workers cannot see yet (from `published`
    // on), which are the giving thread's alone, and the fields that only it writes, which it may
    // read without the lock.
    std::mutex lock;
    // A worker waits here for work; the giving thread waits on `oldest_ready_signal` for the
    // oldest entry to be ready, or for work to help with.
    std::condition_variable work_signal;
    std::condition_variable oldest_ready_signal;
    // The oldest entry in flight and the first that the workers cannot see (both written by the
    // giving thread only); the first the workers have not looked at yet.
    std::uint64_t oldest = 0;
    std::uint64_t published = 0;
    std::uint64_t next_to_open = 0;
    // Files cut into stretches that still have stretches to hand out, oldest first (room for one
    // in each slot); and the files that are open for their stretches, at most `threads`.
    std::unique_ptr<std::uint64_t[]> stretching;
    std::size_t stretching_count = 0;
    std::size_t files_open_for_stretches = 0;
    // Files to open and stretches to count that no thread has taken yet.
    std::size_t untaken = 0;
    // Workers asleep and not yet woken; workers woken that have not yet seen it.
    std::size_t idle_workers = 0;
    std::size_t wake_tokens = 0;
    // Set under the lock; a worker also looks at it between the files it took, without the lock.
    std::atomic<bool> stopping = false;
    // Started as work comes, up to `threads` - 1: the giving thread counts too while it waits.
    std::unique_ptr<Worker[]> workers;
    std::size_t worker_count = 0;

    // The files that the threads have open, and how many they have closed so far: a thread that
    // finds no descriptor free waits, on `descriptor_signal`, for one of the others to close a
    // file. `descriptor_waiters` (changed under the lock) tells a thread that closes one to wake
    // them.
    std::atomic<std::size_t> files_open = 0;
    std::atomic<std::uint64_t> files_closed = 0;
    std::atomic<std::size_t> descriptor_waiters = 0;
    std::condition_variable descriptor_signal;

    CountAhead() = default;
    CountAhead(const CountAhead&) = delete;
    CountAhead& operator=(const CountAhead&) = delete;
    // Stops the workers, if `stop_counting_ahead` has not.
    ~CountAhead();
};

// Readies counting with `threads` threads in all (2 or more), the calling one among them, which
// reads into `giver_block`, or into one of its own when none is given. A worker that the system
// cannot start, or whose block there is not the memory for, leaves its work to the others, and to
// the calling thread. False, with nothing begun, when there is not the memory to count ahead: the
// block given is then left in `ahead.giver_block`.
bool start_counting_ahead(CountAhead& ahead, unsigned threads, const CommentSyntax& syntax,
                          std::unique_ptr<ReadBlock> giver_block = nullptr);

// True when another entry may be queued now.
bool has_room(const CountAhead& ahead);

// Queues a file to be counted, its names and paths copied; or a name that matched nothing, to
// keep its place. There must be room. The workers see new entries a few at a time, or when the
// giving thread next waits: `queue_file` gives true when it has just shown them, a good moment to
// take what is ready.
bool queue_file(CountAhead& ahead, std::string_view full_name, std::string_view path,
                std::string_view system_path);
void queue_no_match(CountAhead& ahead, std::string_view name);
// The same for a match that `pattern` gives only if it names an ordinary file: the thread that
// counts it asks first (see `is_ordinary_file`), so that the giving one only gives names.
bool queue_file_to_look_up(CountAhead& ahead, std::string_view pattern, std::string_view full_name,
                           std::string_view path, std::string_view system_path);

// The number of entries ready at the front of the order, the oldest first; they are
// `ready_entry(ahead, 0)` on, until `drop_oldest`. With `wait` and entries in flight, at least
// one: until the oldest is ready, the calling thread counts files or stretches that no other
// thread has taken yet, or else sleeps.
std::size_t oldest_ready(CountAhead& ahead, bool wait);
const QueuedEntry& ready_entry(const CountAhead& ahead, std::size_t place);

// Frees the `count` oldest entries, which `oldest_ready` gave.
void drop_oldest(CountAhead& ahead, std::size_t count);

// Nothing more is counted: entries not yet begun are dropped, and every worker has ended when it
// returns. Only the giving thread calls it.
void stop_counting_ahead(CountAhead& ahead);
