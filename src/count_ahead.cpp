#include "count_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>

#include "count_ahead_testing.h"
#include "lock_soon.h"
#include "platform.h"
#include "stretch_counter.h"

namespace {

// The stack that each worker is started with, whatever the program's own: counting keeps no large
// buffer on a stack.
constexpr std::size_t worker_stack_size = std::size_t{512} << 10;

// How many entries may be in flight for each counting thread: enough that no thread waits for the
// giving one, few enough that memory stays flat.
constexpr std::size_t entries_per_thread = 16;

// Once the oldest entry has kept the giving thread waiting longer than this, which a file in
// memory does not, at least this many entries may be in flight from then on: files not in memory
// take from a fraction of a millisecond to tens of them each to read, and while the oldest waits
// for the disk, the threads read the files behind it rather than wait with it for room to queue
// more. The names of the entries beyond those first in flight get their room then, if it can be
// had; else the entries in flight stay as they were.
constexpr std::chrono::milliseconds wait_that_widens{2};
constexpr std::size_t entries_in_flight_after_a_wait = 1024;

// At most this many stretches a file, so that their counts take little room however large it is.
constexpr std::size_t most_stretches = 1024;

// The most files a worker takes at once. Every take and every handing back holds the one lock,
// which threads that each count a small file in microseconds would otherwise queue for.
constexpr std::size_t most_files_taken = 8;

// Another worker is woken for each this many entries untaken, and new entries are shown to the
// workers this many at a time: a thread that wakes for one small file and sleeps again when it is
// done costs more than it saves, all the more on a virtual machine.
constexpr std::size_t wake_batch = 8;

// Up to this many threads, the stretches of a large file are read in place from mappings of
// them rather than copied by reads: two threads on two processors count a file in large folios
// of the page cache a tenth faster or more so. Each mapping dropped stops every other thread of
// the run for a moment, and from three threads on that costs as much as the copies save; the
// windows mapped also count in the run's resident size, one for each thread.
constexpr unsigned most_threads_mapping_stretches = 2;

// The room kept for each name and path of an entry; a longer one gets more when it comes.
constexpr std::size_t name_room = 256;
constexpr std::size_t names_of_an_entry = 4;

// A worker is started only while this much memory could still be had besides its block: the
// giving thread's names and the report need room too, which a thread does not leave it.
constexpr std::size_t memory_left_to_the_run = std::size_t{4} << 20;

// True when `size` bytes could be had now: a look before memory is asked for in a way that
// cannot fail softly.
// The allocation function is called itself, since a new-expression whose memory is never used may
// be left out by the compiler.
bool memory_available(std::size_t size) {
    void* const probe = ::operator new(size, std::nothrow);
    ::operator delete(probe);
    return probe != nullptr;
}

bool refuse_worker_starts = false;

enum class EntryState { free, waiting, opening, stretching, ready };

// An entry with what the counting threads keep for it.
struct Slot {
    QueuedEntry entry;
    // Keeps open the directory that the entry's `system_path` may be relative to, until the file
    // is opened.
    SharedDirectory directory;
    // False for a file that is yet to be looked up by the thread that counts it; then also the
    // pattern that named it, which the entry becomes, matching nothing, when it proves no
    // ordinary file.
    bool known_to_exist = true;
    std::string pattern;
    EntryState state = EntryState::free;
    // While stretching: the open file, how it is cut, the next stretch to hand out, the stretches
    // counted so far and their counts, in room kept from file to file.
    FileHandle file;
    StretchPlan plan;
    std::size_t next_stretch = 0;
    std::size_t stretches_done = 0;
    std::unique_ptr<StretchCount[]> stretches;
    std::size_t stretch_room = 0;
    MappingPace mapping_pace;
    // The entry that lives here, while it is in flight.
    std::uint64_t number = 0;
};

// A counting thread besides the giving one, with the block it reads into.
struct Worker {
    CountAheadState* ahead = nullptr;
    std::unique_ptr<ReadBlock> block;
    ThreadHandle thread;
};

}  // namespace

