// The scan with SSE2, which every x86-64 processor has: it needs no flags of its own.
#include "byte_scan.h"

#ifdef QUESK_SSE2_SCAN

#include "byte_scan_count.h"
#include "byte_scan_sse2_ops.h"

// One pair here; several in a source of their own, so that the compiler puts the one-pair scan in
// line as fully as when it was the only one.
constinit const InPlaceCounter sse2_byte_scan =
    count_in_place_by_masks<Sse2Ops, &sse2_pairs_byte_scan>;

#else

constinit const InPlaceCounter sse2_byte_scan = nullptr;

#endif
