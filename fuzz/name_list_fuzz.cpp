// Reading a list of names a block at a time, in reads of any size, against splitting the whole
// list at once.
//
// Input: a byte for the longest name (1 to 16), one for the block (1 to 8), one whose low bit says
// whether the source fails at its end, one that the sizes of the reads are drawn from, then the
// list.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "name_list.h"

namespace {

constexpr std::string_view too_long = "<too long>";
constexpr std::string_view failed = "<failed>";

// The steps of the whole list, split at once: at NULs when one stands among the first `capacity`
// bytes, else at line feeds, a carriage return before a line feed (or at the very end) dropped.
std::vector<std::string> reference_steps(std::string_view list, std::size_t longest,
                                         std::size_t capacity, bool fails) {
    const char separator =
        list.substr(0, capacity).find('\0') != std::string_view::npos ? '\0' : '\n';
    std::vector<std::string> steps;
    while (!list.empty()) {
        const std::size_t end = list.find(separator);
        std::string_view name = list.substr(0, end);
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        if (end == std::string_view::npos && fails) {
            // Cut by the failure: told only if it had already grown too long.
            if (name.size() > longest + (separator == '\n' ? 1 : 0)) {
                steps.emplace_back(too_long);
            }
            break;
        }
        if (separator == '\n' && !name.empty() && name.back() == '\r') {
            name.remove_suffix(1);
        }
        if (name.empty()) {
            continue;
        }
        steps.emplace_back(name.size() > longest ? too_long : name);
    }
    if (fails) {
        steps.emplace_back(failed);
    }
    return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input{data, size};
    const std::size_t longest = 1 + take_byte(input) % 16;
    const std::size_t block = 1 + take_byte(input) % 8;
    const bool fails = (take_byte(input) & 1) != 0;
    unsigned read_sizes = take_byte(input);
    const std::string_view list(reinterpret_cast<const char*>(input.data), input.size);

    std::size_t at = 0;
    NameList names;
    FUZZ_CHECK(open_name_list(
        names,
        [&](unsigned char* buffer, std::size_t capacity) -> std::ptrdiff_t {
            if (at == list.size()) {
                return fails ? -1 : 0;
            }
            read_sizes = read_sizes * 1103515245u + 12345u;
            std::size_t take = 1 + (read_sizes >> 16) % 7;
            take = std::min({take, capacity, list.size() - at});
            std::memcpy(buffer, list.data() + at, take);
            at += take;
            return static_cast<std::ptrdiff_t>(take);
        },
        longest, block));
    std::vector<std::string> steps;
    std::string_view name;
    for (bool more = true; more;) {
        switch (next_listed_name(names, name)) {
            case ListStep::name:
                FUZZ_CHECK(!name.empty() && name.size() <= longest);
                steps.emplace_back(name);
                break;
            case ListStep::too_long:
                steps.emplace_back(too_long);
                break;
            case ListStep::failed:
                steps.emplace_back(failed);
                break;
            case ListStep::end:
                more = false;
                break;
        }
        FUZZ_CHECK(steps.size() <= list.size() + 2);
    }
    FUZZ_CHECK(steps == reference_steps(list, longest, names.capacity, fails));
    return 0;
}
