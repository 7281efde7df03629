// The AVX-512 operations that the scan's recipe is written over (its byte and word instructions,
// AVX-512BW), for the sources of the scan for one pair and for several, which alone are compiled
// for AVX-512. A comparison gives a mask register, one bit for each of the 64 lanes, so that a
// chunk is one vector and its bits need no gathering. Internal linkage, as the recipe has.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace {

struct Avx512Ops {
    using Vector = __m512i;
    using Mask = __mmask64;
    static constexpr std::size_t width = 64;

    static Vector load(const unsigned char* at) { return _mm512_loadu_si512(at); }
    static Vector splat(char byte) { return _mm512_set1_epi8(byte); }
    static Mask uniform(bool holds) { return holds ? ~Mask{0} : Mask{0}; }
    static Mask equal(Vector a, Vector b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static Mask less_signed(Vector a, Vector b) { return _mm512_cmplt_epi8_mask(a, b); }
    static Vector add(Vector a, Vector b) { return _mm512_add_epi8(a, b); }
    static Mask both(Mask a, Mask b) { return a & b; }
    static Mask either(Mask a, Mask b) { return a | b; }
    static Mask and_not(Mask a, Mask b) { return a & ~b; }
    static std::uint64_t lanes(Mask compared) { return compared; }
    static std::uint64_t count_bits(std::uint64_t bits) {
        return static_cast<std::uint64_t>(std::popcount(bits));
    }
};

}  // namespace
