// The scan with AVX-512. This source and byte_scan_avx512_pairs.cpp alone are compiled for
// AVX-512 (its foundation and its byte instructions, with the bit counting that comes with them),
// and the scan is chosen at run time, so the program still runs on processors without it.
#include "byte_scan.h"

#ifdef QUESK_AVX512_SCAN

#include "byte_scan_avx512_ops.h"
#include "byte_scan_count.h"

// One pair here; several in a source of their own, as for AVX2.
constinit const InPlaceCounter avx512_byte_scan =
    count_in_place_by_masks<Avx512Ops, &avx512_pairs_byte_scan>;

#else

constinit const InPlaceCounter avx512_byte_scan = nullptr;

#endif
