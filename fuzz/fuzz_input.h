// Taking a fuzzer's input apart into the fields a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// The bytes not yet taken.
struct FuzzInput {
    const std::uint8_t* data;
    std::size_t size;
};

// The bytes up to the next NUL (which is dropped), or all that is left.
inline std::string take_field(FuzzInput& input) {
    std::size_t length = 0;
    while (length < input.size && input.data[length] != 0) {
        ++length;
    }
    std::string field(reinterpret_cast<const char*>(input.data), length);
    const std::size_t used = length < input.size ? length + 1 : length;
    input.data += used;
    input.size -= used;
    return field;
}

// The next byte, or 0 when none is left.
inline unsigned take_byte(FuzzInput& input) {
    if (input.size == 0) {
        return 0;
    }
    --input.size;
    return *input.data++;
}

// A finding: says what does not hold and stops, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)
