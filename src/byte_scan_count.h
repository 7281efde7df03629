// Counting the whole pieces of a text where they lie, window by window, from the masks of
// byte_scan_masks.h; most lines are counted a chunk at a time without a search. Like the masks, it
// is written once over one instruction set's operations, `Ops`, and has internal linkage.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "byte_scan.h"
#include "byte_scan_line_bits.h"
#include "byte_scan_masks.h"
#include "comment_rule.h"
#include "line_bytes.h"
#include "records.h"

namespace {

// ---- Counting whole pieces where they lie ----

// Whether `delimiter`, which is not empty, stands whole at text[at] and ends by `to`.
inline bool delimiter_at(const unsigned char* text, const std::string& delimiter, std::size_t at,
                         std::size_t to) {
    const std::size_t length = delimiter.size();
    return to - at >= length && text[at] == static_cast<unsigned char>(delimiter[0]) &&
           (length == 1 || text[at + 1] == static_cast<unsigned char>(delimiter[1])) &&
           (length <= 2 || std::memcmp(text + at + 2, delimiter.data() + 2, length - 2) == 0);
}

// Where `delimiter` first occurs whole in text[from, to), or `to` when it does not; it may give
// `to` too for an occurrence that begins after `until`. The bits of `candidates` mark where its
// prefix stands (with `prefix_known`: its prefix alone, so that only the rest of a longer one is
// compared), or the prefix of any of several delimiters.
template <bool prefix_known>
inline std::size_t find_delimiter(const unsigned char* text, const std::uint64_t* candidates,
                                  const std::string& delimiter, std::size_t from, std::size_t to,
                                  std::size_t until) {
    const std::size_t length = delimiter.size();
    if (to - from < length) {
        return to;
    }
    std::size_t candidates_end = to - length + 1;
    if constexpr (prefix_known) {
        if (length <= 2) {
            // The prefix is the whole delimiter. Apart from the loop below, whose setup the
            // compiler would otherwise do for every search.
            const std::size_t at = first_bit(candidates, from, candidates_end);
            return at == candidates_end ? to : at;
        }
    } else {
        candidates_end = std::min(candidates_end, until + 1);
    }
    for (std::size_t at = from;; ++at) {
        at = first_bit(candidates, at, candidates_end);
        if (at == candidates_end) {
            return to;
        }
        if constexpr (prefix_known) {
            // Longer than two bytes here: only the rest is compared.
            if (std::memcmp(text + at + 2, delimiter.data() + 2, length - 2) == 0) {
                return at;
            }
        } else if (delimiter_at(text, delimiter, at, to)) {
            // A candidate of another delimiter fails on its first two bytes, mostly.
            return at;
        }
    }
}

// Where the delimiters occur in text[first, none) of a window, found from its masks: `none`, the
// end of the line's text, stands for "does not occur". With one pair the masks mark its own
// prefixes; with several, those of any pair, and the first search for a start finds every pair's
// in one pass over the candidates.
template <typename Ops, bool all_found>
struct MaskedLine {
    static constexpr bool one_pair = Ops::pairs == 1;

    Window<Ops, all_found>& window;
    const CommentSyntax& syntax;
    std::size_t first;
    std::size_t none;
    // Under several pairs, once `starts_found`: where each pair's start first occurs, or `none`
    // for one that occurs only after the first occurrence of the start first searched for.
    bool starts_found = false;
    std::size_t starts[Ops::pairs] = {};

    std::size_t pair_count() const {
        if constexpr (Ops::pairs <= 2) {
            return Ops::pairs;
        }
        return syntax.count;
    }
    std::size_t find_start(std::size_t pair, std::size_t until) {
        if constexpr (one_pair) {
            return find_delimiter<true>(window.text, window.masks.start_candidate,
                                        syntax.pairs[pair].start, first, none, until);
        }
        if (!starts_found) {
            find_every_start(pair);
        }
        return starts[pair];
    }
    std::size_t find_end(std::size_t pair) {
        return find_delimiter<one_pair>(
            window.text, window.end_candidates(first / chunk_length, (none - 1) / chunk_length),
            syntax.pairs[pair].end, first, none, none);
    }

