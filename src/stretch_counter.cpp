// Counting one file in stretches, each on a thread of its own, and joining their counts.
#include "stretch_counter.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform.h"

namespace {

// While the counts of a stretch still differ, they are fed this much at a time, so that those
// begun inside a comment are dropped soon after they agree.
constexpr std::size_t agreement_check_length = 1 << 14;

}  // namespace

void start_stretch_count(StretchCounter& counter, const CommentSyntax& syntax) {
    counter.apart_count = 0;
    for (std::size_t state = 0; state < comment_states; ++state) {
        counter.states[state] = CountState{};
        counter.states[state].in_comment = static_cast<OpenComment>(state);
        counter.apart[state] =
            state > 0 && state <= syntax.count && can_leave_comment_open(syntax.pairs[state - 1]);
        counter.apart_count += counter.apart[state] ? 1 : 0;
        counter.when_met[state] = {};
        counter.outside_when_met[state] = {};
    }
}

void count_stretch_block(StretchCounter& counter, const unsigned char* data, std::size_t size,
                         const CommentSyntax& syntax) {
    CountState& outside = counter.states[0];
    while (counter.apart_count > 0 && size > 0) {
        const std::size_t take = std::min(size, agreement_check_length);
        count_block(outside, data, take, syntax);
        for (std::size_t state = 1; state < comment_states; ++state) {
            if (!counter.apart[state]) {
                continue;
            }
            CountState& inside = counter.states[state];
            count_block(inside, data, take, syntax);
            // Both have cut the same pieces from the same bytes; once they agree on the comment,
            // the rest of the stretch adds the same to both.
            if (inside.in_comment == outside.in_comment) {
                counter.apart[state] = false;
                --counter.apart_count;
                counter.when_met[state] = inside.counts;
                counter.outside_when_met[state] = outside.counts;
            }
        }
        data += take;
        size -= take;
    }
    if (size > 0) {
        count_block(outside, data, size, syntax);
    }
}

StretchCount finish_stretch_count(StretchCounter& counter, const CommentSyntax& syntax) {
    StretchCount result;
    const FileCounts& outside = result.counts[0] = finish_count(counter.states[0], syntax);
    result.leaves_comment_open[0] = counter.states[0].in_comment;
    result.ends_text = counter.states[0].ended;
    for (std::size_t state = 1; state < comment_states; ++state) {
        if (counter.apart[state]) {
            result.counts[state] = finish_count(counter.states[state], syntax);
            result.leaves_comment_open[state] = counter.states[state].in_comment;
            continue;
        }
        // Agreed with the count begun outside, or never counted, when both stand at nothing.
        FileCounts& inside = result.counts[state];
        inside = counter.when_met[state];
        const FileCounts& met = counter.outside_when_met[state];
        inside.code += outside.code - met.code;
        inside.comment += outside.comment - met.comment;
        inside.blank += outside.blank - met.blank;
        inside.commented += outside.commented - met.commented;
        set_total(inside);
        result.leaves_comment_open[state] = result.leaves_comment_open[0];
    }
    return result;
}

FileCounts join_stretches(const StretchCount* stretches, std::size_t count) {
    FileCounts joined;
    OpenComment in_comment = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const StretchCount& stretch = stretches[index];
        add_counts(joined, stretch.counts[in_comment]);
        in_comment = stretch.leaves_comment_open[in_comment];
        if (stretch.ends_text) {
            break;
        }
    }
    return joined;
}

StretchPlan plan_stretches(std::uint64_t size, std::uint64_t length, std::size_t most) {
    StretchPlan plan;
    plan.size = size;
    plan.length = std::max<std::uint64_t>(length, 1);
    if (most > 0 && size / plan.length >= most) {
        plan.length = size / most + 1;
    }
    plan.count = static_cast<std::size_t>((size + plan.length - 1) / plan.length);
    return plan;
}

namespace {

// Where a stretch stands as its bytes come in order.
struct StretchPlace {
    // Where the bytes not yet looked at begin.
    std::uint64_t position = 0;
    // Past the line feed that the stretch begins after.
    bool begun = false;
};

// Feeds the bytes that stand at `place.position` on: those before the line feed that the stretch
// begins after are passed over, and those after the line feed that it ends at are left to the
// next stretch. True once the stretch has all its bytes.
bool take_stretch_bytes(StretchCounter& counter, StretchPlace& place, const unsigned char* bytes,
                        std::size_t size, std::uint64_t end_search_from, bool last,
                        const CommentSyntax& syntax) {
    if (!place.begun) {
        // Only the planned bytes may hold the line feed that this stretch begins after.
        const std::size_t searchable = static_cast<std::size_t>(
            std::min<std::uint64_t>(size, end_search_from - place.position));
        const void* feed = std::memchr(bytes, line_feed, searchable);
        if (feed == nullptr) {
            place.position += searchable;
            return place.position >= end_search_from;
        }
        const std::size_t skipped =
            static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - bytes) + 1;
        bytes += skipped;
        size -= skipped;
        place.position += skipped;
        place.begun = true;
    }
    if (!last && place.position + size > end_search_from) {
        const std::size_t from = end_search_from > place.position
                                     ? static_cast<std::size_t>(end_search_from - place.position)
                                     : 0;
        if (const void* feed = std::memchr(bytes + from, line_feed, size - from)) {
            const std::size_t through =
                static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - bytes) + 1;
            count_stretch_block(counter, bytes, through, syntax);
            return true;
        }
    }
    count_stretch_block(counter, bytes, size, syntax);
    place.position += size;
    return false;
}

