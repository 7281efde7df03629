#include "read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

int bytes_order(std::string_view left, std::string_view right) {
    return left.compare(right);
}

int sign(int order) {
    return (order > 0) - (order < 0);
}

struct OrderCase {
    std::string_view left;
    std::string_view right;
    int order;
};

TEST(ReadAheadOrder, GoesNameByNameAndEachDirectoryBeforeThoseBelowIt) {
    const OrderCase cases[] = {
        {"a", "b", -1},
        {"a", "a", 0},
        {"a", "a/b", -1},
        {"a/b", "a", 1},
        // Everything below a comes before b.
        {"a/z/z", "b", -1},
        {"a/b/c", "a/b/d", -1},
        // By whole names: a and all below it come before a-b, though '-' sorts before '/'.
        {"a-b", "a/b", 1},
        {"ab", "a/c", 1},
        {"", "a", -1},
    };
    for (const OrderCase& test : cases) {
        EXPECT_EQ(sign(walk_order(test.left, test.right, '/', bytes_order)), test.order)
            << test.left << " against " << test.right;
        EXPECT_EQ(sign(walk_order(test.right, test.left, '/', bytes_order)), -test.order)
            << test.right << " against " << test.left;
    }
}

// Names in either case alike, as a system's own order of names may have it.
int order_without_case(std::wstring_view left, std::wstring_view right) {
    std::wstring left_folded(left);
    std::wstring right_folded(right);
    for (wchar_t& unit : left_folded) {
        unit = unit >= L'A' && unit <= L'Z' ? unit - L'A' + L'a' : unit;
    }
    for (wchar_t& unit : right_folded) {
        unit = unit >= L'A' && unit <= L'Z' ? unit - L'A' + L'a' : unit;
    }
    return left_folded.compare(right_folded);
}

TEST(ReadAheadOrder, ReadsNamesByTheOrderAndSeparatorGiven) {
    using namespace std::literals;
    EXPECT_LT(walk_order(L"a\\Z"sv, L"B"sv, L'\\', order_without_case), 0);
    EXPECT_EQ(walk_order(L"A\\b"sv, L"a\\B"sv, L'\\', order_without_case), 0);
    // '/' is no separator here, only a part of a name.
    EXPECT_GT(walk_order(L"a/b"sv, L"a\\b"sv, L'\\', order_without_case), 0);
    EXPECT_TRUE(is_below(L"A\\b"sv, L"a"sv, L'\\', order_without_case));
    EXPECT_FALSE(is_below(L"a/b"sv, L"a"sv, L'\\', order_without_case));
}

struct BelowCase {
    std::string_view way;
    std::string_view directory;
    bool below;
};

TEST(ReadAheadOrder, TellsWhatLiesBelowADirectory) {
    const BelowCase cases[] = {
        {"a/b", "a", true},
        {"a/b/c", "a", true},
        {"a/b/c", "a/b", true},
        {"a", "a", false},
        {"a", "a/b", false},
        {"ab/c", "a", false},
        {"b/a", "a", false},
        // Everything is below the start, but the start itself.
        {"a", "", true},
        {"", "", false},
    };
    for (const BelowCase& test : cases) {
        EXPECT_EQ(is_below(test.way, test.directory, '/', bytes_order), test.below)
            << test.way << " below " << test.directory;
    }
}

// A platform layer of ways only: each record's way, and the way sought.
std::string ways[read_ahead_count];
std::string sought;

int way_order(std::size_t left, std::size_t right) {
    return walk_order(std::string_view(ways[left]), std::string_view(ways[right]), '/',
                      bytes_order);
}

const ReadAheadCalls calls_of_ways{
    .walk_order = way_order,
    .is_sought = [](std::size_t place) { return ways[place] == sought; },
    .sought_order =
        [](std::size_t place) {
            return walk_order(std::string_view(sought), std::string_view(ways[place]), '/',
                              bytes_order);
        },
    .take_sought = [](std::size_t place) { ways[place] = sought; },
    .read = [](std::size_t) {},
    .sort_below = [](std::size_t) {},
    .bytes_of = [](std::size_t) { return std::size_t{0}; },
    .seek_below = [](std::size_t, std::uint32_t) { return false; },
    .clear = [](std::size_t) {},
};