    // Goes over the candidates once, up to the first occurrence of pair `asked`'s start (or the
    // end): each pair's first start up to there is where it first occurs, and one after it may
    // be given as none, since the comment rule asks for no start after the earliest it has.
    void find_every_start(std::size_t asked) {
        const std::size_t count = pair_count();
        for (std::size_t pair = 0; pair < count; ++pair) {
            starts[pair] = none;
        }
        starts_found = true;
        const unsigned char* const text = window.text;
        for (std::size_t at = first;; ++at) {
            at = first_bit(window.masks.start_candidate, at, none);
            if (at == none) {
                return;
            }
            for (std::size_t pair = 0; pair < count; ++pair) {
                const std::string& start = syntax.pairs[pair].start;
                if (starts[pair] == none && !start.empty() && delimiter_at(text, start, at, none)) {
                    starts[pair] = at;
                }
            }
            if (starts[asked] != none) {
                return;
            }
        }
    }
};

// Sorts text[from, to), the text of one piece, by the comment rule, from the masks.
template <typename Ops, bool all_found>
inline void classify_from_masks(Window<Ops, all_found>& window, std::size_t from, std::size_t to,
                                const CommentSyntax& syntax, OpenComment& in_comment,
                                FileCounts& counts) {
    MaskedLine<Ops, all_found> line{window, syntax, first_bit(window.masks.significant, from, to),
                                    to};
    count_by_comment_rule(line, syntax, in_comment, counts);
}

// Where the text of the line whose line feed stands at `feed` ends: before a carriage return just
// before the line feed, and before the first NUL.
inline std::size_t text_end_of_line(const unsigned char* text, const WindowMasks& masks,
                                    std::size_t line_start, std::size_t feed) {
    std::size_t text_end = feed;
    if (masks.has_carriage_return && feed > line_start && text[feed - 1] == carriage_return) {
        --text_end;
    }
    if (masks.has_nul) {
        text_end = first_bit(masks.nul, line_start, text_end);
    }
    return text_end;
}

// Counts the piece that begins at `from` and ends within the window; the end of its text is found
// from the masks. Gives where the next piece begins, or `from` when the piece is not whole within
// the window. A carriage return among its first 318 bytes, other than just before a line feed
// within them, moves where the piece is cut, so such a piece is left to the copy without
// carriage returns: `stopped_before_cr` says so.
struct PieceEnd {
    std::size_t next;
    bool whole;
    bool ends_line;
    bool stopped_before_cr;
};

template <typename Ops, bool all_found>
inline PieceEnd count_one_piece(Window<Ops, all_found>& window, std::size_t from,
                                const CommentSyntax& syntax, OpenComment& in_comment,
                                FileCounts& counts) {
    const unsigned char* const text = window.text;
    const WindowMasks& masks = window.masks;
    const std::size_t window_end = std::min(from + max_piece_length, masks.length);
    const std::size_t feed = first_bit(masks.line_feed, from, window_end);
    const bool ends_line = feed < window_end;
    if (masks.has_carriage_return) {
        // The masks keep no carriage returns: found in the text, where any before `window_end`
        // stands just before a line feed.
        const void* const found = std::memchr(text + from, carriage_return, window_end - from);
        const std::size_t return_at =
            found != nullptr
                ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - text)
                : window_end;
        if (return_at < window_end && !(ends_line && return_at + 1 == feed)) {
            return {from, false, false, true};
        }
    }
    std::size_t piece_end = from + max_piece_length;
    std::size_t text_end = piece_end;
    if (ends_line) {
        piece_end = feed + 1;
        text_end = text_end_of_line(text, masks, from, feed);
    } else if (piece_end > masks.length) {
        return {from, false, false, false};
    } else if (masks.has_nul) {
        text_end = first_bit(masks.nul, from, text_end);
    }
    classify_from_masks(window, from, text_end, syntax, in_comment, counts);
    return {piece_end, true, ends_line, false};
}

