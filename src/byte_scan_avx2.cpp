// The scan with AVX2. This source and byte_scan_avx2_pairs.cpp alone are compiled for AVX2 (and
// the bit counting that comes with it), and the scan is chosen at run time, so the program still
// runs on processors without it.
#include "byte_scan.h"

#ifdef QUESK_AVX2_SCAN

#include "byte_scan_avx2_ops.h"
#include "byte_scan_count.h"

namespace {

// One pair here; several in a source of their own, so that the compiler puts the one-pair scan
// in line as fully as when it was the only one.
InPlaceCount count_in_place_avx2(const unsigned char* text, std::size_t size,
                                 const CommentSyntax& syntax, OpenComment& in_comment,
                                 FileCounts& counts) {
    if (syntax.count == 1) {
        return count_in_place_of_one_pair<Avx2Ops>(text, size, syntax, in_comment, counts);
    }
    return avx2_pairs_byte_scan(text, size, syntax, in_comment, counts);
}

}  // namespace

constinit const InPlaceCounter avx2_byte_scan = count_in_place_avx2;

#else

constinit const InPlaceCounter avx2_byte_scan = nullptr;

#endif
