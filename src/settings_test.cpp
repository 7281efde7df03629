/*
 * Checks the parsers of the settings and the limits drawn from free descriptors, threads and
 * processors, mostly by running tables of cases through them. The environment is not read:
 * settings are given as text, and machines as numbers. Expected values are written out as
 * literals, so changing a limit in the program makes rows fail here until they are worked out
 * again.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "records.h"

namespace {

TEST(ThreadsFromSetting, WholeNumbersFromOneToTheMostZeroForTheDefault) {
    EXPECT_EQ(threads_from_setting(""), default_threads());
    EXPECT_EQ(threads_from_setting("0"), default_threads());
    EXPECT_EQ(threads_from_setting("000"), default_threads());
    EXPECT_EQ(threads_from_setting("1"), 1u);
    EXPECT_EQ(threads_from_setting("8"), 8u);
    EXPECT_EQ(threads_from_setting("08"), 8u);
    EXPECT_EQ(threads_from_setting("256"), 256u);
    // 257 is the first number past the limit, and the twenty digits would overflow if the limit
    // were checked only at the end. The others each hold a character that is no digit, blanks and
    // signs included.
    for (const std::string_view bad :
         {"257", "-1", "+2", " 4", "4 ", "x", "1e3", "4.0", "99999999999999999999"}) {
        EXPECT_EQ(threads_from_setting(bad), std::nullopt) << bad;
    }
}

// The processors differ from one machine to the next, so only the bounds are checked. The last
// line needs `processors_available` to give at least 1.
TEST(ThreadsFromSetting, DefaultIsTheProcessorsUpToTheMost) {
    EXPECT_GE(default_threads(), 1u);
    EXPECT_LE(default_threads(), most_default_threads);
    EXPECT_LE(default_threads(), processors_available());
}

// Every thread may hold two files open (its own and one counted in stretches), and 12 of those free
// are left to the rest of the program (the 8 directories a walk may hold, and 4 more); below that,
// one thread.
TEST(ThreadsWithinOpenFiles, TwoFilesForEachThreadBeyondTwelve) {
    // The largest number there is shows that nothing is added to the free descriptors, which would
    // wrap. The rows with 1 and 0 free do the same for the subtraction.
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

// Directories are kept ahead once the threads' room and 2 directories read at once leave 32 free
// besides (70 for 8 threads, 94 for 16); each descriptor beyond that, up to 64, may keep a
// directory read ahead open with its listing. Never with one thread.
TEST(ListingsHeldOpenWithin, TheDescriptorsBeyondThoseForDirectoriesAheadUpTo64) {
    constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();
    const struct {
        unsigned threads;
        std::uint64_t open_files_free;
        bool directories_ahead;
        unsigned expected;
    } cases[] = {{8, 69, false, 0},   {8, 70, true, 0},         {8, 73, true, 3},
                 {8, 134, true, 64},  {8, 1000, true, 64},      {16, 95, true, 1},
                 {1, 1024, false, 0}, {256, no_limit, true, 64}};
    // Both functions are checked on each row, because they change at different points: 8 threads
    // with 70 free may keep directories ahead but have nothing over for listings, and 73 leave 3.
    for (const auto& each : cases) {
        EXPECT_EQ(directories_ahead_within_open_files(each.threads, each.open_files_free),
                  each.directories_ahead)
            << each.threads << " threads, " << each.open_files_free << " files free";
        EXPECT_EQ(listings_held_open_within(each.threads, each.open_files_free), each.expected)
            << each.threads << " threads, " << each.open_files_free << " files free";
    }
}

// The pairs a QUESK_COMMENTS setting adds, after the first, as start and end.
std::vector<Delimiters> added_pairs(std::string_view setting, std::string& problem) {
    CommentSyntax syntax;
    problem = comment_pairs_from_setting(setting, syntax);
    // With a problem the count is 1, so the range is empty; that is what the tests of bad settings
    // rely on.
    return {syntax.pairs + 1, syntax.pairs + syntax.count};
}

TEST(DirectoriesReadAhead, NoneBelowFourThreadsAndAwakeFromEightOnAsManyProcessors) {
    struct Case {
        unsigned threads;
        unsigned processors;
        unsigned read_at_once;
        bool awake;
    };
    // Rows stand on both sides of each threshold: 3 and 4 threads for reading ahead, 7 and 8 for
    // waiting awake. The last two have many threads but few processors, which ends the waiting and
    // leaves the reading ahead at 2.
    const Case cases[] = {
        {1, 15, 0, false},  {3, 15, 0, false}, {4, 15, 2, false},
        {7, 15, 2, false},  {8, 15, 2, true},  {8, 8, 2, true},
        {256, 15, 2, true}, {16, 1, 2, false}, {64, 7, 2, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(directories_read_ahead(test.threads), test.read_at_once) << test.threads;
        EXPECT_EQ(readers_wait_awake(test.threads, test.processors),
                  test.awake ? std::chrono::microseconds{300} : std::chrono::microseconds{0})
            << test.threads << " threads on " << test.processors;
    }
}

TEST(CommentPairsFromSetting, WordsBetweenBlanksTwoByTwo) {
    // Longer than a delimiter may be, so that the row using it shows the cut to 79 characters.
    const std::string long_word(100, 'x');
    const struct {
        std::string setting;
        std::vector<Delimiters> pairs;
    } cases[] = {
        {"", {}},
        {" \t  ", {}},
        {"/* */", {{"/*", "*/"}}},
        {"\t --[[   ]] ", {{"--[[", "]]"}}},
        {"/* */ # ()", {{"/*", "*/"}, {"#", ""}}},
        {"() ()", {{"", ""}}},
        // "()" stands for an empty delimiter only as a whole word.
        {"(*) ((", {{"(*)", "(("}}},
        {long_word + " x", {{std::string(79, 'x'), "x"}}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14",
         {{"1", "2"}, {"3", "4"}, {"5", "6"}, {"7", "8"}, {"9", "10"}, {"11", "12"}, {"13", "14"}}},
    };
    for (const auto& each : cases) {
        std::string problem;
        const std::vector<Delimiters> pairs = added_pairs(each.setting, problem);
        EXPECT_EQ(problem, "") << each.setting;
        // An assertion that ends the test, since the loop below uses one index for both lists.
        ASSERT_EQ(pairs.size(), each.pairs.size()) << each.setting;
        for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
            EXPECT_EQ(pairs[pair].start, each.pairs[pair].start) << each.setting;
            EXPECT_EQ(pairs[pair].end, each.pairs[pair].end) << each.setting;
        }
    }
}

// The number in the message counts words when they are odd, but pairs when there are too many.
TEST(CommentPairsFromSetting, AnOddNumberOrTooManyPairsIsOneLineThatSaysWhy) {
    std::string problem;
    EXPECT_TRUE(added_pairs("/*", problem).empty());
    EXPECT_EQ(problem,
              "quesk: QUESK_COMMENTS must hold delimiters in pairs, each start with its end (() for"
              " an empty one); it holds 1\n");
    // Three words fill one pair and begin another, yet the whole setting is refused.
    added_pairs("/* */ //", problem);
    EXPECT_EQ(problem,
              "quesk: QUESK_COMMENTS must hold delimiters in pairs, each start with its end (() for"
              " an empty one); it holds 3\n");
    // Sixteen words are even, so they pass the first check and fail on the limit: 8 pairs where 7
    // can be added. The fourteen words in the test above are the most that fit.
    EXPECT_TRUE(added_pairs("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", problem).empty());
    EXPECT_EQ(problem,
              "quesk: QUESK_COMMENTS holds 8 pairs of delimiters; at most 7 can be added to the"
              " first\n");
}

}  // namespace
