// The records that the line counter and run control share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Counts of one file, or the sum over several. Every counter is 64-bit so that the totals over
// a large tree never wrap.
struct FileCounts {
    std::uint64_t code = 0;
    std::uint64_t comment = 0;
    std::uint64_t blank = 0;
    // Code lines that also carry a comment: part of `code`, not counted in `total` again.
    std::uint64_t commented = 0;
    // code + comment + blank.
    std::uint64_t total = 0;

    bool operator==(const FileCounts&) const = default;
};

// Adds every count of `counts` to `sum`.
inline void add_counts(FileCounts& sum, const FileCounts& counts) {
    sum.code += counts.code;
    sum.comment += counts.comment;
    sum.blank += counts.blank;
    sum.commented += counts.commented;
    sum.total += counts.total;
}

// Sets `total` from the counts it is made of.
inline void set_total(FileCounts& counts) {
    counts.total = counts.code + counts.comment + counts.blank;
}

// The comment syntax, fixed for the whole run. Either string may be empty: an empty start makes
// every non-blank line code, an empty end makes every comment end with its line.
struct Delimiters {
    std::string start;
    std::string end;
};

// Delimiters are cut to this many characters.
inline constexpr std::size_t max_delimiter_length = 79;

// The most pairs of delimiters a run may be given, the first included.
inline constexpr std::size_t most_comment_pairs = 8;

// Every comment syntax of the run, one pair of delimiters each, fixed for the whole run: the
// first from the arguments or the answers, the others from QUESK_COMMENTS. Outside a comment the
// pair whose start occurs first on a line decides it; inside one, the pair that opened it.
struct CommentSyntax {
    Delimiters pairs[most_comment_pairs];
    // 1 to `most_comment_pairs`.
    std::size_t count = 1;

    CommentSyntax() = default;
    // One pair alone, the syntax of a run that QUESK_COMMENTS adds nothing to; implicit, so that
    // a pair can be given wherever a syntax is taken.
    CommentSyntax(const Delimiters& only) { pairs[0] = only; }
};

// Which comment is open where a line begins: 0 for none, k + 1 for that of pair k. With one pair
// it is 1 exactly when a comment is open.
using OpenComment = std::uint8_t;
static_assert(most_comment_pairs < 255, "an open comment names its pair in one byte");

// Whether a line can open a comment of `pair` that carries on to the next line.
inline bool can_leave_comment_open(const Delimiters& pair) {
    return !pair.start.empty() && !pair.end.empty();
}

// The four shares of one report row, in whole percent of the row's own total.
struct Percentages {
    int code = 0;
    int comment = 0;
    int blank = 0;
    int commented = 0;
};