// Where counting a window stopped: at the first piece that is not whole within it, or before a
// piece that only a copy without carriage returns can cut.
struct WindowEnd {
    std::size_t used;
    bool stopped_before_cr;
};

// Where counting stands in a window: the line open at `chunk`.
struct WindowCursor {
    // Where that line begins, and the bits of `chunk` from there on.
    std::size_t line_start;
    std::size_t chunk;
    std::uint64_t from;
    // Whether that line holds a significant byte, or a byte that needs a search, before `chunk`.
    bool open_significant;
    bool open_needs_search;
};

// Whether the open line, whose line feeds in the cursor's chunk are `feeds`, reaches a piece's
// length before the first of them (or the chunk's end).
inline bool open_line_outgrows_piece(std::size_t line_start, std::size_t chunk,
                                     std::uint64_t feeds) {
    const std::size_t chunk_start = chunk * chunk_length;
    // Only a line that began a piece's length before the chunk's end can be too long for one.
    if (chunk_start + chunk_length - line_start < max_piece_length) {
        return false;
    }
    const std::size_t reach =
        chunk_start +
        (feeds != 0 ? static_cast<std::size_t>(std::countr_zero(feeds)) : chunk_length);
    return reach - line_start >= max_piece_length;
}

// Where the line after the last of the line feeds `feeds` of chunk `chunk` begins, or
// `line_start` when there are none; meant as a conditional move, not a branch.
inline std::size_t line_start_after(std::uint64_t feeds, std::size_t chunk,
                                    std::size_t line_start) {
    const std::size_t after =
        chunk * chunk_length + chunk_length - static_cast<std::size_t>(std::countl_zero(feeds));
    return feeds != 0 ? after : line_start;
}

// Counts the lines that end in the cursor's chunk, at the line feeds `feeds`, up to the first that
// needs a search. A line with no byte that may begin the delimiter that matters (the start outside
// a comment, the end inside one) and no NUL needs none: it is blank, or else code outside a
// comment and comment inside one, which is what `not_blank` counts, and it leaves `in_comment` as
// it is. Moves the open line past the lines counted, and gives the line feeds of the lines that
// need a search.
template <typename Ops, bool all_found>
inline std::uint64_t count_plain_lines(Window<Ops, all_found>& window, WindowCursor& cursor,
                                       std::uint64_t feeds, bool in_comment,
                                       std::uint64_t& not_blank, FileCounts& counts) {
    const WindowMasks& masks = window.masks;
    const std::size_t chunk = cursor.chunk;
    const std::uint64_t candidates =
        in_comment ? window.end_candidates(chunk, chunk)[chunk] : masks.start_candidate[chunk];
    window.chunks_in_comment += in_comment ? 1 : 0;
    const std::uint64_t searched =
        feeds_of_lines_holding(feeds, candidates & cursor.from & ~feeds, cursor.open_needs_search);
    const std::uint64_t non_blank = feeds_of_lines_holding(
        feeds, masks.significant[chunk] & cursor.from, cursor.open_significant);
    // The lines before the first one that needs a search, or all of them.
    // With no line to search, the mask below the lowest bit of `searched` is all ones.
    const std::uint64_t plain = feeds & ((searched & (0 - searched)) - 1);
    const std::uint64_t plain_lines = Ops::count_bits(plain);
    const std::uint64_t non_blank_lines = Ops::count_bits(non_blank & plain);
    counts.blank += plain_lines - non_blank_lines;
    not_blank += non_blank_lines;
    cursor.line_start = line_start_after(plain, chunk, cursor.line_start);
    return searched;
}

