// Sorting every line of a chunk at once, by bit operations on the chunk's masks, for a syntax of
// one pair of short delimiters: no search, and no branch for each line. Written over the masks of
// byte_scan_masks.h and, like them, with internal linkage.
//
// Under such a syntax each candidate is a whole delimiter, so the comment rule asks of each line
// only where its first significant byte, its first start and its first end stand. Each of these is
// found for every line at once: an addition carries a bit from where a line begins up through the
// bytes that are none of those it looks for, to the first that is. Whether a line holds a bit is
// carried on to its line feed the same way (see `feeds_of_lines_holding`). What a line does to the
// open comment is one of four maps of one bit: it shuts it, opens it, leaves it or turns it over;
// the state before every line follows from them with a prefix XOR and one more addition.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_scan_masks.h"
#include "line_bytes.h"
#include "records.h"

namespace {

inline bool is_short_significant_delimiter(const std::string& delimiter) {
    if (delimiter.empty() || delimiter.size() > 2) {
        return false;
    }
    for (const char byte : delimiter) {
        if (!is_significant(static_cast<unsigned char>(byte))) {
            return false;
        }
    }
    return true;
}

// Whether two delimiters of one or two bytes can never both stand at one place.
inline bool never_at_one_place(const std::string& left, const std::string& right) {
    return left[0] != right[0] || (left.size() == 2 && right.size() == 2 && left[1] != right[1]);
}

// Whether the lines under `syntax` can be sorted by bits, and by which pair's end a comment
// closes. Every delimiter is of one or two significant bytes, so that the masks mark each of their
// occurrences exactly and no occurrence lies before a line's first significant byte or reaches
// past its text; and no two of them, start or end, can stand at one place. The syntax is one pair,
// or two of which only one can leave a comment open, the other ending its comments with the line:
// then a comment is open or not, whichever pair's start comes first on a line.
struct BitSorting {
    bool possible = false;
    // The pair whose comments can stay open.
    std::size_t pair_with_end = 0;
};

inline BitSorting bit_sorting_of(const CommentSyntax& syntax) {
    const Delimiters& first = syntax.pairs[0];
    if (syntax.count == 1) {
        const bool possible = is_short_significant_delimiter(first.start) &&
                              (first.end.empty() || (is_short_significant_delimiter(first.end) &&
                                                     never_at_one_place(first.start, first.end)));
        return {possible, 0};
    }
    if (syntax.count != 2 ||
        can_leave_comment_open(first) == can_leave_comment_open(syntax.pairs[1])) {
        return {};
    }
    const std::size_t with_end = can_leave_comment_open(first) ? 0 : 1;
    const Delimiters& closing = syntax.pairs[with_end];
    const Delimiters& line_only = syntax.pairs[1 - with_end];
    const bool possible = is_short_significant_delimiter(closing.start) &&
                          is_short_significant_delimiter(closing.end) &&
                          is_short_significant_delimiter(line_only.start) &&
                          line_only.end.empty() && never_at_one_place(closing.start, closing.end) &&
                          never_at_one_place(closing.start, line_only.start) &&
                          never_at_one_place(closing.end, line_only.start);
    return {possible, with_end};
}

// `a + b + carry`, with `carry` set to what leaves the top bit. The addition with the carry flag
// is one instruction, where the same in plain C++ takes several to work out the carry that leaves
// the top bit.
inline std::uint64_t add_carrying(std::uint64_t a, std::uint64_t b, bool& carry) {
    unsigned long long sum = 0;
    carry = _addcarry_u64(carry ? 1 : 0, a, b, &sum) != 0;
    return sum;
}

// Marks the line feeds in `feeds` whose line holds a bit of `marks` (which has none where a line
// feed is). `carry` says that the line open before bit 0 holds one already; it is set to whether
// the line left open after the last line feed does. One addition carries a bit of `marks` up
// through the run of non-feed bits to the feed that ends its line.
inline std::uint64_t feeds_of_lines_holding(std::uint64_t feeds, std::uint64_t marks, bool& carry) {
    return add_carrying(~feeds, marks, carry) & feeds;
}

// Where each line's first bit of `marks` stands, or its line feed when it has none. A line
// begins at each bit of `line_starts`; `carry` says that the line open before bit 0 has none yet,
// and is set to whether the line left open after the last line feed has none. One addition
// carries each line's beginning up through the bits that are neither marks nor feeds.
inline std::uint64_t first_of_each_line(std::uint64_t feeds, std::uint64_t marks,
                                        std::uint64_t line_starts, bool& carry) {
    const std::uint64_t passed = ~(marks | feeds);
    return add_carrying(passed, line_starts, carry) & ~passed;
}

// Bit i is the XOR of bits 0 to i of `bits`.
inline std::uint64_t prefix_xor(std::uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// What is known of the line open at the end of the chunks sorted so far, carried to the next
// chunk; and whether a comment is open where it begins.
struct OpenLineBits {
    // No significant byte yet, and no delimiter yet: the additions that find a line's first are
    // still carrying.
    bool before_significant = false;
    bool before_delimiter = false;
    bool holds_start = false;
    bool holds_end = false;
    // Its first significant byte begins a start; its first delimiter is an end.
    bool begins_with_start = false;
    bool end_comes_first = false;
    // Under two pairs: no start yet; its first start is that of the pair with an end.
    bool before_start = false;
    bool decided_by_pair_with_end = false;
    bool in_comment = false;
};

// What is known of a line that began in chunks that held no candidate of the delimiter that
// mattered (no start outside a comment, no end inside one), whether it `holds_significant` byte,
// and outside a comment whether it `holds_end`, which may still decide what a start further on
// leaves open.
inline OpenLineBits line_begun_in_plain_chunks(bool in_comment, bool holds_significant,
                                               bool holds_end) {
    OpenLineBits open;
    open.in_comment = in_comment;
    open.before_significant = !holds_significant;
    open.before_delimiter = !holds_end;
    open.before_start = true;
    open.holds_end = holds_end;
    open.end_comes_first = holds_end;
    return open;
}

// The masks of one chunk that sorting by bits reads, from the line begun at its bit `from` on.
struct ChunkLines {
    std::uint64_t line_feed;
    std::uint64_t significant;
    std::uint64_t start;
    // Under two pairs, the starts of the pair with an end alone (else `start`), and its ends.
    std::uint64_t start_with_end;
    std::uint64_t end;
    // The bit where a line begins that is not carried in from the chunk before: the one after a
    // line feed on the chunk before's last byte, or the line sorting begins with.
    std::uint64_t fresh_start;
};

// What each line leaves open, at its line feed in `feeds`, from outside a comment and from inside
// one, turned into whether a comment is open before each line; `in_comment` is carried past the
// chunk. The state after each place is that which the last line to set it set, turned over by
// each line since that turns it: with the turns' prefix XOR taken out, it only changes where a
// line sets it, and one addition carries each set to one up to the next set to zero.
inline std::uint64_t comment_open_before_lines(std::uint64_t feeds, std::uint64_t from_outside,
                                               std::uint64_t from_inside, bool& in_comment) {
    const std::uint64_t sets = feeds & ~(from_outside ^ from_inside);
    const std::uint64_t turns = from_outside & ~from_inside;
    const std::uint64_t turned = turns != 0 ? prefix_xor(turns) : 0;
    const std::uint64_t set_to_one = sets & (from_outside ^ turned);
    const std::uint64_t not_set_to_zero = ~(sets & ~set_to_one);
    bool carried = in_comment;
    const std::uint64_t untouched = add_carrying(not_set_to_zero, set_to_one, carried);
    const std::uint64_t after = ((not_set_to_zero & ~untouched) | set_to_one) ^ turned;
    const std::uint64_t before = ((after << 1) | (in_comment ? 1 : 0)) & feeds;
    in_comment = (after >> (chunk_length - 1)) != 0;
    return before;
}

// Sorts the lines that end in one chunk into `counts` and carries what is known of the open line,
// and the comment, past it. Without an end (`has_end` false) no line opens a comment or shuts one,
// and the end's marks are not read. Under two pairs (`two_pairs`), the pair whose start comes first
// on a line decides what it leaves open.
template <typename Ops, bool has_end, bool two_pairs>
inline void sort_chunk_lines(const ChunkLines& chunk, OpenLineBits& open, FileCounts& counts) {
    const std::uint64_t feeds = chunk.line_feed;
    const std::uint64_t line_starts = (feeds << 1) | chunk.fresh_start;
    const std::uint64_t first_significant =
        first_of_each_line(feeds, chunk.significant, line_starts, open.before_significant);
    // At each line feed: what its line holds.
    const std::uint64_t holds_start = feeds_of_lines_holding(feeds, chunk.start, open.holds_start);
    const std::uint64_t begins_with_start =
        feeds_of_lines_holding(feeds, first_significant & chunk.start, open.begins_with_start);
    const std::uint64_t not_blank = feeds & ~first_significant;
    std::uint64_t in_comment_before = open.in_comment ? feeds : 0;
    if constexpr (has_end) {
        const std::uint64_t first_delimiter =
            first_of_each_line(feeds, chunk.start | chunk.end, line_starts, open.before_delimiter);
        const std::uint64_t holds_end = feeds_of_lines_holding(feeds, chunk.end, open.holds_end);
        const std::uint64_t end_comes_first =
            feeds_of_lines_holding(feeds, first_delimiter & chunk.end, open.end_comes_first);
        std::uint64_t decided_by_pair_with_end = holds_start;
        if constexpr (two_pairs) {
            const std::uint64_t first_start =
                first_of_each_line(feeds, chunk.start, line_starts, open.before_start);
            decided_by_pair_with_end = feeds_of_lines_holding(
                feeds, first_start & chunk.start_with_end, open.decided_by_pair_with_end);
        }
        // From outside a comment a line leaves one open with a start of the pair with an end
        // first, and no end after it, or one before it; from inside, with no end.
        in_comment_before = comment_open_before_lines(
            feeds, decided_by_pair_with_end & (~holds_end | end_comes_first), feeds & ~holds_end,
            open.in_comment);
    }
    const std::uint64_t lines = Ops::count_bits(feeds);
    const std::uint64_t not_blank_lines = Ops::count_bits(not_blank);
    const std::uint64_t comment_lines =
        Ops::count_bits(not_blank & (in_comment_before | begins_with_start));
    counts.blank += lines - not_blank_lines;
    counts.comment += comment_lines;
    counts.code += not_blank_lines - comment_lines;
    counts.commented += Ops::count_bits(holds_start & ~in_comment_before & ~begins_with_start);
}

}  // namespace
