// The rule that sorts the text of one line into the counters and opens or closes the comment that
// carries from line to line, written once for every way of finding where the delimiters occur.
#pragma once

#include <cstddef>

#include "records.h"

// `line` tells where the delimiters occur in the text of one line, in positions of its own kind:
//
//   line.first                 the first significant character, or `line.none` when there is none
//   line.none                  the position that stands for "does not occur", after every other
//   line.pair_count()          how many pairs the syntax has (a constant where the caller knows it)
//   line.find_start(k, until)  the first occurrence of pair k's start, which is not empty, from
//                              `first` on, or none; it may give none, or any later occurrence,
//                              for one that begins after `until`
//   line.find_end(k)           the same for pair k's end, which is not empty
//
// The rule asks for each search only where the outcome depends on it: no start is looked for
// inside a comment, and no end at all when it is empty or no start was found outside a comment.
// Outside a comment the pair whose start occurs first decides the line as if it were the only
// pair (where starts meet at one place, the longest, and of equal ones the pair given first);
// inside one, only the end of the pair that opened it, whose other delimiters are text there.
template <typename Line>
inline void count_by_comment_rule(Line& line, const CommentSyntax& syntax, OpenComment& in_comment,
                                  FileCounts& counts) {
    if (line.first == line.none) {
        ++counts.blank;
        return;
    }
    bool any_start = false;
    for (std::size_t pair = 0; pair < line.pair_count(); ++pair) {
        any_start = any_start || !syntax.pairs[pair].start.empty();
    }
    if (!any_start) {
        ++counts.code;
        return;
    }
    if (in_comment != 0) {
        // Whatever follows the end delimiter is part of the comment line too.
        const std::size_t open_pair = in_comment - 1u;
        ++counts.comment;
        if (!syntax.pairs[open_pair].end.empty() && line.find_end(open_pair) != line.none) {
            in_comment = 0;
        }
        return;
    }
    std::size_t decider = 0;
    auto start_at = line.none;
    if (line.pair_count() == 1) {
        start_at = line.find_start(0, line.none);
    } else {
        for (std::size_t pair = 0; pair < line.pair_count(); ++pair) {
            const std::size_t length = syntax.pairs[pair].start.size();
            if (length == 0) {
                continue;
            }
            const auto at = line.find_start(pair, start_at);
            if (at < start_at || (at == start_at && at != line.none &&
                                  length > syntax.pairs[decider].start.size())) {
                start_at = at;
                decider = pair;
            }
        }
    }
    if (start_at == line.none) {
        ++counts.code;
        return;
    }
    const bool has_end = !syntax.pairs[decider].end.empty();
    const auto end_at = has_end ? line.find_end(decider) : line.none;
    const bool end_found = end_at != line.none;
    const auto opened = static_cast<OpenComment>(decider + 1);
    if (start_at == line.first) {
        // A comment line whatever follows; it stays open unless it closes after its own start.
        ++counts.comment;
        in_comment = has_end && (!end_found || end_at == start_at) ? opened : 0;
        return;
    }
    ++counts.code;
    ++counts.commented;
    // Only the first end delimiter of the line counts: one standing before the start cannot close
    // the comment that this start opens.
    in_comment = has_end && (!end_found || end_at < start_at) ? opened : 0;
}
