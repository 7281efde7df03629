// The rule that sorts the text of one line into the counters and opens or closes the comment that
// carries from line to line, written once for every way of finding where the delimiters occur.
#pragma once

#include "records.h"

// `line` tells where the delimiters occur in the text of one line, in positions of its own kind:
//
//   line.first          the first significant character, or `line.none` when there is none
//   line.none           the position that stands for "does not occur"
//   line.find_start()   the first occurrence of the start delimiter from `first` on, or none
//   line.find_end()     the same for the end delimiter, which is not empty
//
// The rule asks for each search only where the outcome depends on it: the start is not looked
// for inside a comment, and the end not at all when it is empty or no start was found outside a
// comment. Outside a comment the start found decides; inside one, only the end of the comment that
// is open.
template <typename Line>
inline void count_by_comment_rule(Line& line, const Delimiters& delimiters, bool& in_comment,
                                  FileCounts& counts) {
    if (line.first == line.none) {
        ++counts.blank;
        return;
    }
    if (delimiters.start.empty()) {
        ++counts.code;
        return;
    }
    const bool has_end = !delimiters.end.empty();
    if (in_comment) {
        // Whatever follows the end delimiter is part of the comment line too.
        ++counts.comment;
        in_comment = !has_end || line.find_end() == line.none;
        return;
    }
    const auto start_at = line.find_start();
    if (start_at == line.none) {
        ++counts.code;
        return;
    }
    const auto end_at = has_end ? line.find_end() : line.none;
    const bool end_found = end_at != line.none;
    if (start_at == line.first) {
        // A comment line whatever follows; it stays open unless it closes after its own start.
        ++counts.comment;
        in_comment = has_end && (!end_found || end_at == start_at);
        return;
    }
    ++counts.code;
    ++counts.commented;
    // Only the first end delimiter of the line counts: one standing before the start cannot close
    // the comment that this start opens.
    in_comment = has_end && (!end_found || end_at < start_at);
}