bool ask(ReadAheadQueue& queue, std::string_view way) {
    sought.assign(way);
    return queue_read_ahead(queue, false);
}

// The ways of the records in `state`, in the order of their places.
std::vector<std::string> ways_in(const ReadAheadQueue& queue, ReadAheadState state) {
    std::vector<std::string> found;
    for (const ReadAheadRecord& record : queue.records) {
        if (record.state == state) {
            found.push_back(ways[place_of(queue, record)]);
        }
    }
    return found;
}

TEST(ReadAheadQueue, AsksForADirectoryOnce) {
    ReadAheadQueue queue(calls_of_ways, read_ahead_count);
    EXPECT_TRUE(ask(queue, "a"));
    EXPECT_TRUE(ask(queue, "a"));
    EXPECT_EQ(queue.in_use, 1u);
    EXPECT_EQ(ways_in(queue, ReadAheadState::queued), std::vector<std::string>{"a"});
}

TEST(ReadAheadQueue, WhenFullWhatTheWalkComesToSoonerTakesThePlaceOfTheLastNotBegunOrNotTaken) {
    ReadAheadQueue queue(calls_of_ways, 3);
    EXPECT_TRUE(ask(queue, "b"));
    EXPECT_TRUE(ask(queue, "d"));
    EXPECT_TRUE(ask(queue, "c"));
    // After the last one asked for: no room.
    EXPECT_FALSE(ask(queue, "e"));
    EXPECT_FALSE(ask(queue, "d/a"));
    // Before it: d gives way.
    EXPECT_TRUE(ask(queue, "a/z"));
    EXPECT_EQ(queue.in_use, 3u);
    EXPECT_EQ(ways_in(queue, ReadAheadState::queued), (std::vector<std::string>{"b", "a/z", "c"}));
    // A read under way keeps its place; one not begun, or read and not yet taken, gives way.
    queue.records[0].state = ReadAheadState::reading;
    queue.records[1].state = ReadAheadState::done;
    EXPECT_FALSE(ask(queue, "c/a"));
    EXPECT_TRUE(ask(queue, "a"));
    EXPECT_EQ(ways_in(queue, ReadAheadState::queued), std::vector<std::string>{"a"});
    EXPECT_TRUE(ask(queue, "a/b"));
    EXPECT_EQ(ways_in(queue, ReadAheadState::queued), (std::vector<std::string>{"a/b", "a"}));
    EXPECT_TRUE(ways_in(queue, ReadAheadState::done).empty());
    // b, under way, comes last, but the last that may give way is a/b.
    EXPECT_FALSE(ask(queue, "a/c"));
    // Read and taken by the walk: it keeps its place.
    queue.records[1].state = ReadAheadState::done;
    queue.records[1].taken = true;
    queue.records[2].state = ReadAheadState::reading;
    EXPECT_FALSE(ask(queue, "a/a"));
    EXPECT_EQ(queue.in_use, 3u);
}

TEST(ReadAheadQueue, TakesAllItsRecordsOnceReadsWait) {
    ReadAheadQueue queue(calls_of_ways, 16);
    std::size_t asked = 0;
    while (asked < read_ahead_count && ask(queue, "d" + std::to_string(100 + asked))) {
        ++asked;
    }
    EXPECT_EQ(asked, 16u);
    queue.reads_wait = true;
    while (asked < read_ahead_count && ask(queue, "d" + std::to_string(100 + asked))) {
        ++asked;
    }
    EXPECT_EQ(asked, read_ahead_count);
    EXPECT_EQ(queue.in_use, read_ahead_count);
    EXPECT_FALSE(ask(queue, "e"));
    EXPECT_TRUE(ask(queue, "c"));
}

TEST(ReadAheadQueue, AsksForNoMoreWhileTheListingsHeldTakeTooMuch) {
    ReadAheadQueue queue(calls_of_ways, read_ahead_count);
    queue.bytes_held = read_ahead_bytes;
    EXPECT_TRUE(ask(queue, "b"));
    queue.bytes_held = read_ahead_bytes + 1;
    EXPECT_FALSE(ask(queue, "a"));
    EXPECT_EQ(ways_in(queue, ReadAheadState::queued), std::vector<std::string>{"b"});
}