// Entries are numbered in the order they were queued; entry n lives at place n % first_slots,
// among the places first in use, and once the entries in flight have been widened, from entry
// `widened_at` on (a multiple of `first_slots`), at place (first_slots + n - widened_at) %
// slot_count: those come after the places of every entry before, which are free again before
// an entry after takes them. The places from `first_slots` on are in `more_slots`.
struct CountAheadState {
    CommentSyntax syntax;
    unsigned threads = 1;
    std::unique_ptr<Slot[]> slots;
    std::size_t slot_count = 0;
    std::size_t first_slots = 0;
    // Set under the lock by the giving thread, which alone reads them without it.
    std::unique_ptr<Slot[]> more_slots;
    bool widened = false;
    std::uint64_t widened_at = 0;
    // How many entries may be in flight now, at most `slot_count`, and whether they are to be
    // widened once the next entry is queued at a multiple of `first_slots`; read and written by
    // the giving thread alone.
    std::size_t in_flight_allowed = 0;
    bool to_widen = false;
    // The giving thread's block: the one it was given, or else its own.
    ReadBlock* giver_block = nullptr;
    std::unique_ptr<ReadBlock> own_giver_block;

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
    // Held shared by every attempt to open a file, and alone by the last attempt before a thread
    // gives a file up for want of a descriptor: an attempt may hold one for a moment (the
    // directory a found file is opened in) that no count of open files shows.
    std::shared_mutex open_attempts;
};

namespace {

// What a thread took to do: some files to open and count (or cut into stretches), or else one
// stretch of a file.
struct Taken {
    Slot* files[most_files_taken];
    std::size_t file_count = 0;
    Slot* stretched = nullptr;
    std::size_t stretch = 0;

