#include "settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "platform.h"

namespace {

TEST(ThreadsFromSetting, WholeNumbersFromOneToTheMostZeroForTheDefault) {
    EXPECT_EQ(threads_from_setting(""), default_threads());
    EXPECT_EQ(threads_from_setting("0"), default_threads());
    EXPECT_EQ(threads_from_setting("000"), default_threads());
    EXPECT_EQ(threads_from_setting("1"), 1u);
    EXPECT_EQ(threads_from_setting("8"), 8u);
    EXPECT_EQ(threads_from_setting("08"), 8u);
    EXPECT_EQ(threads_from_setting("256"), 256u);
    for (const std::string_view bad :
         {"257", "-1", "+2", " 4", "4 ", "x", "1e3", "4.0", "99999999999999999999"}) {
        EXPECT_EQ(threads_from_setting(bad), std::nullopt) << bad;
    }
}

TEST(ThreadsFromSetting, DefaultIsTheProcessorsUpToTheMost) {
    EXPECT_GE(default_threads(), 1u);
    EXPECT_LE(default_threads(), most_default_threads);
    EXPECT_LE(default_threads(), processors_available());
}

// Every thread may hold two files open (its own and one counted in stretches), and 12 of those free
// are left to the rest of the program (the 8 directories a walk may hold, and 4 more); below that,
// one thread.
TEST(ThreadsWithinOpenFiles, TwoFilesForEachThreadBeyondTwelve) {
    constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();
    const struct {
        unsigned threads;
        std::uint64_t open_files_free;
        unsigned expected;
    } cases[] = {{8, 1000, 8}, {16, 44, 16}, {16, 43, 15}, {8, 20, 4},   {8, 15, 1},
                 {8, 14, 1},   {8, 1, 1},    {8, 0, 1},    {1, 1024, 1}, {256, no_limit, 256}};
    for (const auto& each : cases) {
        EXPECT_EQ(threads_within_open_files(each.threads, each.open_files_free), each.expected)
            << each.threads << " threads, " << each.open_files_free << " files free";
    }
}

}  // namespace
