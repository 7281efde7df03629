// The scan with AVX2, compiled for AVX2 like byte_scan_avx2.cpp, for a syntax of several pairs.
#include "byte_scan.h"

#ifdef QUESK_AVX2_SCAN

#include "byte_scan_avx2_ops.h"
#include "byte_scan_count.h"

constinit const InPlaceCounter avx2_pairs_byte_scan = count_in_place_of_pairs<Avx2Ops>;

#else

constinit const InPlaceCounter avx2_pairs_byte_scan = nullptr;

#endif