    bool empty() const { return file_count == 0 && stretched == nullptr; }
};

std::size_t place_of(const CountAheadState& ahead, std::uint64_t entry) {
    if (!ahead.widened || entry < ahead.widened_at) {
        return entry % ahead.first_slots;
    }
    return (ahead.first_slots + (entry - ahead.widened_at)) % ahead.slot_count;
}

Slot& slot_at(const CountAheadState& ahead, std::size_t place) {
    return place < ahead.first_slots ? ahead.slots[place]
                                     : ahead.more_slots[place - ahead.first_slots];
}

Slot& slot_of(CountAheadState& ahead, std::uint64_t entry) {
    return slot_at(ahead, place_of(ahead, entry));
}

const Slot& slot_of(const CountAheadState& ahead, std::uint64_t entry) {
    return slot_at(ahead, place_of(ahead, entry));
}

std::uint64_t entry_of(const CountAheadState&, const Slot& slot) {
    return slot.number;
}

std::size_t awake_workers(const CountAheadState& ahead) {
    return ahead.worker_count - ahead.idle_workers;
}

// Under the lock: the oldest file with stretches to hand out is done handing them out.
void drop_first_stretching(CountAheadState& ahead) {
    std::copy(ahead.stretching.get() + 1, ahead.stretching.get() + ahead.stretching_count,
              ahead.stretching.get());
    --ahead.stretching_count;
}

// Under the lock: `entry` has stretches to hand out, and takes its place by age.
void add_stretching(CountAheadState& ahead, std::uint64_t entry) {
    std::uint64_t* const first = ahead.stretching.get();
    std::uint64_t* const end = first + ahead.stretching_count;
    std::uint64_t* const place = std::upper_bound(first, end, entry);
    std::copy_backward(place, end, end + 1);
    *place = entry;
    ++ahead.stretching_count;
}

// Under the lock: the oldest work that no thread has taken, up to `most_files` files or one
// stretch. Nothing when there is none.
Taken take_work(CountAheadState& ahead, std::size_t most_files) {
    Taken taken;
    if (ahead.untaken == 0) {
        return taken;
    }
    // A file cut into stretches has been opened, so it comes before every file not yet opened.
    if (ahead.stretching_count > 0) {
        Slot& slot = slot_of(ahead, ahead.stretching[0]);
        taken.stretched = &slot;
        taken.stretch = slot.next_stretch++;
        if (slot.next_stretch == slot.plan.count) {
            drop_first_stretching(ahead);
        }
        --ahead.untaken;
        return taken;
    }
    // A share of what is waiting, so that the threads awake all have some.
    const std::size_t share =
        std::clamp<std::size_t>(ahead.untaken / (awake_workers(ahead) + 1), 1, most_files);
    while (taken.file_count < share && ahead.next_to_open < ahead.published) {
        Slot& slot = slot_of(ahead, ahead.next_to_open++);
        if (slot.state == EntryState::waiting) {
            slot.state = EntryState::opening;
            taken.files[taken.file_count++] = &slot;
            --ahead.untaken;
        }
    }
    return taken;
}

void add_worker(CountAheadState& ahead);

// Under the lock: wakes idle workers, or starts new ones as far as they are allowed, while the
// work untaken is more than `per_thread` for each thread awake, at most `most_woken` of them.
// A worker that is awake takes the next work when it is done, without being woken. With
// `notify_later` the sleepers are left for the caller to notify once it has let go of the lock,
// so that none wakes only to wait for the lock: their number is given.
std::size_t wake_workers(CountAheadState& ahead, std::size_t per_thread,
                         std::size_t most_woken = std::numeric_limits<std::size_t>::max(),
                         bool notify_later = false) {
    std::size_t to_notify = 0;
    for (std::size_t woken = 0; woken < most_woken && !ahead.stopping &&
                                ahead.untaken >= per_thread * (awake_workers(ahead) + 1);
         ++woken) {
        if (ahead.idle_workers > 0) {
            --ahead.idle_workers;
            ++ahead.wake_tokens;
            if (notify_later) {
                ++to_notify;
            } else {
                ahead.work_signal.notify_one();
            }
        } else if (ahead.worker_count + 1 < ahead.threads) {
            add_worker(ahead);
        } else {
            break;
        }
    }
    return to_notify;
}

// Under the lock: the entry is done, and the giving thread may be waiting for it.
void mark_ready(CountAheadState& ahead, Slot& slot) {
    slot.state = EntryState::ready;
    if (entry_of(ahead, slot) == ahead.oldest) {
        ahead.oldest_ready_signal.notify_one();
    }
}

// Under the lock: the file is cut into stretches, for any thread to take, oldest file first. False
// when there is not the memory for their counts: the file is then counted whole.
bool start_stretching(CountAheadState& ahead, Slot& slot, const FileHandle& file) {
    const StretchPlan plan = plan_stretches(file.size_at_open, stretch_length, most_stretches);
    if (slot.stretch_room < plan.count) {
        slot.stretches.reset(new (std::nothrow) StretchCount[plan.count]);
        slot.stretch_room = slot.stretches ? plan.count : 0;
        if (!slot.stretches) {
            return false;
        }
    }
    slot.file = file;
    slot.plan = plan;
    slot.next_stretch = 0;
    slot.stretches_done = 0;
    slot.mapping_pace.in_pieces_in_a_row = 0;
    slot.mapping_pace.windows_to_read = 0;
    slot.state = EntryState::stretching;
    add_stretching(ahead, entry_of(ahead, slot));
    ahead.untaken += slot.plan.count;
    // A stretch is work enough for a thread of its own.
    wake_workers(ahead, 1);
    // The giving thread, when it waits, counts too; and so does a thread waiting for a descriptor.
    ahead.oldest_ready_signal.notify_one();
    if (ahead.descriptor_waiters > 0) {
        ahead.descriptor_signal.notify_all();
    }
    return true;
}

// A file that a counting thread opened is closed, or an attempt to open one is over without it:
// a thread waiting for a descriptor is woken. A waiter counts itself among them under the lock
// before it looks at `files_open` and `files_closed`, and this looks at the waiters after they
// have changed, so one of the two sees the other. The close is counted before the file leaves
// the open ones: a thread that finds none open then always finds the descriptor given back, and
// does not take the file it could not open for one that cannot be opened at all.
void note_file_gone(CountAheadState& ahead, bool closed, bool lock_held) {
    if (closed) {
        ++ahead.files_closed;
    }
    --ahead.files_open;
    if (ahead.descriptor_waiters > 0) {
        if (lock_held) {
            ahead.descriptor_signal.notify_all();
        } else {
            const std::lock_guard<std::mutex> held(ahead.lock);
            ahead.descriptor_signal.notify_all();
        }
    }
}

void close_counted_file(CountAheadState& ahead, const FileHandle& file, bool lock_held) {
    close_file(file);
    note_file_gone(ahead, true, lock_held);
}

// True when a read failed in a stretch that the text reaches: the file then has no true counts.
bool stretch_read_failed(const StretchCount* stretches, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        if (stretches[index].read_failed) {
            return true;
        }
        if (stretches[index].ends_text) {
            break;
        }
    }
    return false;
}