// Counts the lines of the chunks from the cursor's on that hold no candidate of the delimiter
// that matters, as count_plain_lines does, but with less to do for each: the open line must begin
// before the cursor's chunk (bits from 0 on) and hold no byte that needs a search, and the end
// candidates of every chunk must be known where `in_comment`. Stops before the first chunk that
// holds a candidate, or where the open line may outgrow a piece, for count_plain_lines to go on.
template <typename Ops, bool all_found>
inline void count_chunks_without_candidates(Window<Ops, all_found>& window, WindowCursor& cursor,
                                            std::size_t chunks, bool in_comment,
                                            std::uint64_t& not_blank, FileCounts& counts) {
    const WindowMasks& masks = window.masks;
    const std::uint64_t* const candidates =
        in_comment ? masks.end_candidate : masks.start_candidate;
    std::size_t chunk = cursor.chunk;
    std::size_t line_start = cursor.line_start;
    bool open_significant = cursor.open_significant;
    std::uint64_t lines = 0;
    std::uint64_t non_blank_lines = 0;
    for (; chunk < chunks; ++chunk) {
        if (candidates[chunk] != 0 ||
            chunk * chunk_length + chunk_length - line_start >= max_piece_length) {
            break;
        }
        const std::uint64_t feeds = masks.line_feed[chunk];
        lines += Ops::count_bits(feeds);
        non_blank_lines += Ops::count_bits(
            feeds_of_lines_holding(feeds, masks.significant[chunk], open_significant));
        line_start = line_start_after(feeds, chunk, line_start);
    }
    window.chunks_in_comment += in_comment ? chunk - cursor.chunk : 0;
    counts.blank += lines - non_blank_lines;
    not_blank += non_blank_lines;
    cursor.chunk = chunk;
    cursor.line_start = line_start;
    cursor.open_significant = open_significant;
}

// Sorts the lines by bits (see byte_scan_line_bits.h) from the cursor's chunk on, for as long as
// the open line or the next chunk holds a candidate of the delimiter that matters: then the chunks
// are left to count_chunks_without_candidates, at the cursor's chunk. Stops too before a chunk
// where the open line may outgrow a piece, with the cursor there, and at the end of the window's
// chunks.
// `opened` is what `in_comment` holds while a comment is open.
template <bool has_end, typename Ops, bool all_found>
inline void count_lines_by_bits(Window<Ops, all_found>& window, WindowCursor& cursor,
                                std::size_t chunks, OpenComment opened, OpenComment& in_comment,
                                FileCounts& counts) {
    const WindowMasks& masks = window.masks;
    std::size_t line_start = cursor.line_start;
    std::size_t chunk = cursor.chunk;
    std::uint64_t from = cursor.from;
    std::uint64_t fresh_start = 0;
    OpenLineBits open;
    open.in_comment = in_comment != 0;
    if (line_start >= chunk * chunk_length) {
        fresh_start = std::uint64_t{1} << (line_start % chunk_length);
    } else {
        bool holds_end = false;
        if (has_end && !open.in_comment) {
            const std::size_t chunk_start = chunk * chunk_length;
            const std::uint64_t* const ends =
                window.end_candidates(line_start / chunk_length, chunk - 1);
            holds_end = first_bit(ends, line_start, chunk_start) < chunk_start;
        }
        open = line_begun_in_plain_chunks(open.in_comment, cursor.open_significant, holds_end);
    }
    for (;;) {
        const std::uint64_t feeds = masks.line_feed[chunk] & from;
        if (open_line_outgrows_piece(line_start, chunk, feeds)) {
            // A line that begins in an earlier chunk: its pieces are counted one by one.
            cursor = {line_start, chunk, ~std::uint64_t{0}, false, true};
            break;
        }
        const std::uint64_t ends = has_end ? window.end_candidates(chunk, chunk)[chunk] & from : 0;
        window.chunks_in_comment += open.in_comment ? 1 : 0;
        const std::uint64_t starts = masks.start_candidate[chunk] & from;
        std::uint64_t starts_with_end = starts;
        if constexpr (Ops::pairs == 2) {
            starts_with_end = window.starts_with_end(chunk) & from;
        }
        sort_chunk_lines<Ops, has_end, Ops::pairs == 2>(
            {feeds, masks.significant[chunk] & from, starts, starts_with_end, ends, fresh_start},
            open, counts);
        line_start = line_start_after(feeds, chunk, line_start);
        fresh_start = feeds >> (chunk_length - 1);
        from = ~std::uint64_t{0};
        ++chunk;
        const bool open_significant = !open.before_significant && fresh_start == 0;
        if (chunk == chunks) {
            cursor = {line_start, chunk, from, open_significant, false};
            break;
        }
        // Inside a comment, the chunks without a candidate are counted so only where the masks
        // hold every chunk's end candidates.
        const bool needs_search = open.in_comment ? open.holds_end : open.holds_start;
        if (!needs_search && (all_found || !open.in_comment) &&
            (open.in_comment ? masks.end_candidate[chunk] : masks.start_candidate[chunk]) == 0) {
            cursor = {line_start, chunk, from, open_significant, false};
            break;
        }
    }
    in_comment = open.in_comment ? opened : 0;
}

