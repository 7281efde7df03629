// The scan with SSE2, for a syntax of several pairs.
#include "byte_scan.h"

#ifdef QUESK_SSE2_SCAN

#include "byte_scan_count.h"
#include "byte_scan_sse2_ops.h"

constinit const InPlaceCounter sse2_pairs_byte_scan = count_in_place_of_pairs<Sse2Ops>;

#else

constinit const InPlaceCounter sse2_pairs_byte_scan = nullptr;

#endif