// Counts one stretch that was taken, with the lock held on entry and on return but not while
// counting.
void count_taken_stretch(CountAheadState& ahead, Slot& slot, std::size_t stretch, ReadBlock& block,
                         std::unique_lock<std::mutex>& held) {
    held.unlock();
    const StretchCount counted = count_file_stretch(
        slot.file, slot.plan, stretch, ahead.syntax, block,
        ahead.threads <= most_threads_mapping_stretches ? &slot.mapping_pace : nullptr);
    lock_soon(held);
    slot.stretches[stretch] = counted;
    if (++slot.stretches_done == slot.plan.count) {
        close_counted_file(ahead, slot.file, true);
        --ahead.files_open_for_stretches;
        if (stretch_read_failed(slot.stretches.get(), slot.plan.count)) {
            slot.entry.counted = {CountStatus::cannot_read, {}};
        } else {
            slot.entry.counted = {CountStatus::counted,
                                  join_stretches(slot.stretches.get(), slot.plan.count)};
        }
        mark_ready(ahead, slot);
    }
}

// Opens a file to count, without the lock. When no descriptor is free, waits for another thread to
// close a file, counting the stretches that are waiting meanwhile (they may be what holds the
// files open), and tries again. None when the file cannot be opened; also for want of a
// descriptor when no other thread has a file open, or is opening one, nor closed one since, to
// give a descriptor back, and an attempt made while no other is under way fails too: they are
// all held by others.
std::optional<FileHandle> open_to_count(CountAheadState& ahead, const std::string& path,
                                        ReadBlock& block, std::unique_lock<std::mutex>& held) {
    // Once a wait gave no descriptor back, no counting thread holds a file, but another's attempt
    // may have held one while this one failed: the next attempt is made with no other under way.
    bool alone = false;
    for (;;) {
        const std::uint64_t closed_before = ahead.files_closed;
        // Counted as open while it is being opened, so that no thread that finds no descriptor
        // meanwhile takes the others for holding none.
        ++ahead.files_open;
        OpenedFile opened;
        if (alone) {
            const std::unique_lock<std::shared_mutex> attempt(ahead.open_attempts);
            opened = open_file(path);
        } else {
            const std::shared_lock<std::shared_mutex> attempt(ahead.open_attempts);
            opened = open_file(path);
        }
        if (opened.file) {
            return opened.file;
        }
        note_file_gone(ahead, false, false);
        if (!opened.no_descriptor_free) {
            return std::nullopt;
        }
        held.lock();
        ++ahead.descriptor_waiters;
        while (ahead.files_closed == closed_before && ahead.files_open > 0 && !ahead.stopping) {
            const Taken taken = ahead.stretching_count > 0 ? take_work(ahead, 0) : Taken{};
            if (taken.stretched != nullptr) {
                count_taken_stretch(ahead, *taken.stretched, taken.stretch, block, held);
            } else {
                ahead.descriptor_signal.wait(held);
            }
        }
        --ahead.descriptor_waiters;
        const bool stopping = ahead.stopping;
        const bool freed = ahead.files_closed != closed_before;
        held.unlock();
        if (stopping || (alone && !freed)) {
            return std::nullopt;
        }
        alone = !freed;
    }
}

