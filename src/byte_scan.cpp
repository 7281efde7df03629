// Choosing the scan, once, and copying text without its carriage returns.
#include "byte_scan.h"

#include <bit>

#ifdef QUESK_SSE2_SCAN
#include <immintrin.h>
#endif
#ifdef QUESK_AVX2_SCAN
#include <cpuid.h>
#endif

#include "byte_scan_testing.h"
#include "line_bytes.h"

namespace {

#ifdef QUESK_AVX2_SCAN
// Asked of the processor itself: not every compiler's __builtin_cpu_supports knows the name.
bool processor_has_lzcnt() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
}
#endif

bool processor_has_avx2() {
#ifdef QUESK_AVX2_SCAN
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && processor_has_lzcnt();
#else
    return false;
#endif
}

bool processor_has_avx512() {
#ifdef QUESK_AVX512_SCAN
    // The compiler's check asks the system too whether it keeps the mask and 512-bit registers.
    return processor_has_avx2() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

InPlaceCounter fastest_byte_scan() {
    if (avx512_byte_scan != nullptr && processor_has_avx512()) {
        return avx512_byte_scan;
    }
    if (avx2_byte_scan != nullptr && processor_has_avx2()) {
        return avx2_byte_scan;
    }
    return sse2_byte_scan;
}

InPlaceCounter& chosen() {
    static InPlaceCounter scan = fastest_byte_scan();
    return scan;
}

}  // namespace

InPlaceCounter chosen_byte_scan() {
    return chosen();
}

bool select_byte_scan(ByteScan scan) {
    switch (scan) {
        case ByteScan::fastest:
            chosen() = fastest_byte_scan();
            return true;
        case ByteScan::portable:
            chosen() = nullptr;
            return true;
        case ByteScan::sse2:
            if (sse2_byte_scan == nullptr) {
                return false;
            }
            chosen() = sse2_byte_scan;
            return true;
        case ByteScan::avx2:
            if (avx2_byte_scan == nullptr || !processor_has_avx2()) {
                return false;
            }
            chosen() = avx2_byte_scan;
            return true;
        case ByteScan::avx512:
            if (avx512_byte_scan == nullptr || !processor_has_avx512()) {
                return false;
            }
            chosen() = avx512_byte_scan;
            return true;
    }
    return false;
}

CarriageReturnsDropped drop_carriage_returns(const unsigned char* data, std::size_t size,
                                             unsigned char* out, std::size_t room) {
    std::size_t used = 0;
    std::size_t produced = 0;
#ifdef QUESK_SSE2_SCAN
    // Sixteen bytes at a time. The runs between carriage returns go over in stores of sixteen
    // bytes each, every one of which overwrites what the one before it put past its own run, so
    // up to 32 bytes are read and written beyond where a chunk starts.
    const __m128i carriage_returns = _mm_set1_epi8(carriage_return);
    const __m128i ends_of_text = _mm_set1_epi8(end_of_text);
    const auto copy_16 = [data, out](std::size_t from, std::size_t to) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from)));
    };
    while (size - used >= 32 && room - produced >= 32) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + used));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ends_of_text)) != 0) {
            break;
        }
        auto returns =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, carriage_returns)));
        std::size_t run_start = used;
        while (returns != 0) {
            const std::size_t at = used + static_cast<std::size_t>(std::countr_zero(returns));
            copy_16(run_start, produced);
            produced += at - run_start;
            run_start = at + 1;
            returns &= returns - 1;
        }
        copy_16(run_start, produced);
        produced += used + 16 - run_start;
        used += 16;
    }
#endif
    for (; used < size && produced < room; ++used) {
        if (data[used] == end_of_text) {
            return {used, produced, true};
        }
        if (data[used] != carriage_return) {
            out[produced++] = data[used];
        }
    }
    return {used, produced, false};
}
