// The scan with SSE2, which every x86-64 processor has: it needs no flags of its own.
#include "byte_scan.h"

#ifdef QUESK_SSE2_SCAN

#include "byte_scan_count.h"
#include "byte_scan_sse2_ops.h"

namespace {

// One pair here; several in a source of their own, so that the compiler puts the one-pair scan
// in line as fully as when it was the only one.
InPlaceCount count_in_place_sse2(const unsigned char* text, std::size_t size,
                                 const CommentSyntax& syntax, OpenComment& in_comment,
                                 FileCounts& counts) {
    if (syntax.count == 1) {
        return count_in_place_of_one_pair<Sse2Ops>(text, size, syntax, in_comment, counts);
    }
    return sse2_pairs_byte_scan(text, size, syntax, in_comment, counts);
}

}  // namespace

constinit const InPlaceCounter sse2_byte_scan = count_in_place_sse2;

#else

constinit const InPlaceCounter sse2_byte_scan = nullptr;

#endif
