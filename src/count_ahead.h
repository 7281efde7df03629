// Counting files ahead of the report on several threads, the results handed back in the order the
// files were given. One thread, the giving one, gives the names and takes the results; workers
// open and count the files, and a large file is counted by several threads at once, in stretches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "line_counter.h"
#include "name_expansion.h"
#include "records.h"

// A file above this size is counted in stretches of about `stretch_length` bytes, each taken by
// whichever thread is free, so that one large file keeps every thread busy.
inline constexpr std::uint64_t stretched_file_size = std::uint64_t{8} << 20;
inline constexpr std::uint64_t stretch_length = std::uint64_t{4} << 20;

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
};

// What the threads share, known only to the counting itself.
struct CountAheadState;

// Counting ahead, from `start_counting_ahead` on. All its room is had when counting starts,
// without throwing: what cannot be had is a thread less, or a file counted whole.
struct CountAhead {
    std::unique_ptr<CountAheadState> state;

    CountAhead() noexcept;
    CountAhead(const CountAhead&) = delete;
    CountAhead& operator=(const CountAhead&) = delete;
    // Stops the workers, if `stop_counting_ahead` has not.
    ~CountAhead();
};

// Readies counting with `threads` threads in all (2 or more), the calling one among them, which
// reads into `giver_block` (which must last until counting stops), or into one of its own when
// none is given. A worker that the system cannot start, or whose block there is not the memory
// for, leaves its work to the others, and to the calling thread. False, with nothing begun, when
// there is not the memory to count ahead.
bool start_counting_ahead(CountAhead& ahead, unsigned threads, const CommentSyntax& syntax,
                          ReadBlock* giver_block = nullptr);

// True when another entry may be queued now: a slot is free, and the directories held open for the
// files waiting to be opened leave room for one more.
bool has_room(const CountAhead& ahead);

// Queues a file to be counted, its names and paths copied; or a name that matched nothing, to
// keep its place. There must be room. A match not known to exist is looked up first by the thread
// that counts it (see `is_ordinary_file`), so that the giving one only gives names; when it proves
// no ordinary file, the entry becomes `pattern`, the name that gave it, matching nothing. The
// workers see new entries a few at a time, or when the giving thread next waits: `queue_file`
// gives true when it has just shown them, a good moment to take what is ready.
bool queue_file(CountAhead& ahead, const Match& match, std::string_view pattern);
void queue_no_match(CountAhead& ahead, std::string_view name);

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