// Does what was taken, with the lock held on entry and on return but not while counting.
void do_work(CountAheadState& ahead, const Taken& taken, ReadBlock& block,
             std::unique_lock<std::mutex>& held) {
    if (Slot* slot = taken.stretched) {
        count_taken_stretch(ahead, *slot, taken.stretch, block, held);
        return;
    }
    held.unlock();
    // The counts are written without the lock: no other thread looks at an entry being opened
    // until it is marked ready, under the lock.
    bool stretched[most_files_taken] = {};
    for (std::size_t index = 0; index < taken.file_count; ++index) {
        Slot& slot = *taken.files[index];
        // Once the report has failed, nothing more is opened; the entries left are dropped.
        if (ahead.stopping) {
            break;
        }
        if (!slot.known_to_exist && !is_ordinary_file(slot.entry.system_path)) {
            slot.entry.is_file = false;
            slot.entry.name.swap(slot.pattern);
            continue;
        }
        std::optional<FileHandle> file = open_to_count(ahead, slot.entry.system_path, block, held);
        slot.directory = SharedDirectory();
        if (file && file->size_at_open > stretched_file_size) {
            // Files held open for their stretches are as many as the threads at most, so that a
            // run keeps within its limit on open files; past that, a large file is counted by
            // the thread that opened it.
            held.lock();
            stretched[index] = ahead.files_open_for_stretches < ahead.threads &&
                               start_stretching(ahead, slot, *file);
            if (stretched[index]) {
                ++ahead.files_open_for_stretches;
            }
            held.unlock();
        }
        if (stretched[index]) {
            continue;
        }
        slot.entry.counted = {};
        if (file) {
            const std::optional<FileCounts> counts = count_open_file(*file, ahead.syntax, block);
            close_counted_file(ahead, *file, false);
            slot.entry.counted = counts ? CountedFile{CountStatus::counted, *counts}
                                        : CountedFile{CountStatus::cannot_read, {}};
        }
    }
    lock_soon(held);
    for (std::size_t index = 0; index < taken.file_count; ++index) {
        if (!stretched[index]) {
            mark_ready(ahead, *taken.files[index]);
        }
    }
}

void work(CountAheadState& ahead, ReadBlock& block) {
    std::unique_lock<std::mutex> held(ahead.lock);
    while (!ahead.stopping) {
        const Taken taken = take_work(ahead, most_files_taken);
        if (!taken.empty() && ahead.idle_workers > 0) {
            wake_workers(ahead, wake_batch, 1);
        }
        if (taken.empty()) {
            // Whoever wakes this worker takes it off the idle ones and leaves a token for it.
            ++ahead.idle_workers;
            ahead.work_signal.wait(held,
                                   [&ahead] { return ahead.wake_tokens > 0 || ahead.stopping; });
            if (ahead.wake_tokens > 0) {
                --ahead.wake_tokens;
            } else {
                --ahead.idle_workers;
            }
            continue;
        }
        do_work(ahead, taken, block, held);
    }
}

void run_worker(void* given) {
    Worker& worker = *static_cast<Worker*>(given);
    work(*worker.ahead, *worker.block);
}

// Under the lock: one more worker, awake from its start, its block had before it starts. When
// there is not the memory for the block, or the system cannot start another thread (a limit on
// processes, or on memory), the run goes on with those it has: the calling thread counts whatever
// no worker takes.
void add_worker(CountAheadState& ahead) {
    Worker& worker = ahead.workers[ahead.worker_count];
    worker.ahead = &ahead;
    if (!worker.block && memory_available(memory_left_to_the_run)) {
        worker.block = allocate_read_block();
    }
    std::optional<ThreadHandle> started;
    if (worker.block && !refuse_worker_starts) {
        started = start_thread(run_worker, &worker, worker_stack_size);
    }
    if (!started) {
        ahead.threads = static_cast<unsigned>(ahead.worker_count) + 1;
        return;
    }
    worker.thread = *started;
    ++ahead.worker_count;
}

// Under the lock: the workers see every entry queued so far. The giving thread wakes one worker
// at most for them; a worker that takes work wakes the next while much is left (see `work`), so
// that the calls to the system that wake them are not all made by the giving thread, which all
// the others wait for.
std::size_t publish(CountAheadState& ahead, bool notify_later = false) {
    ahead.published = ahead.queued;
    ahead.untaken += ahead.files_unpublished;
    ahead.files_unpublished = 0;
    return wake_workers(ahead, wake_batch, 1, notify_later);
}

// Room for the names of an entry in each slot from `first` to `end`, so that a run that gives many
// files allocates for none of them; false when there is not that much memory.
bool make_room_for_names(Slot* slots, std::size_t first, std::size_t end) {
    // The names' room is asked for as strings, which have no way to fail softly: first it is made
    // sure that there is that much.
    if (!memory_available((end - first) * names_of_an_entry * name_room + memory_left_to_the_run)) {
        return false;
    }
    for (std::size_t index = first; index < end; ++index) {
        Slot& slot = slots[index];
        QueuedEntry& entry = slot.entry;
        for (std::string* name : {&entry.name, &entry.path, &entry.system_path, &slot.pattern}) {
            name->reserve(name_room);
        }
    }
    return true;
}

