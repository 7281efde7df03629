// The scan with AVX-512, compiled for AVX-512 like byte_scan_avx512.cpp, for a syntax of several
// pairs.
#include "byte_scan.h"

#ifdef QUESK_AVX512_SCAN

#include "byte_scan_avx512_ops.h"
#include "byte_scan_count.h"

constinit const InPlaceCounter avx512_pairs_byte_scan = count_in_place_of_pairs<Avx512Ops>;

#else

constinit const InPlaceCounter avx512_pairs_byte_scan = nullptr;

#endif
