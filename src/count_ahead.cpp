#include "count_ahead.h"

#include <algorithm>
#include <system_error>

#include "count_ahead_testing.h"

namespace {

// The most files a worker takes at once. Every take and every handing back holds the one lock,
// which threads that each count a small file in microseconds would otherwise queue for.
constexpr std::size_t most_files_taken = 8;

// Another worker is woken for each this many entries untaken, and new entries are shown to the
// workers this many at a time: a thread that wakes for one small file and sleeps again when it is
// done costs more than it saves, all the more on a virtual machine.
constexpr std::size_t wake_batch = 8;

// The room kept for each name and path of an entry; a longer one gets more when it comes.
constexpr std::size_t name_room = 256;

// Descriptors left for the standard streams, the directories being searched and whatever else the
// program was started with.
constexpr std::uint64_t open_files_kept = 16;

bool refuse_worker_starts = false;

// What a thread took to do: some files to open and count (or cut into stretches), or else one
// stretch of a file.
struct Taken {
    Slot* files[most_files_taken];
    std::size_t file_count = 0;
    Slot* stretched = nullptr;
    std::size_t stretch = 0;

    bool empty() const { return file_count == 0 && stretched == nullptr; }
};

Slot& slot_of(CountAhead& ahead, std::uint64_t entry) {
    return ahead.slots[entry % ahead.slots.size()];
}

const Slot& slot_of(const CountAhead& ahead, std::uint64_t entry) {
    return ahead.slots[entry % ahead.slots.size()];
}

std::uint64_t entry_of(const CountAhead& ahead, const Slot& slot) {
    const auto index = static_cast<std::uint64_t>(&slot - ahead.slots.data());
    // The entry in flight that lives in this slot.
    const std::uint64_t size = ahead.slots.size();
    return ahead.oldest + (index + size - ahead.oldest % size) % size;
}

std::size_t awake_workers(const CountAhead& ahead) {
    return ahead.workers.size() - ahead.idle_workers;
}

// Under the lock: the oldest work that no thread has taken, up to `most_files` files or one
// stretch. Nothing when there is none.
Taken take_work(CountAhead& ahead, std::size_t most_files) {
    Taken taken;
    if (ahead.untaken == 0) {
        return taken;
    }
    // A file cut into stretches has been opened, so it comes before every file not yet opened.
    if (!ahead.stretching.empty()) {
        Slot& slot = slot_of(ahead, ahead.stretching.front());
        taken.stretched = &slot;
        taken.stretch = slot.next_stretch++;
        if (slot.next_stretch == slot.plan.count) {
            ahead.stretching.erase(ahead.stretching.begin());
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

void add_worker(CountAhead& ahead);

// Under the lock: wakes idle workers, or starts new ones as far as they are allowed, while the
// work untaken is more than `per_thread` for each thread awake. A worker that is awake takes the
// next work when it is done, without being woken.
void wake_workers(CountAhead& ahead, std::size_t per_thread) {
    while (!ahead.stopping && ahead.untaken >= per_thread * (awake_workers(ahead) + 1)) {
        if (ahead.idle_workers > 0) {
            --ahead.idle_workers;
            ++ahead.wake_tokens;
            ahead.work_signal.notify_one();
        } else if (ahead.workers.size() + 1 < ahead.threads) {
            add_worker(ahead);
        } else {
            return;
        }
    }
}

// Under the lock: the entry is done, and the giving thread may be waiting for it.
void mark_ready(CountAhead& ahead, Slot& slot) {
    slot.state = EntryState::ready;
    if (entry_of(ahead, slot) == ahead.oldest) {
        ahead.oldest_ready_signal.notify_one();
    }
}

// Under the lock: the file is cut into stretches, for any thread to take, oldest file first.
void start_stretching(CountAhead& ahead, Slot& slot, const FileHandle& file) {
    slot.file = file;
    slot.plan = plan_stretches(file.size_at_open, stretch_length, most_stretches);
    slot.stretches.resize(slot.plan.count);
    slot.next_stretch = 0;
    slot.stretches_done = 0;
    slot.state = EntryState::stretching;
    const std::uint64_t entry = entry_of(ahead, slot);
    ahead.stretching.insert(
        std::upper_bound(ahead.stretching.begin(), ahead.stretching.end(), entry), entry);
    ahead.untaken += slot.plan.count;
    // A stretch is work enough for a thread of its own.
    wake_workers(ahead, 1);
    // The giving thread, when it waits, counts too.
    ahead.oldest_ready_signal.notify_one();
}

// Does what was taken, with the lock held on entry and on return but not while counting.
void do_work(CountAhead& ahead, const Taken& taken, ReadBlock& block,
             std::unique_lock<std::mutex>& held) {
    held.unlock();
    if (Slot* slot = taken.stretched) {
        const StretchCount counted =
            count_file_stretch(slot->file, slot->plan, taken.stretch, ahead.delimiters, block);
        held.lock();
        slot->stretches[taken.stretch] = counted;
        if (++slot->stretches_done == slot->plan.count) {
            close_file(slot->file);
            --ahead.files_open_for_stretches;
            slot->entry.counts = join_stretches(slot->stretches.data(), slot->plan.count);
            mark_ready(ahead, *slot);
        }
        return;
    }
    // The counts are written without the lock: no other thread looks at an entry being opened
    // until it is marked ready, under the lock.
    bool stretched[most_files_taken] = {};
    for (std::size_t index = 0; index < taken.file_count; ++index) {
        Slot& slot = *taken.files[index];
        // Once the report has failed, nothing more is opened; the entries left are dropped.
        if (ahead.stopping) {
            break;
        }
        if (slot.entry.to_look_up && !is_ordinary_file(slot.entry.system_path)) {
            slot.entry.is_file = false;
            slot.entry.name.swap(slot.entry.pattern);
            continue;
        }
        std::optional<FileHandle> file = open_file(slot.entry.system_path);
        slot.entry.directory = SharedDirectory();
        if (file && file->size_at_open > stretched_file_size) {
            // Files held open for their stretches are as many as the threads at most, so that a
            // run keeps within its limit on open files; past that, a large file is counted by
            // the thread that opened it.
            held.lock();
            stretched[index] = ahead.files_open_for_stretches < ahead.threads;
            if (stretched[index]) {
                ++ahead.files_open_for_stretches;
                start_stretching(ahead, slot, *file);
            }
            held.unlock();
        }
        if (stretched[index]) {
            continue;
        }
        if (file) {
            slot.entry.counts = count_open_file(*file, ahead.delimiters, block);
            close_file(*file);
        }
    }
    held.lock();
    for (std::size_t index = 0; index < taken.file_count; ++index) {
        if (!stretched[index]) {
            mark_ready(ahead, *taken.files[index]);
        }
    }
}

void work(CountAhead& ahead, ReadBlock& block) {
    std::unique_lock<std::mutex> held(ahead.lock);
    while (!ahead.stopping) {
        const Taken taken = take_work(ahead, most_files_taken);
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

// Under the lock: one more worker, awake from its start. When the system cannot start another
// thread (a limit on processes, or on memory), the run goes on with those it has: the calling
// thread counts whatever no worker takes.
void add_worker(CountAhead& ahead) {
    const auto body = [&ahead] {
        const auto block = std::make_unique<ReadBlock>();
        work(ahead, *block);
    };
#if defined(__cpp_exceptions)
    try {
        if (refuse_worker_starts) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ahead.workers.emplace_back(body);
    } catch (const std::system_error&) {
        ahead.threads = static_cast<unsigned>(ahead.workers.size()) + 1;
    }
#else
    ahead.workers.emplace_back(body);
#endif
}

// Under the lock: the workers see every entry queued so far.
void publish(CountAhead& ahead) {
    ahead.published = ahead.queued;
    ahead.untaken += ahead.files_unpublished;
    ahead.files_unpublished = 0;
    wake_workers(ahead, wake_batch);
}

Slot& next_slot(CountAhead& ahead, bool is_file, std::string_view name, std::string_view path,
                std::string_view system_path) {
    Slot& slot = slot_of(ahead, ahead.queued++);
    slot.entry.is_file = is_file;
    slot.entry.name.assign(name);
    slot.entry.path.assign(path);
    slot.entry.system_path.assign(system_path);
    slot.entry.directory = SharedDirectory(system_path);
    slot.entry.counts.reset();
    slot.entry.to_look_up = false;
    return slot;
}

// The giving thread's part of queueing a file: the workers see it a few files at a time.
bool publish_now_and_then(CountAhead& ahead) {
    if (++ahead.files_unpublished < wake_batch) {
        return false;
    }
    const std::lock_guard<std::mutex> held(ahead.lock);
    publish(ahead);
    return true;
}

}  // namespace

void refuse_worker_starts_for_testing(bool refuse) {
    refuse_worker_starts = refuse;
}

std::optional<unsigned> threads_from_setting(std::string_view setting) {
    if (setting.empty()) {
        return default_threads();
    }
    unsigned threads = 0;
    for (const char character : setting) {
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        threads = threads * 10 + static_cast<unsigned>(character - '0');
        if (threads > most_threads) {
            return std::nullopt;
        }
    }
    if (threads == 0) {
        return std::nullopt;
    }
    return threads;
}

unsigned default_threads() {
    return std::clamp(processors_available(), 1u, most_default_threads);
}

unsigned threads_within_open_files(unsigned threads, std::uint64_t open_files_allowed) {
    const std::uint64_t room =
        open_files_allowed > open_files_kept ? (open_files_allowed - open_files_kept) / 2 : 1;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(room, 1, threads));
}

void start_counting_ahead(CountAhead& ahead, unsigned threads, const Delimiters& delimiters) {
    ahead.delimiters = delimiters;
    ahead.threads = threads;
    // Room for every worker from the start: starting one then allocates nothing but the thread.
    ahead.workers.reserve(threads - 1);
    ahead.slots.resize(entries_per_thread * threads);
    // Room for the names of most files from the start, so that a run that gives many allocates
    // for none of them.
    for (Slot& slot : ahead.slots) {
        slot.entry.name.reserve(name_room);
        slot.entry.path.reserve(name_room);
        slot.entry.system_path.reserve(name_room);
        slot.entry.pattern.reserve(name_room);
    }
    ahead.stretching.reserve(ahead.slots.size());
    ahead.giver_block = std::make_unique<ReadBlock>();
}

bool has_room(const CountAhead& ahead) {
    return ahead.queued - ahead.oldest < ahead.slots.size() && room_for_shared_directory();
}

bool queue_file(CountAhead& ahead, std::string_view full_name, std::string_view path,
                std::string_view system_path) {
    next_slot(ahead, true, full_name, path, system_path).state = EntryState::waiting;
    return publish_now_and_then(ahead);
}

bool queue_file_to_look_up(CountAhead& ahead, std::string_view pattern, std::string_view full_name,
                           std::string_view path, std::string_view system_path) {
    Slot& slot = next_slot(ahead, true, full_name, path, system_path);
    slot.entry.to_look_up = true;
    slot.entry.pattern.assign(pattern);
    slot.state = EntryState::waiting;
    return publish_now_and_then(ahead);
}

void queue_no_match(CountAhead& ahead, std::string_view name) {
    next_slot(ahead, false, name, {}, {}).state = EntryState::ready;
}

std::size_t oldest_ready(CountAhead& ahead, bool wait) {
    std::unique_lock<std::mutex> held(ahead.lock);
    if (ahead.published < ahead.queued) {
        publish(ahead);
    }
    if (wait && ahead.oldest < ahead.queued) {
        Slot& oldest = slot_of(ahead, ahead.oldest);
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
    }
    std::size_t ready = 0;
    while (ahead.oldest + ready < ahead.queued &&
           slot_of(ahead, ahead.oldest + ready).state == EntryState::ready) {
        ++ready;
    }
    return ready;
}

const QueuedEntry& ready_entry(const CountAhead& ahead, std::size_t place) {
    return slot_of(ahead, ahead.oldest + place).entry;
}

void drop_oldest(CountAhead& ahead, std::size_t count) {
    const std::lock_guard<std::mutex> held(ahead.lock);
    for (std::size_t dropped = 0; dropped < count; ++dropped) {
        slot_of(ahead, ahead.oldest++).state = EntryState::free;
    }
}

void stop_counting_ahead(CountAhead& ahead) {
    {
        const std::lock_guard<std::mutex> held(ahead.lock);
        ahead.stopping = true;
        ahead.untaken = 0;
        ahead.work_signal.notify_all();
    }
    for (std::thread& worker : ahead.workers) {
        worker.join();
    }
    ahead.workers.clear();
    // A file cut into stretches that were not all counted is still open.
    for (Slot& slot : ahead.slots) {
        if (slot.state == EntryState::stretching) {
            close_file(slot.file);
        }
        slot.state = EntryState::free;
    }
    ahead.stretching.clear();
    ahead.files_open_for_stretches = 0;
    ahead.oldest = ahead.published = ahead.next_to_open = ahead.queued;
    ahead.files_unpublished = 0;
}

CountAhead::~CountAhead() {
    if (!stopping) {
        stop_counting_ahead(*this);
    }
}