// On the giving thread, before an entry is queued: the entries in flight are widened when they are
// to be, at a multiple of `first_slots`, if the room for them can be had.
void widen_when_due(CountAheadState& ahead) {
    if (!ahead.to_widen || ahead.queued % ahead.first_slots != 0) {
        return;
    }
    ahead.to_widen = false;
    const std::size_t more = ahead.slot_count - ahead.first_slots;
    std::unique_ptr<Slot[]> more_slots(new (std::nothrow) Slot[more]);
    if (!more_slots || !make_room_for_names(more_slots.get(), 0, more)) {
        return;
    }
    std::unique_lock<std::mutex> held(ahead.lock, std::defer_lock);
    lock_soon(held);
    ahead.more_slots = std::move(more_slots);
    ahead.widened = true;
    ahead.widened_at = ahead.queued;
    ahead.in_flight_allowed = ahead.slot_count;
}

Slot& next_slot(CountAheadState& ahead, bool is_file, std::string_view name, std::string_view path,
                std::string_view system_path) {
    widen_when_due(ahead);
    Slot& slot = slot_of(ahead, ahead.queued);
    slot.number = ahead.queued++;
    slot.entry.is_file = is_file;
    slot.entry.name.assign(name);
    slot.entry.path.assign(path);
    slot.entry.system_path.assign(system_path);
    slot.directory = SharedDirectory(system_path);
    slot.entry.counted = {};
    slot.known_to_exist = true;
    return slot;
}

// The giving thread's part of queueing a file: the workers see it a few files at a time.
bool publish_now_and_then(CountAheadState& ahead) {
    if (++ahead.files_unpublished < wake_batch) {
        return false;
    }
    std::unique_lock<std::mutex> held(ahead.lock, std::defer_lock);
    lock_soon(held);
    const std::size_t to_notify = publish(ahead, true);
    held.unlock();
    for (std::size_t woken = 0; woken < to_notify; ++woken) {
        ahead.work_signal.notify_one();
    }
    return true;
}

}  // namespace

void refuse_worker_starts_for_testing(bool refuse) {
    refuse_worker_starts = refuse;
}

bool start_counting_ahead(CountAhead& ahead, unsigned threads, const CommentSyntax& syntax,
                          ReadBlock* giver_block) {
    const std::size_t first_slots = entries_per_thread * threads;
    const std::size_t slot_count = std::max(first_slots, entries_in_flight_after_a_wait);
    std::unique_ptr<CountAheadState> state(new (std::nothrow) CountAheadState);
    // Room for every worker from the start: starting one then allocates nothing but its block and
    // the thread.
    std::unique_ptr<Worker[]> workers(new (std::nothrow) Worker[threads - 1]);
    std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[first_slots]);
    std::unique_ptr<std::uint64_t[]> stretching(new (std::nothrow) std::uint64_t[slot_count]);
    if (state && giver_block == nullptr) {
        state->own_giver_block = allocate_read_block();
        giver_block = state->own_giver_block.get();
    }
    if (!state || !workers || !slots || !stretching || giver_block == nullptr ||
        !make_room_for_names(slots.get(), 0, first_slots)) {
        return false;
    }
    state->syntax = syntax;
    state->threads = threads;
    state->workers = std::move(workers);
    state->slots = std::move(slots);
    state->slot_count = slot_count;
    state->first_slots = first_slots;
    state->in_flight_allowed = first_slots;
    state->stretching = std::move(stretching);
    state->giver_block = giver_block;
    ahead.state = std::move(state);
    return true;
}

bool has_room(const CountAhead& handle) {
    const CountAheadState& ahead = *handle.state;
    return ahead.queued - ahead.oldest < ahead.in_flight_allowed && room_for_shared_directory();
}

bool queue_file(CountAhead& handle, const Match& match, std::string_view pattern) {
    CountAheadState& ahead = *handle.state;
    Slot& slot = next_slot(ahead, true, match.full_name, match.path, match.system_path);
    if (!match.known_to_exist) {
        slot.known_to_exist = false;
        slot.pattern.assign(pattern);
    }
    slot.state = EntryState::waiting;
    return publish_now_and_then(ahead);
}

