// The AVX2 operations that the scan's recipe is written over, for the sources of the scan for one
// pair and for several, which alone are compiled for AVX2. Internal linkage, as the recipe has.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace {

struct Avx2Ops {
    using Vector = __m256i;
    using Mask = Vector;
    static constexpr std::size_t width = 32;

    static Vector load(const unsigned char* at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    static Mask uniform(bool holds) { return splat(holds ? -1 : 0); }
    static Vector splat(char byte) { return _mm256_set1_epi8(byte); }
    static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
    // AVX2 compares only for greater.
    static Vector less_signed(Vector a, Vector b) { return _mm256_cmpgt_epi8(b, a); }
    static Vector add(Vector a, Vector b) { return _mm256_add_epi8(a, b); }
    static Vector both(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static Vector and_not(Vector a, Vector b) { return _mm256_andnot_si256(b, a); }
    static std::uint64_t lanes(Vector compared) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(compared));
    }
    static std::uint64_t count_bits(std::uint64_t bits) {
        return static_cast<std::uint64_t>(std::popcount(bits));
    }
};

}  // namespace
