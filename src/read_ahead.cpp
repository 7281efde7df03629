#include "read_ahead.h"

#include <algorithm>
#include <iterator>

namespace {

// Under the lock: of the records in `state`, the one the walk comes to first, or none.
ReadAheadRecord* earliest_in(ReadAheadQueue& queue, ReadAheadState state, bool with_more_below) {
    ReadAheadRecord* earliest = nullptr;
    for (ReadAheadRecord& record : queue.records) {
        if (record.state == state && !record.dropped &&
            (!with_more_below || record.below_asked < record.below.size()) &&
            (earliest == nullptr ||
             queue.calls.walk_order(place_of(queue, record), place_of(queue, *earliest)) < 0)) {
            earliest = &record;
        }
    }
    return earliest;
}

// Under the lock: asks for the subdirectories of a directory walked alike below to be read
// ahead, as far as there is room.
void ask_below(ReadAheadQueue& queue, ReadAheadRecord& record) {
    const std::size_t place = place_of(queue, record);
    while (record.below_asked < record.below.size()) {
        if (!queue.calls.seek_below(place, record.below[record.below_asked]) ||
            !queue_read_ahead(queue, true)) {
            return;
        }
        ++record.below_asked;
    }
}

// Lets the processor's other thread, if it has one, go on while this one waits.
inline void pause_a_moment() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// With the lock held on entry and on return, but not while waiting: true when the readers were
// told of something to do within `readers_wait_awake`.
bool told_while_awake(ReadAheadQueue& queue, std::unique_lock<std::mutex>& held) {
    if (queue.readers_wait_awake.count() == 0) {
        return false;
    }
    const std::uint64_t told = queue.told_readers.load(std::memory_order_relaxed);
    held.unlock();
    const auto until = std::chrono::steady_clock::now() + queue.readers_wait_awake;
    bool told_since = false;
    while (!told_since && std::chrono::steady_clock::now() < until) {
        // The clock is read far less often than the count, which is cheap to look at.
        for (int look = 0; look < 64 && !told_since; ++look) {
            told_since = queue.told_readers.load(std::memory_order_acquire) != told;
            pause_a_moment();
        }
    }
    lock_soon(held, read_ahead_lock_tries);
    return told_since;
}

void read_ahead_on_reader(void* argument) {
    ReadAheadQueue& queue = *static_cast<ReadAheadQueue*>(argument);
    std::unique_lock<std::mutex> held = lock_queue(queue);
    for (;;) {
        ReadAheadRecord* record = next_to_read(queue);
        if (record == nullptr && !queue.stopping) {
            if (told_while_awake(queue, held)) {
                continue;
            }
            queue.work.wait(held, [&queue, &record] {
                record = next_to_read(queue);
                return queue.stopping || record != nullptr;
            });
        }
        if (queue.stopping) {
            return;
        }
        record->state = ReadAheadState::reading;
        const std::size_t place = place_of(queue, *record);
        held.unlock();
        queue.calls.read(place);
        record->below.clear();
        record->below_asked = 0;
        if (record->walked_alike && record->readable) {
            queue.calls.sort_below(place);
        }
        const std::size_t bytes = queue.calls.bytes_of(place);
        lock_soon(held, read_ahead_lock_tries);
        if (!record->dropped && !record->below.empty() && queue.reads_wait) {
            ask_below(queue, *record);
            // Another reader takes the rest of what was asked for.
            tell_readers(queue);
        }
        record->state = ReadAheadState::done;
        record->bytes = bytes;
        queue.bytes_held += bytes;
        if (record->dropped) {
            free_read_ahead(queue, *record);
        }
        queue.read.notify_all();
    }
}

}  // namespace

std::size_t place_of(const ReadAheadQueue& queue, const ReadAheadRecord& record) {
    return static_cast<std::size_t>(&record - queue.records);
}

void free_read_ahead(ReadAheadQueue& queue, ReadAheadRecord& record) {
    if (record.state == ReadAheadState::done) {
        queue.bytes_held -= record.bytes;
    }
    if (record.state != ReadAheadState::free) {
        --queue.in_use;
    }
    record.state = ReadAheadState::free;
    record.dropped = false;
    record.taken = false;
    record.bytes = 0;
    record.below.clear();
    record.below_asked = 0;
    queue.calls.clear(place_of(queue, record));
}

bool queue_read_ahead(ReadAheadQueue& queue, bool walked_alike) {
    if (queue.bytes_held > read_ahead_bytes) {
        return false;
    }
    ReadAheadRecord* free_record = nullptr;
    for (ReadAheadRecord& record : queue.records) {
        if (record.state == ReadAheadState::free) {
            free_record = free_record == nullptr ? &record : free_record;
        } else if (!record.dropped && queue.calls.is_sought(place_of(queue, record))) {
            return true;
        }
    }
    if (!queue.reads_wait && queue.in_use >= queue.most_in_use_in_memory) {
        free_record = nullptr;
    }
    if (free_record == nullptr) {
        // With no room left, what the walk comes to sooner takes the place of what it comes to
        // last, if that is not yet begun, or read and neither taken nor given up. A directory read
        // far ahead would otherwise keep its record until the walk comes to it, while the walk
        // reads itself those it comes to before.
        ReadAheadRecord* farthest = nullptr;
        for (ReadAheadRecord& record : queue.records) {
            const bool gives_way =
                record.state == ReadAheadState::queued ||
                (record.state == ReadAheadState::done && !record.dropped && !record.taken);
            if (gives_way &&
                (farthest == nullptr ||
                 queue.calls.walk_order(place_of(queue, record), place_of(queue, *farthest)) > 0)) {
                farthest = &record;
            }
        }
        if (farthest == nullptr || queue.calls.sought_order(place_of(queue, *farthest)) >= 0) {
            return false;
        }
        free_read_ahead(queue, *farthest);
        free_record = farthest;
    }
    queue.calls.take_sought(place_of(queue, *free_record));
    free_record->walked_alike = walked_alike;
    free_record->state = ReadAheadState::queued;
    ++queue.in_use;
    ++queue.queued_unannounced;
    // A reader awake takes it at once: only a sleeping one waits for a batch.
    if (queue.readers_wait_awake.count() != 0) {
        queue.told_readers.fetch_add(1, std::memory_order_release);
    }
    return true;
}