void queue_no_match(CountAhead& handle, std::string_view name) {
    CountAheadState& ahead = *handle.state;
    next_slot(ahead, false, name, {}, {}).state = EntryState::ready;
}

std::size_t oldest_ready(CountAhead& handle, bool wait) {
    CountAheadState& ahead = *handle.state;
    std::unique_lock<std::mutex> held(ahead.lock, std::defer_lock);
    lock_soon(held);
    if (ahead.published < ahead.queued) {
        publish(ahead);
    }
    if (wait && ahead.oldest < ahead.queued) {
        Slot& oldest = slot_of(ahead, ahead.oldest);
        const bool waits = oldest.state != EntryState::ready;
        const auto began =
            waits ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        while (oldest.state != EntryState::ready) {
            // Rather than sleep, count what no worker has taken yet, the oldest first.
            const Taken taken = take_work(ahead, 1);
            // Nothing more comes until the oldest is ready: every piece of work that this thread
            // leaves is worth a thread now, and the few files left at the end of a run are
            // shared out too.
            wake_workers(ahead, 1);
            if (!taken.empty()) {
                do_work(ahead, taken, *ahead.giver_block, held);
            } else {
                ahead.oldest_ready_signal.wait(held, [&ahead, &oldest] {
                    return oldest.state == EntryState::ready || ahead.untaken > 0;
                });
            }
        }
        if (waits && !ahead.widened && ahead.first_slots < ahead.slot_count &&
            std::chrono::steady_clock::now() - began > wait_that_widens) {
            ahead.to_widen = true;
        }
    }
    std::size_t ready = 0;
    while (ahead.oldest + ready < ahead.queued &&
           slot_of(ahead, ahead.oldest + ready).state == EntryState::ready) {
        ++ready;
    }
    return ready;
}

const QueuedEntry& ready_entry(const CountAhead& handle, std::size_t place) {
    const CountAheadState& ahead = *handle.state;
    return slot_of(ahead, ahead.oldest + place).entry;
}

void drop_oldest(CountAhead& handle, std::size_t count) {
    CountAheadState& ahead = *handle.state;
    std::unique_lock<std::mutex> held(ahead.lock, std::defer_lock);
    lock_soon(held);
    for (std::size_t dropped = 0; dropped < count; ++dropped) {
        slot_of(ahead, ahead.oldest++).state = EntryState::free;
    }
    // Names that matched nothing are ready without a worker passing over them; once dropped,
    // their slots take new entries that the workers must not look at before they are published.
    ahead.next_to_open = std::max(ahead.next_to_open, ahead.oldest);
}

void stop_counting_ahead(CountAhead& handle) {
    CountAheadState& ahead = *handle.state;
    {
        const std::lock_guard<std::mutex> held(ahead.lock);
        ahead.stopping = true;
        ahead.untaken = 0;
        ahead.work_signal.notify_all();
        ahead.descriptor_signal.notify_all();
    }
    for (std::size_t index = 0; index < ahead.worker_count; ++index) {
        join_thread(ahead.workers[index].thread);
    }
    ahead.worker_count = 0;
    // A file cut into stretches that were not all counted is still open.
    for (std::size_t place = 0; place < (ahead.widened ? ahead.slot_count : ahead.first_slots);
         ++place) {
        Slot& slot = slot_at(ahead, place);
        if (slot.state == EntryState::stretching) {
            close_counted_file(ahead, slot.file, false);
        }
        slot.state = EntryState::free;
    }
    ahead.stretching_count = 0;
    ahead.files_open_for_stretches = 0;
    ahead.oldest = ahead.published = ahead.next_to_open = ahead.queued;
    ahead.files_unpublished = 0;
}

CountAhead::CountAhead() noexcept = default;

CountAhead::~CountAhead() {
    if (state && !state->stopping) {
        stop_counting_ahead(*this);
    }
}

std::size_t workers_running_for_testing(const CountAhead& ahead) {
    return ahead.state->worker_count;
}

void widen_in_flight_for_testing(CountAhead& ahead) {
    ahead.state->to_widen = ahead.state->first_slots < ahead.state->slot_count;
}