// Counts the lines of `text` straight from the scan, each chunk as it is scanned, with no masks
// kept, under a syntax whose lines can be sorted by bits, for as long as the text is plain: no
// NUL, no carriage return, no Ctrl-Z and no line as long as a piece. A chunk with no candidate of
// the delimiter that matters is counted as count_chunks_without_candidates counts it, the others
// are sorted by bits. Gives where the line open where it stopped begins, for the masks to go on
// from there; it stops too where fewer than `chunk_reach` bytes are left.
// `opened` is what `in_comment` holds while a comment is open.
template <bool has_end, bool scan_ahead, PrefixShape shaped = PrefixShape::any, typename Ops>
[[gnu::noinline]] std::size_t count_plain_text(const unsigned char* text, std::size_t size,
                                               const ChunkScanner<Ops>& scanner, OpenComment opened,
                                               OpenComment& in_comment, FileCounts& counts) {
    constexpr bool two_pairs = Ops::pairs == 2;
    std::size_t line_start = 0;
    bool comment_open = in_comment != 0;
    // Between the chunks that are sorted, what is known of the open line: whether it holds a
    // significant byte, and (outside a comment, where it holds no start) an end.
    bool open_significant = false;
    bool open_holds_end = false;
    // While chunks are sorted: what sorting knows of the open line, and the bit where a line
    // begins that is not carried in.
    bool sorting = false;
    OpenLineBits open;
    std::uint64_t fresh_start = 0;
    FileCounts counted = counts;
    std::uint64_t not_blank = 0;
    std::size_t chunk = 0;
    const std::size_t chunks = size >= chunk_reach ? (size - chunk_reach) / chunk_length + 1 : 0;
    if (chunks == 0) {
        return 0;
    }
    // Only what the counting reads, so that the compiler keeps no more in registers.
    struct PlainBits {
        std::uint64_t line_feed;
        std::uint64_t significant;
        std::uint64_t start_candidate;
        std::uint64_t end_candidate;
        std::uint64_t start_with_end;
        std::uint64_t unusual;
    };
    const auto scan = [&](std::size_t at) {
        const ChunkBits bits =
            has_end ? scanner.template scan_with_end<false, shaped>(text + at * chunk_length)
                    : scanner.scan(text + at * chunk_length);
        return PlainBits{bits.line_feed,       bits.significant,
                         bits.start_candidate, bits.end_candidate,
                         bits.start_with_end,  bits.cr_or_eot | bits.nul | bits.carriage_return};
    };
    // With `scan_ahead`, each chunk is scanned one turn ahead of its counting, so that what
    // decides how a chunk is counted is known early and a branch that goes the wrong way costs
    // less.
    PlainBits next_bits{};
    if constexpr (scan_ahead) {
        next_bits = scan(0);
    }
    // Scanned ahead, the last chunk is left to the windows.
    for (; scan_ahead ? chunk + 1 < chunks : chunk < chunks; ++chunk) {
        const unsigned char* const data = text + chunk * chunk_length;
        prefetch_ahead(data);
        PlainBits bits;
        if constexpr (scan_ahead) {
            bits = next_bits;
            next_bits = scan(chunk + 1);
        } else {
            bits = scan(chunk);
        }
        if (bits.unusual != 0) {
            break;
        }
        const std::uint64_t feeds = bits.line_feed;
        if (open_line_outgrows_piece(line_start, chunk, feeds)) {
            break;
        }
        if (!sorting) {
            const std::uint64_t candidates =
                comment_open ? bits.end_candidate : bits.start_candidate;
            if (candidates == 0) {
                counted.blank += Ops::count_bits(feeds);
                not_blank += Ops::count_bits(
                    feeds_of_lines_holding(feeds, bits.significant, open_significant));
                if (has_end && !comment_open) {
                    // The ends after the last line feed, or anywhere when there is none.
                    const std::uint64_t open_part =
                        feeds != 0 ? ~((std::uint64_t{2} << (63 - std::countl_zero(feeds))) - 1)
                                   : ~std::uint64_t{0};
                    open_holds_end =
                        (feeds == 0 && open_holds_end) || (bits.end_candidate & open_part) != 0;
                }
                line_start = line_start_after(feeds, chunk, line_start);
                continue;
            }
            // The lines counted so far leave the comment as it was.
            counted.blank -= not_blank;
            (comment_open ? counted.comment : counted.code) += not_blank;
            not_blank = 0;
            if (line_start == chunk * chunk_length) {
                open = OpenLineBits{};
                open.in_comment = comment_open;
                fresh_start = 1;
            } else {
                open = line_begun_in_plain_chunks(comment_open, open_significant, open_holds_end);
                fresh_start = 0;
            }
            sorting = true;
        }
        std::uint64_t starts_with_end = bits.start_candidate;
        if constexpr (two_pairs && shaped != PrefixShape::any) {
            starts_with_end = bits.start_with_end;
        } else if constexpr (two_pairs) {
            starts_with_end = scanner.starts_with_end(data) & bits.start_candidate;
        }
        sort_chunk_lines<Ops, has_end, two_pairs>(
            {feeds, bits.significant, bits.start_candidate, starts_with_end,
             has_end ? bits.end_candidate : 0, fresh_start},
            open, counted);
        line_start = line_start_after(feeds, chunk, line_start);
        fresh_start = feeds >> (chunk_length - 1);
        comment_open = open.in_comment;
        if (!(comment_open ? open.holds_end : open.holds_start)) {
            sorting = false;
            open_significant = !open.before_significant && fresh_start == 0;
            open_holds_end = has_end && !comment_open && open.holds_end;
        }
    }
    counted.blank -= not_blank;
    (comment_open ? counted.comment : counted.code) += not_blank;
    counts = counted;
    in_comment = comment_open ? opened : 0;
    return line_start;
}

