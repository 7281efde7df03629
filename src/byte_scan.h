// The byte scans of the line counter: counting the whole pieces of a text where they lie from a
// scan of many bytes at a time, and copying a text without its carriage returns.
#pragma once

#include <cstddef>

#include "records.h"

// QUESK_NO_VECTOR_SCAN builds the plain way alone, as on other processors; QUESK_NO_AVX2 leaves out
// the AVX2 and AVX-512 scans, as a processor without AVX2 would run the program, and
// QUESK_NO_AVX512 the AVX-512 one alone. They serve to measure.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(QUESK_NO_VECTOR_SCAN)
#define QUESK_SSE2_SCAN 1
#if defined(__GNUC__) && !defined(QUESK_NO_AVX2)
#define QUESK_AVX2_SCAN 1
#if !defined(QUESK_NO_AVX512)
#define QUESK_AVX512_SCAN 1
#endif
#endif
#endif

// What counting the whole pieces of a text in place did. The text begins a piece; counting stops
// before the piece that the text ends within, or before the first piece that holds a Ctrl-Z or a
// carriage return that has to be dropped first. The vector scans count across a carriage return
// just before a line feed, which changes nothing but the length of its piece, except on a line
// long enough for that length to move where the line is cut; the plain way stops at every one.
struct InPlaceCount {
    // Up to the start of the piece that was not counted.
    std::size_t used;
    // That piece holds a Ctrl-Z or a carriage return that has to be dropped first.
    bool stopped_before_cr_or_eot;
};

// Counts the whole pieces of `text` in place by `classify_line`'s rules, into `counts` and
// `in_comment`. It keeps no state of its own between calls.
using InPlaceCounter = InPlaceCount (*)(const unsigned char* text, std::size_t size,
                                        const CommentSyntax& syntax, OpenComment& in_comment,
                                        FileCounts& counts);

// The scan chosen for this processor the first time it is asked for: the AVX-512 one where the
// processor has AVX-512's byte instructions, else the AVX2 one where it has AVX2, else the SSE2 one
// (every x86-64 processor has SSE2). None off x86-64: the counter then finds each line feed with
// memchr and sorts each piece by the rules as written.
InPlaceCounter chosen_byte_scan();

// The scans of each instruction set, each in a source of its own compiled for that set; none where
// the build leaves one out. Only `chosen_byte_scan` hands them out, and only to a processor that
// has the set.
extern const InPlaceCounter sse2_byte_scan;
extern const InPlaceCounter avx2_byte_scan;
extern const InPlaceCounter avx512_byte_scan;
// The same for a syntax of several pairs, which those hand on to.
extern const InPlaceCounter sse2_pairs_byte_scan;
extern const InPlaceCounter avx2_pairs_byte_scan;
extern const InPlaceCounter avx512_pairs_byte_scan;

struct CarriageReturnsDropped {
    std::size_t used;
    std::size_t produced;
    bool reached_end_of_text;
};

// Copies `data` into `out` without its carriage returns, up to the first Ctrl-Z, until `data` or
// the room in `out` runs out.
CarriageReturnsDropped drop_carriage_returns(const unsigned char* data, std::size_t size,
                                             unsigned char* out, std::size_t room);
