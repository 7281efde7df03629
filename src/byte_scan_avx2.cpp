// The scan with AVX2. This source and byte_scan_avx2_pairs.cpp alone are compiled for AVX2 (and
// the bit counting that comes with it), and the scan is chosen at run time, so the program still
// runs on processors without it.
#include "byte_scan.h"

#ifdef QUESK_AVX2_SCAN

#include "byte_scan_avx2_ops.h"
#include "byte_scan_count.h"

// One pair here; several in a source of their own, so that the compiler puts the one-pair scan in
// line as fully as when it was the only one.
constinit const InPlaceCounter avx2_byte_scan =
    count_in_place_by_masks<Avx2Ops, &avx2_pairs_byte_scan>;

#else

constinit const InPlaceCounter avx2_byte_scan = nullptr;

#endif