// Counts the whole pieces of a window whose first byte begins a piece. Most lines need no search
// and are counted a chunk at a time from the masks; only the others are looked at one by one.
// With `by_bits`, the lines that need a search are sorted by bits instead, as `sorting` says.
template <bool by_bits, typename Ops, bool all_found>
WindowEnd count_window(Window<Ops, all_found>& window, const CommentSyntax& syntax,
                       const BitSorting& sorting, OpenComment& in_comment, FileCounts& counts) {
    const WindowMasks& masks = window.masks;
    const std::size_t chunks = (masks.length + chunk_length - 1) / chunk_length;
    WindowCursor cursor{0, 0, ~std::uint64_t{0}, false, false};
    // What a line that is not blank counts as, which only a line that is searched can change. Kept
    // out of the cursor: the compiler keeps the cursor in registers only without it.
    std::uint64_t* not_blank = nullptr;
    const auto follow_comment = [&] { not_blank = in_comment ? &counts.comment : &counts.code; };
    // Goes on with the line that begins at `cursor.line_start`.
    const auto restart = [&] {
        cursor.chunk = cursor.line_start / chunk_length;
        cursor.from = ~std::uint64_t{0} << (cursor.line_start % chunk_length);
        cursor.open_significant = false;
        cursor.open_needs_search = false;
        follow_comment();
    };
    follow_comment();
    while (cursor.chunk < chunks) {
        if (cursor.from == ~std::uint64_t{0} && !cursor.open_needs_search &&
            (all_found || in_comment == 0)) {
            count_chunks_without_candidates(window, cursor, chunks, in_comment != 0, *not_blank,
                                            counts);
            if (cursor.chunk == chunks) {
                break;
            }
        }
        const std::size_t chunk_start = cursor.chunk * chunk_length;
        const std::uint64_t feeds = masks.line_feed[cursor.chunk] & cursor.from;
        if (open_line_outgrows_piece(cursor.line_start, cursor.chunk, feeds)) {
            // A line too long for one piece: its pieces are counted one by one. (In a function
            // of its own, put in line, the loop costs the scan more instructions.)
            PieceEnd piece;
            do {
                piece = count_one_piece(window, cursor.line_start, syntax, in_comment, counts);
                if (!piece.whole) {
                    return {cursor.line_start, piece.stopped_before_cr};
                }
                cursor.line_start = piece.next;
            } while (!piece.ends_line);
            restart();
            continue;
        }
        if constexpr (by_bits) {
            const auto opened = static_cast<OpenComment>(sorting.pair_with_end + 1);
            if (syntax.pairs[sorting.pair_with_end].end.empty()) {
                count_lines_by_bits<false>(window, cursor, chunks, opened, in_comment, counts);
            } else {
                count_lines_by_bits<true>(window, cursor, chunks, opened, in_comment, counts);
            }
            follow_comment();
            continue;
        }
        const std::uint64_t searched =
            count_plain_lines<Ops>(window, cursor, feeds, in_comment, *not_blank, counts);
        if (searched == 0) {
            cursor.from = ~std::uint64_t{0};
            ++cursor.chunk;
            continue;
        }
        const std::size_t feed = chunk_start + static_cast<std::size_t>(std::countr_zero(searched));
        classify_from_masks(window, cursor.line_start,
                            text_end_of_line(window.text, masks, cursor.line_start, feed), syntax,
                            in_comment, counts);
        cursor.line_start = feed + 1;
        restart();
    }
    return {cursor.line_start, false};
}

