// For tests only: making the line counter scan its bytes a given way, so that every way can be
// checked against the piece-by-piece count on the same processor.
#pragma once

// With the widest vector instructions that the processor supports (the way the program runs); the
// plain way, with memchr for each line feed and every piece sorted by `classify_line`'s rules as
// written (every platform, and the only one off x86-64); or with the SSE2, the AVX2 or the AVX-512
// instructions (x86-64).
enum class ByteScan { fastest, portable, sse2, avx2, avx512 };

// Makes the block-wise counter scan with `scan` from now on. False, and nothing changes, when this
// build or this processor cannot.
bool select_byte_scan(ByteScan scan);
