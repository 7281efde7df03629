// Counting one file in stretches, on several threads.
//
// A stretch is a part of a file that begins at the file's start or just after a line feed. A
// piece begins there too, so of all that comes before, only whether a comment is open carries
// into the stretch. Each stretch is counted for both states it may begin in, and the stretches
// are joined in order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line_counter.h"
#include "platform.h"
#include "records.h"

struct StretchCount {
    // Indexed by whether the stretch begins inside a comment. When no line can open a comment
    // (either delimiter is empty) no stretch begins inside one, and [1] is a copy of [0].
    FileCounts counts[2];
    bool leaves_comment_open[2] = {false, true};
    // Nothing after this stretch belongs to the text: a Ctrl-Z ended it, or the file ended early.
    bool ends_text = false;
    // A read failed before the stretch was counted to its end (which ends the text too).
    bool read_failed = false;
};

// One stretch's count, fed block by block. The count begun inside a comment is kept only until
// both agree on whether a comment is open: from there on every line counts the same for both.
struct StretchCounter {
    CountState outside;
    CountState inside;
    bool apart = false;
    // Where both stood when they came to agree.
    FileCounts outside_when_met;
    FileCounts inside_when_met;
};

void start_stretch_count(StretchCounter& counter, const Delimiters& delimiters);

// Feeds the next block of the stretch's raw bytes, as `count_block` does.
void count_stretch_block(StretchCounter& counter, const unsigned char* data, std::size_t size,
                         const Delimiters& delimiters);

StretchCount finish_stretch_count(StretchCounter& counter, const Delimiters& delimiters);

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

// Counts stretch `index` of `plan` over an open file with positioned reads, into `block`: from
// just after the first line feed at or after the byte before its planned start (from the start,
// for the first) to just after the first line feed at or after the byte before the next one's
// planned start, or to the size the file had when it was opened. A stretch whose planned bytes
// hold no line feed is empty: the one before reaches past it. Several threads may count stretches
// of one file at once.
StretchCount count_file_stretch(const FileHandle& file, const StretchPlan& plan, std::size_t index,
                                const Delimiters& delimiters, ReadBlock& block);
