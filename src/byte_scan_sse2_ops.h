// The SSE2 operations that the scan's recipe is written over, which every x86-64 processor has,
// for the sources of the scan for one pair and for several. Internal linkage, as the recipe has.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

struct Sse2Ops {
    using Vector = __m128i;
    using Mask = Vector;
    static constexpr std::size_t width = 16;

    static Vector load(const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    static Mask uniform(bool holds) { return splat(holds ? -1 : 0); }
    static Vector splat(char byte) { return _mm_set1_epi8(byte); }
    static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
    static Vector less_signed(Vector a, Vector b) { return _mm_cmplt_epi8(a, b); }
    static Vector add(Vector a, Vector b) { return _mm_add_epi8(a, b); }
    static Vector both(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector and_not(Vector a, Vector b) { return _mm_andnot_si128(b, a); }
    static std::uint64_t lanes(Vector compared) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(compared));
    }

    // A processor without AVX2 may lack the instruction that counts bits: they are counted in
    // halves, quarters and bytes instead.
    static std::uint64_t count_bits(std::uint64_t bits) {
        bits -= (bits >> 1) & 0x5555555555555555u;
        bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
        bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return (bits * 0x0101010101010101u) >> 56;
    }
};

}  // namespace