bool readers_to_wake(ReadAheadQueue& queue) {
    if (queue.queued_unannounced < read_ahead_batch) {
        return false;
    }
    queue.queued_unannounced = 0;
    return true;
}

ReadAheadRecord* next_to_read(ReadAheadQueue& queue) {
    ReadAheadRecord* queued = earliest_in(queue, ReadAheadState::queued, false);
    if (queued == nullptr && queue.reads_wait) {
        if (ReadAheadRecord* read = earliest_in(queue, ReadAheadState::done, true)) {
            ask_below(queue, *read);
            queued = earliest_in(queue, ReadAheadState::queued, false);
        }
    }
    return queued;
}

void tell_readers(ReadAheadQueue& queue, bool all) {
    queue.told_readers.fetch_add(1, std::memory_order_release);
    if (all) {
        queue.work.notify_all();
    } else {
        queue.work.notify_one();
    }
}

std::size_t start_readers(ReadAheadQueue& queue, std::size_t wanted,
                          std::chrono::microseconds wait_awake) {
    wanted = std::min(wanted, std::size(queue.readers));
    if (queue.reader_count == 0) {
        queue.readers_wait_awake = wait_awake;
    }
    while (queue.reader_count < wanted) {
        const std::optional<ThreadHandle> reader =
            start_thread(read_ahead_on_reader, &queue, reader_stack_size);
        if (!reader) {
            break;
        }
        queue.readers[queue.reader_count++] = *reader;
    }
    return queue.reader_count;
}

void stop_readers(ReadAheadQueue& queue) {
    // What is read ahead is asked for only while readers run.
    if (queue.reader_count == 0) {
        return;
    }
    {
        const std::lock_guard<std::mutex> held(queue.lock);
        queue.stopping = true;
    }
    tell_readers(queue, true);
    for (std::size_t index = 0; index < queue.reader_count; ++index) {
        join_thread(queue.readers[index]);
    }
    queue.reader_count = 0;
    queue.stopping = false;
    queue.reads_wait = false;
    queue.queued_unannounced = 0;
    queue.taken_unannounced = 0;
    for (ReadAheadRecord& record : queue.records) {
        free_read_ahead(queue, record);
    }
}

ReadAheadRecord* wait_for_sought(ReadAheadQueue& queue, std::unique_lock<std::mutex>& held) {
    for (ReadAheadRecord& record : queue.records) {
        if (record.state == ReadAheadState::free || record.dropped ||
            !queue.calls.is_sought(place_of(queue, record))) {
            continue;
        }
        if (record.state == ReadAheadState::queued) {
            free_read_ahead(queue, record);
            return nullptr;
        }
        if (record.state == ReadAheadState::reading && !queue.reads_wait) {
            // The directories are in memory: the walk reads this one sooner than a reader that
            // may be waiting for a processor, and what the reader read is dropped.
            record.dropped = true;
            return nullptr;
        }
        // Taken before the wait, so that no directory asked for meanwhile takes its place.
        record.taken = true;
        queue.read.wait(held, [&record] { return record.state == ReadAheadState::done; });
        return &record;
    }
    return nullptr;
}

void let_go_of_read(ReadAheadQueue& queue, ReadAheadRecord& record, bool taken,
                    std::unique_lock<std::mutex>& held) {
    free_read_ahead(queue, record);
    bool wakes = false;
    if (taken && ++queue.taken_unannounced >= read_ahead_batch) {
        queue.taken_unannounced = 0;
        wakes = true;
    }
    held.unlock();
    // A reader that found no room may go on below what it read.
    if (wakes) {
        tell_readers(queue);
    }
}

void note_own_read(ReadAheadQueue& queue, std::chrono::steady_clock::time_point began) {
    if (queue.reader_count == 0 || queue.reads_wait ||
        std::chrono::steady_clock::now() - began <= read_that_waits) {
        return;
    }
    {
        const std::lock_guard<std::mutex> held(queue.lock);
        queue.reads_wait = true;
    }
    tell_readers(queue, true);
}

void drop_passed(ReadAheadQueue& queue, bool (*passed)(std::size_t place)) {
    const std::unique_lock<std::mutex> held = lock_queue(queue);
    for (ReadAheadRecord& record : queue.records) {
        if (record.state == ReadAheadState::free || record.dropped ||
            !passed(place_of(queue, record))) {
            continue;
        }
        if (record.state == ReadAheadState::reading) {
            record.dropped = true;
        } else {
            free_read_ahead(queue, record);
        }
    }
}

void wait_until_read(ReadAheadQueue& queue) {
    tell_readers(queue, true);
    std::unique_lock<std::mutex> held(queue.lock);
    queue.read.wait(held, [&queue] {
        return std::none_of(std::begin(queue.records), std::end(queue.records),
                            [](const ReadAheadRecord& record) {
                                return record.state == ReadAheadState::queued ||
                                       record.state == ReadAheadState::reading;
                            });
    });
}
