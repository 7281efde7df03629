// The records that the line counter and run control share.
#pragma once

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

// The four shares of one report row, in whole percent of the row's own total.
struct Percentages {
    int code = 0;
    int comment = 0;
    int blank = 0;
    int commented = 0;
};
