// Counting one file in stretches, each on a thread of its own, and joining their counts.
#include "stretch_counter.h"

#include <algorithm>
#include <cstring>

#include "platform.h"

namespace {

// While the two counts of a stretch still differ, they are fed this much at a time, so that the
// one begun inside a comment is dropped soon after they agree.
constexpr std::size_t agreement_check_length = 1 << 14;

bool comment_can_open(const Delimiters& delimiters) {
    return !delimiters.start.empty() && !delimiters.end.empty();
}

}  // namespace

void start_stretch_count(StretchCounter& counter, const Delimiters& delimiters) {
    counter.outside = CountState{};
    counter.inside = CountState{};
    counter.inside.in_comment = true;
    counter.apart = comment_can_open(delimiters);
    counter.outside_when_met = {};
    counter.inside_when_met = {};
}

void count_stretch_block(StretchCounter& counter, const unsigned char* data, std::size_t size,
                         const Delimiters& delimiters) {
    while (counter.apart && size > 0) {
        const std::size_t take = std::min(size, agreement_check_length);
        count_block(counter.outside, data, take, delimiters);
        count_block(counter.inside, data, take, delimiters);
        // Both have cut the same pieces from the same bytes; once they agree on the comment, the
        // rest of the stretch adds the same to both.
        if (counter.outside.in_comment == counter.inside.in_comment) {
            counter.apart = false;
            counter.outside_when_met = counter.outside.counts;
            counter.inside_when_met = counter.inside.counts;
        }
        data += take;
        size -= take;
    }
    if (size > 0) {
        count_block(counter.outside, data, size, delimiters);
    }
}

StretchCount finish_stretch_count(StretchCounter& counter, const Delimiters& delimiters) {
    StretchCount result;
    result.counts[0] = finish_count(counter.outside, delimiters);
    result.leaves_comment_open[0] = counter.outside.in_comment;
    result.ends_text = counter.outside.ended;
    if (counter.apart) {
        result.counts[1] = finish_count(counter.inside, delimiters);
        result.leaves_comment_open[1] = counter.inside.in_comment;
        return result;
    }
    FileCounts& inside = result.counts[1];
    inside = counter.inside_when_met;
    const FileCounts& outside = result.counts[0];
    const FileCounts& met = counter.outside_when_met;
    inside.code += outside.code - met.code;
    inside.comment += outside.comment - met.comment;
    inside.blank += outside.blank - met.blank;
    inside.commented += outside.commented - met.commented;
    set_total(inside);
    result.leaves_comment_open[1] = result.leaves_comment_open[0];
    return result;
}

FileCounts join_stretches(const StretchCount* stretches, std::size_t count) {
    FileCounts joined;
    bool in_comment = false;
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

StretchCount count_file_stretch(const FileHandle& file, const StretchPlan& plan, std::size_t index,
                                const Delimiters& delimiters, ReadBlock& block) {
    StretchCounter counter;
    start_stretch_count(counter, delimiters);
    const std::uint64_t planned_start = index * plan.length;
    const std::uint64_t planned_end = std::min(planned_start + plan.length, plan.size);
    const bool last = planned_end == plan.size;
    // A stretch ends at the first line feed from here on, and the next begins after that one.
    const std::uint64_t end_search_from = planned_end - 1;
    // Where the bytes not yet looked at begin.
    std::uint64_t position = index == 0 ? 0 : planned_start - 1;
    // Reads begin on a page boundary of the file: the system copies several times slower into a
    // page-aligned buffer from any other offset within a page.
    std::uint64_t read_at = position - position % page_size;
    // Reads go up to the planned end, and past it a page at first, then more, while the line feed
    // that ends the stretch is looked for: most lines are short, and the bytes past that line
    // feed are the next stretch's.
    std::uint64_t read_up_to =
        last ? plan.size
             : std::min(plan.size, (planned_end + page_size - 1) / page_size * page_size);
    std::uint64_t next_reach = page_size;
    bool begun = index == 0;
    bool ended_early = false;
    bool read_failed = false;
    while (read_at < plan.size && !counter.outside.ended) {
        if (read_at >= read_up_to) {
            read_up_to = std::min(plan.size, read_at + next_reach);
            next_reach = std::min<std::uint64_t>(next_reach * 2, sizeof block.bytes);
        }
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(sizeof block.bytes, read_up_to - read_at));
        const std::ptrdiff_t got = read_file_at(file, read_at, block.bytes, wanted);
        const auto passed_over = static_cast<std::size_t>(position - read_at);
        if (got < 0) {
            read_failed = true;
            break;
        }
        if (got == 0 || static_cast<std::size_t>(got) < passed_over) {
            ended_early = true;
            break;
        }
        read_at += static_cast<std::uint64_t>(got);
        const unsigned char* bytes = block.bytes + passed_over;
        std::size_t size = static_cast<std::size_t>(got) - passed_over;
        if (!begun) {
            // Only the planned bytes may hold the line feed that this stretch begins after.
            const std::size_t searchable =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, end_search_from - position));
            const void* feed = std::memchr(bytes, line_feed, searchable);
            if (feed == nullptr) {
                position += searchable;
                if (position >= end_search_from) {
                    break;
                }
                continue;
            }
            const std::size_t skipped =
                static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - bytes) + 1;
            bytes += skipped;
            size -= skipped;
            position += skipped;
            begun = true;
        }
        if (!last && position + size > end_search_from) {
            const std::size_t from = end_search_from > position
                                         ? static_cast<std::size_t>(end_search_from - position)
                                         : 0;
            if (const void* feed = std::memchr(bytes + from, line_feed, size - from)) {
                const std::size_t through =
                    static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - bytes) + 1;
                count_stretch_block(counter, bytes, through, delimiters);
                break;
            }
        }
        count_stretch_block(counter, bytes, size, delimiters);
        position += size;
    }
    StretchCount result = finish_stretch_count(counter, delimiters);
    result.ends_text = result.ends_text || ended_early || read_failed;
    result.read_failed = read_failed;
    return result;
}