// Feeds a whole window of the stretch, at `offset`, from a mapping of it: true once the stretch
// has all its bytes. None when the window could not be mapped, or found the file cut short: the
// counts and the place are then as they were, for the window to be read.
std::optional<bool> take_mapped_window(const FileHandle& file, std::uint64_t offset,
                                       MappingPace& pace, StretchCounter& counter,
                                       StretchPlace& place, std::uint64_t end_search_from,
                                       bool last, const CommentSyntax& syntax) {
    const std::optional<FileMapping> window = map_window(file, offset, stretch_mapped_window, pace);
    if (!window) {
        return std::nullopt;
    }
    const StretchCounter counter_before = counter;
    const StretchPlace place_before = place;
    const auto passed_over = static_cast<std::size_t>(place.position - offset);
    const bool done = take_stretch_bytes(counter, place, window->bytes + passed_over,
                                         window->size - passed_over, end_search_from, last, syntax);
    unmap_file(*window);
    if (mapping_found_file_cut_short()) {
        forget_files_cut_short();
        counter = counter_before;
        place = place_before;
        return std::nullopt;
    }
    return done;
}

}  // namespace

StretchCount count_file_stretch(const FileHandle& file, const StretchPlan& plan, std::size_t index,
                                const CommentSyntax& syntax, ReadBlock& block,
                                MappingPace* mapping_pace) {
    StretchCounter counter;
    start_stretch_count(counter, syntax);
    const std::uint64_t planned_start = index * plan.length;
    const std::uint64_t planned_end = std::min(planned_start + plan.length, plan.size);
    const bool last = planned_end == plan.size;
    // A stretch ends at the first line feed from here on, and the next begins after that one.
    const std::uint64_t end_search_from = planned_end - 1;
    StretchPlace place;
    place.position = index == 0 ? 0 : planned_start - 1;
    place.begun = index == 0;
    // Reads begin on a page boundary of the file: the system copies several times slower into a
    // page-aligned buffer from any other offset within a page.
    std::uint64_t read_at = place.position - place.position % page_size;
    // Reads go up to the planned end, and past it a page at first, then more, while the line feed
    // that ends the stretch is looked for: most lines are short, and the bytes past that line
    // feed are the next stretch's.
    std::uint64_t read_up_to =
        last ? plan.size
             : std::min(plan.size, (planned_end + page_size - 1) / page_size * page_size);
    std::uint64_t next_reach = page_size;
    bool map_windows = mapping_pace != nullptr;
    bool ended_early = false;
    bool read_failed = false;
    while (read_at < plan.size && !counter.states[0].ended) {
        if (read_at >= read_up_to) {
            read_up_to = std::min(plan.size, read_at + next_reach);
            next_reach = std::min<std::uint64_t>(next_reach * 2, sizeof block.bytes);
        }
        std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(sizeof block.bytes, read_up_to - read_at));
        if (map_windows) {
            // Whole windows of the planned bytes are mapped, at multiples of their size, so that
            // the system puts each in place as one entry; only the bytes around them are read.
            const std::uint64_t window_start = read_at - read_at % stretch_mapped_window;
            if (window_start == read_at && read_up_to - read_at >= stretch_mapped_window &&
                map_next_window(*mapping_pace)) {
                if (const std::optional<bool> done =
                        take_mapped_window(file, read_at, *mapping_pace, counter, place,
                                           end_search_from, last, syntax)) {
                    read_at += stretch_mapped_window;
                    if (*done) {
                        break;
                    }
                    continue;
                }
                // Not mapped, or the file was cut short: the rest is read, which shows where
                // the file now ends.
                map_windows = false;
            } else if (window_start + 2 * stretch_mapped_window <= read_up_to) {
                wanted = std::min<std::size_t>(
                    wanted,
                    static_cast<std::size_t>(window_start + stretch_mapped_window - read_at));
            }
        }
        const std::ptrdiff_t got = read_file_at(file, read_at, block.bytes, wanted);
        const auto passed_over = static_cast<std::size_t>(place.position - read_at);
        if (got < 0) {
            read_failed = true;
            break;
        }
        if (got == 0 || static_cast<std::size_t>(got) < passed_over) {
            ended_early = true;
            break;
        }
        read_at += static_cast<std::uint64_t>(got);
        if (take_stretch_bytes(counter, place, block.bytes + passed_over,
                               static_cast<std::size_t>(got) - passed_over, end_search_from, last,
                               syntax)) {
            break;
        }
    }
    StretchCount result = finish_stretch_count(counter, syntax);
    result.ends_text = result.ends_text || ended_early || read_failed;
    result.read_failed = read_failed;
    return result;
}