// An instruction set's operations, with the scan built for a syntax of `count` pairs
// (`most_comment_pairs`: of any number up to it).
template <typename Base, std::size_t count>
struct PairOps : Base {
    static constexpr std::size_t pairs = count;
};

// Counts the whole pieces of `text` in place, window by window, with `Ops`.
template <typename Ops>
InPlaceCount count_in_place_with(const unsigned char* text, std::size_t size,
                                 const CommentSyntax& syntax, OpenComment& in_comment,
                                 FileCounts& counts) {
    const ChunkScanner<Ops> scanner(prefixes_of(syntax));
    const BitSorting sorting = Ops::pairs <= 2 ? bit_sorting_of(syntax) : BitSorting{};
    const bool by_bits = sorting.possible;
    const auto opened = static_cast<OpenComment>(sorting.pair_with_end + 1);
    // With no start, no line is sorted: every line that is not blank is code.
    const bool without_start = syntax.count == 1 && syntax.pairs[0].start.empty();
    // Sorting by bits asks for the end candidates of every chunk with a start, inside a comment
    // or not: finding them chunk by chunk when asked costs it more than finding them for every
    // window with the rest.
    const bool always_with_end_candidates =
        by_bits && !syntax.pairs[sorting.pair_with_end].end.empty();
    // Copies that the compiler can keep in registers.
    FileCounts counted = counts;
    OpenComment in_comment_here = in_comment;
    WindowMasks masks;
    std::size_t used = 0;
    bool stopped = false;
    // Whether the end candidates of the next window are found with the rest of its masks.
    bool with_end_candidates = always_with_end_candidates;
    // Whether the carriage returns of the next window are found with the rest of its masks: so
    // after a window with CR LF line ends.
    bool returns_expected = false;
    while (used < size) {
        // Plain text is counted straight from the scan where that was measured to pay: for a
        // pair without an end or without a start, and for two pairs with each chunk scanned
        // ahead. For one pair with an end, whose lines that need sorting come and go more often,
        // masks built in a loop of their own ahead of the counting were faster. Text with CR LF
        // line ends is never plain.
        if constexpr (Ops::pairs <= 2) {
            if (!returns_expected) {
                const bool comment_can_be_sorted =
                    in_comment_here == 0 || in_comment_here == opened;
                if ((by_bits && comment_can_be_sorted && !always_with_end_candidates) ||
                    (without_start && in_comment_here == 0)) {
                    used += count_plain_text<false, false>(text + used, size - used, scanner,
                                                           opened, in_comment_here, counted);
                } else if (by_bits && comment_can_be_sorted && Ops::pairs == 2 &&
                           scanner.shape == PrefixShape::line_and_reversed_pair) {
                    used += count_plain_text<true, true, PrefixShape::line_and_reversed_pair>(
                        text + used, size - used, scanner, opened, in_comment_here, counted);
                } else if (by_bits && comment_can_be_sorted && Ops::pairs == 2) {
                    used += count_plain_text<true, true>(text + used, size - used, scanner, opened,
                                                         in_comment_here, counted);
                }
            }
        }
        const std::size_t left = size - used;
        build_masks(text + used, left, scanner, with_end_candidates, returns_expected, masks);
        const auto count = [&](auto window) {
            const WindowEnd end = [&] {
                if constexpr (Ops::pairs <= 2) {
                    // A comment of the pair that cannot stay open is open only where a stretch
                    // is counted from inside it.
                    if (by_bits && !masks.has_nul &&
                        (in_comment_here == 0 || in_comment_here == opened)) {
                        return count_window<true>(window, syntax, sorting, in_comment_here,
                                                  counted);
                    }
                }
                return count_window<false>(window, syntax, sorting, in_comment_here, counted);
            }();
            // Scanning a chunk again on its own costs more than scanning it with the rest, and
            // the text that follows a window is much like it: as measured on C headers, once a
            // quarter of a window is inside comments, the next is scanned whole.
            with_end_candidates = always_with_end_candidates ||
                                  window.chunks_in_comment * 4 > masks.length / chunk_length;
            return end;
        };
        const WindowEnd end = with_end_candidates
                                  ? count(Window<Ops, true>{text + used, left, masks, scanner})
                                  : count(Window<Ops, false>{text + used, left, masks, scanner});
        used += end.used;
        returns_expected = masks.has_carriage_return;
        if (masks.stopped_at_cr_or_eot || end.stopped_before_cr) {
            stopped = true;
            break;
        }
        if (masks.length == left) {
            break;
        }
    }
    counts = counted;
    in_comment = in_comment_here;
    return {used, stopped};
}

