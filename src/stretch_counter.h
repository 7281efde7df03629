// Counting one file in stretches, on several threads.
//
// A stretch is a part of a file that begins at the file's start or just after a line feed. A
// piece begins there too, so of all that comes before, only which comment is open carries into
// the stretch. Each stretch is counted for every state it may begin in, none open or the comment
// of one pair, and the stretches are joined in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_counter.h"
#include "platform.h"
#include "records.h"

// The states a stretch may begin in: no comment open, or that of one pair (as `OpenComment`
// numbers them).
inline constexpr std::size_t comment_states = most_comment_pairs + 1;

struct StretchCount {
    // Indexed by the comment open where the stretch begins. A state that no stretch can begin in
    // (that of a pair whose comment cannot stay open: its start or its end is empty, or of no
    // pair at all) has a copy of [0].
    FileCounts counts[comment_states];
    OpenComment leaves_comment_open[comment_states] = {};
    // Nothing after this stretch belongs to the text: a Ctrl-Z ended it, or the file ended early.
    bool ends_text = false;
    // A read failed before the stretch was counted to its end (which ends the text too).
    bool read_failed = false;
};

// One stretch's count, fed block by block, from every state it may begin in. Each count begun
// inside a comment is kept only until it agrees with the one begun outside on which comment is
// open: from there on every line counts the same for both.
struct StretchCounter {
    CountState states[comment_states];
    // Still counted on its own.
    bool apart[comment_states] = {};
    std::size_t apart_count = 0;
    // Where a state and the one begun outside stood when they came to agree.
    FileCounts when_met[comment_states];
    FileCounts outside_when_met[comment_states];
};

void start_stretch_count(StretchCounter& counter, const CommentSyntax& syntax);

// Feeds the next block of the stretch's raw bytes, as `count_block` does.
void count_stretch_block(StretchCounter& counter, const unsigned char* data, std::size_t size,
                         const CommentSyntax& syntax);

StretchCount finish_stretch_count(StretchCounter& counter, const CommentSyntax& syntax);

// The counts of a whole file from its stretches in order, the first begun outside a comment.
FileCounts join_stretches(const StretchCount* stretches, std::size_t count);

// Where a file is cut: `count` stretches of `length` bytes (the last one shorter) as planned,
// before each is moved on to just after a line feed.
struct StretchPlan {
    std::uint64_t size = 0;
    std::uint64_t length = 1;
    std::size_t count = 0;
};

// Stretches of about `length` bytes over a file of `size` bytes, at most `most` of them.
StretchPlan plan_stretches(std::uint64_t size, std::uint64_t length, std::size_t most);

// How much of a stretch is mapped at once: all of one of 4 MiB, as the threads plan them. Each
// mapping dropped while another thread counts stops that thread for the flush of its processor's
// tables, which costs more than putting the pages in place: two threads took 5-8 % less time
// than with windows of 2 MiB.
inline constexpr std::size_t stretch_mapped_window = 2 * mapped_window;

// Counts stretch `index` of `plan` over an open file with positioned reads, into `block`: from
// just after the first line feed at or after the byte before its planned start (from the start,
// for the first) to just after the first line feed at or after the byte before the next one's
// planned start, or to the size the file had when it was opened. A stretch whose planned bytes
// hold no line feed is empty: the one before reaches past it. Several threads may count stretches
// of one file at once. With a `mapping_pace` (that of the file, shared by its stretches) the whole
// windows of `stretch_mapped_window` bytes that the stretch covers are read in place from mappings
// of them, one at a time, where the platform maps files and as the pace says; a window that finds
// the file cut short is read instead.
StretchCount count_file_stretch(const FileHandle& file, const StretchPlan& plan, std::size_t index,
                                const CommentSyntax& syntax, ReadBlock& block,
                                MappingPace* mapping_pace);