TEST(ReadAheadQueue, ReadersTakeFirstWhatTheWalkComesToFirst) {
    ReadAheadQueue queue(calls_of_ways, read_ahead_count);
    for (const char* way : {"b/c", "c", "a/b", "b", "a"}) {
        ASSERT_TRUE(ask(queue, way));
    }
    std::vector<std::string> read;
    while (ReadAheadRecord* next = next_to_read(queue)) {
        read.push_back(ways[place_of(queue, *next)]);
        next->state = ReadAheadState::reading;
    }
    EXPECT_EQ(read, (std::vector<std::string>{"a", "a/b", "b", "b/c", "c"}));
}

TEST(ReadAheadQueue, WakesTheReadersForEveryFourthDirectoryAsked) {
    ReadAheadQueue queue(calls_of_ways, read_ahead_count);
    std::vector<bool> wakes;
    for (const char* way : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) {
        ASSERT_TRUE(ask(queue, way));
        wakes.push_back(readers_to_wake(queue));
    }
    EXPECT_EQ(wakes,
              (std::vector<bool>{false, false, false, true, false, false, false, true, false}));
}

TEST(ReadAheadQueue, TheWalkTakesBackWhatIsNotBegunAndWaitsOnlyOnceReadsWait) {
    ReadAheadQueue queue(calls_of_ways, read_ahead_count);
    ASSERT_TRUE(ask(queue, "a"));
    ASSERT_TRUE(ask(queue, "b"));
    ASSERT_TRUE(ask(queue, "c"));
    std::unique_lock<std::mutex> held(queue.lock);
    // Not begun: taken back, and the walk reads it itself.
    sought = "a";
    EXPECT_EQ(wait_for_sought(queue, held), nullptr);
    EXPECT_EQ(ways_in(queue, ReadAheadState::queued), (std::vector<std::string>{"b", "c"}));
    // Under way, with the directories in memory: dropped, for the reader to free.
    queue.records[1].state = ReadAheadState::reading;
    sought = "b";
    EXPECT_EQ(wait_for_sought(queue, held), nullptr);
    EXPECT_TRUE(queue.records[1].dropped);
    EXPECT_EQ(next_to_read(queue), &queue.records[2]);
    // Read: the walk takes it, and it gives way to nothing asked for before it is let go of.
    queue.records[2].state = ReadAheadState::done;
    queue.records[2].readable = true;
    sought = "c";
    EXPECT_EQ(wait_for_sought(queue, held), &queue.records[2]);
    EXPECT_TRUE(queue.records[2].taken);
    let_go_of_read(queue, queue.records[2], true, held);
    EXPECT_EQ(queue.records[2].state, ReadAheadState::free);
    EXPECT_EQ(queue.in_use, 1u);
}

// A platform layer of ways whose reads are counted, for readers that run.
std::atomic<int> reads_made{0};

const ReadAheadCalls calls_counting_reads = [] {
    ReadAheadCalls calls = calls_of_ways;
    calls.read = [](std::size_t) { reads_made.fetch_add(1); };
    return calls;
}();

// A sleeping reader is woken only for every fourth directory asked for; one that waits awake
// takes each at once, and still ends when the readers are stopped, however long it would wait.
TEST(ReadAheadReaders, AReaderAwakeReadsADirectoryAtOnceAndEndsWhenStopped) {
    reads_made = 0;
    ReadAheadQueue queue(calls_counting_reads, read_ahead_count);
    ASSERT_EQ(start_readers(queue, 1, std::chrono::hours(1)), 1u);
    {
        const std::unique_lock<std::mutex> held = lock_queue(queue);
        ASSERT_TRUE(ask(queue, "a"));
    }
    // Once this read is done, the reader has begun to wait for more before the lock is let go.
    wait_until_read(queue);
    EXPECT_EQ(reads_made.load(), 1);
    {
        const std::unique_lock<std::mutex> held = lock_queue(queue);
        ASSERT_TRUE(ask(queue, "b"));
        EXPECT_FALSE(readers_to_wake(queue));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reads_made.load() == 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(reads_made.load(), 2);
    stop_readers(queue);
    EXPECT_EQ(queue.reader_count, 0u);
}

}  // namespace