// Counts the whole pieces of `text` in place, as an `InPlaceCounter` does, for a syntax of one
// pair.
template <typename Ops>
InPlaceCount count_in_place_of_one_pair(const unsigned char* text, std::size_t size,
                                        const CommentSyntax& syntax, OpenComment& in_comment,
                                        FileCounts& counts) {
    return count_in_place_with<PairOps<Ops, 1>>(text, size, syntax, in_comment, counts);
}

// Counts the whole pieces of `text` in place, as an `InPlaceCounter` does: for one pair here, for
// several by `*several_pairs`.
template <typename Ops, const InPlaceCounter* several_pairs>
InPlaceCount count_in_place_by_masks(const unsigned char* text, std::size_t size,
                                     const CommentSyntax& syntax, OpenComment& in_comment,
                                     FileCounts& counts) {
    if (syntax.count == 1) {
        return count_in_place_of_one_pair<Ops>(text, size, syntax, in_comment, counts);
    }
    return (*several_pairs)(text, size, syntax, in_comment, counts);
}

// The same for a syntax of several pairs, with the scan built for two, the most common, or any
// number.
template <typename Ops>
InPlaceCount count_in_place_of_pairs(const unsigned char* text, std::size_t size,
                                     const CommentSyntax& syntax, OpenComment& in_comment,
                                     FileCounts& counts) {
    if (syntax.count == 2) {
        return count_in_place_with<PairOps<Ops, 2>>(text, size, syntax, in_comment, counts);
    }
    return count_in_place_with<PairOps<Ops, most_comment_pairs>>(text, size, syntax, in_comment,
                                                                 counts);
}

}  // namespace
