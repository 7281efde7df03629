#include "count_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>

#include "count_ahead_testing.h"
#include "line_counter.h"
#include "name_expansion.h"
#include "platform_testing.h"
#include "records.h"
#include "test_support.h"

namespace {

const Delimiters c_style{"/*", "*/"};

// The limit on open files under which exactly `free` more can be opened: the descriptors in use
// need not have the lowest numbers, and a file opened takes the lowest number free.
rlim_t limit_leaving_free(std::size_t free) {
    int number = 0;
    for (std::size_t found = 0;; ++number) {
        if (::fcntl(number, F_GETFD) < 0 && errno == EBADF && ++found == free) {
            return static_cast<rlim_t>(number) + 1;
        }
    }
}

// A file in the scratch directory, and the counts that counting it alone gives.
struct Fixture {
    std::string name;
    std::string path;
    CountedFile counted;
    bool no_match = false;
    // When not empty, the file is queued to be looked up by the thread that counts it, as this
    // pattern named it; a name that proves no ordinary file is then this pattern matching nothing.
    std::string pattern = {};
};

class CountAheadOrder : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const std::string& path : written_) {
            std::remove(path.c_str());
        }
    }

    Fixture file(const std::string& name, const std::string& bytes) {
        const std::string path = ::testing::TempDir() + "quesk_count_ahead_" + name;
        write_scratch_file(path, bytes);
        written_.push_back(path);
        return {name, path, count_file(path, c_style, *block_)};
    }

    static Fixture missing(const std::string& name) {
        return {name, ::testing::TempDir() + "quesk_count_ahead_missing/" + name, {}};
    }

    static Fixture no_match(const std::string& name) { return {name, "", {}, true}; }

    // The match that names the fixture's file: not known to exist when it is to be looked up.
    static Match match_of(const Fixture& fixture) {
        return {fixture.name, fixture.path, fixture.path, fixture.pattern.empty()};
    }

    static Fixture to_look_up(Fixture fixture, bool names_a_file) {
        fixture.pattern = "pattern/" + fixture.name;
        fixture.no_match = !names_a_file;
        return fixture;
    }

    // Small files, each with counts of its own, among files that cannot be opened and names that
    // matched nothing. Their names begin with `prefix`, one for each test: ctest runs the tests
    // at the same time, in one scratch directory.
    std::vector<Fixture> small_files_among_failures(int count, const std::string& prefix) {
        std::vector<Fixture> fixtures;
        for (int index = 0; index < count; ++index) {
            const std::string name = prefix + std::to_string(index) + ".c";
            if (index % 37 == 5) {
                fixtures.push_back(missing(name));
            } else if (index % 53 == 7) {
                fixtures.push_back(no_match(name));
            } else {
                std::string text;
                for (int line = 0; line < index % 11; ++line) {
                    text += line % 3 == 0 ? "/* a\n" : line % 3 == 1 ? "x; */\n" : "\n";
                }
                fixtures.push_back(file(name, text));
            }
        }
        return fixtures;
    }

    // Queues every fixture, taking the results as a report would, and checks that they come back
    // in order with the counts of each file counted alone; with `widened`, as many entries in
    // flight as after a file kept the giving thread waiting.
    static void expect_in_order(const std::vector<Fixture>& fixtures, unsigned threads,
                                bool widened = false) {
        CountAhead ahead;
        start_counting_ahead(ahead, threads, c_style);
        if (widened) {
            widen_in_flight_for_testing(ahead);
        }
        std::size_t reported = 0;
        const auto take = [&](bool wait) {
            const std::size_t ready = oldest_ready(ahead, wait);
            for (std::size_t place = 0; place < ready; ++place) {
                const QueuedEntry& entry = ready_entry(ahead, place);
                const Fixture& wanted = fixtures[reported++];
                EXPECT_EQ(entry.name, wanted.no_match && !wanted.pattern.empty() ? wanted.pattern
                                                                                 : wanted.name);
                EXPECT_EQ(entry.is_file, !wanted.no_match) << wanted.name;
                EXPECT_EQ(entry.counted, wanted.counted)
                    << wanted.name << ", " << threads << " threads";
            }
            drop_oldest(ahead, ready);
        };
        for (const Fixture& fixture : fixtures) {
            while (!has_room(ahead)) {
                take(true);
            }
            if (fixture.no_match && fixture.pattern.empty()) {
                queue_no_match(ahead, fixture.name);
            } else {
                queue_file(ahead, match_of(fixture), fixture.pattern);
            }
            take(false);
        }
        while (reported < fixtures.size()) {
            take(true);
        }
        EXPECT_EQ(oldest_ready(ahead, true), 0u);
        stop_counting_ahead(ahead);
    }

  private:
    std::vector<std::string> written_;
    std::unique_ptr<ReadBlock> block_ = std::make_unique<ReadBlock>();
};

// Many more files than the entries in flight, each with counts of its own, between files that
// cannot be opened and names that matched nothing.
TEST_F(CountAheadOrder, ManySmallFilesAmongFailures) {
    const std::vector<Fixture> fixtures = small_files_among_failures(600, "small_");
    for (const unsigned threads : {2u, 3u, 8u}) {
        expect_in_order(fixtures, threads);
    }
}

// More entries than the room kept for them, so that each place is taken again and again: with
// as many in flight as at the start, and as many as once a file has kept the giving thread
// waiting, when the giving thread may queue nearly all that room ahead of the oldest.
TEST_F(CountAheadOrder, MoreEntriesThanTheirRoomNarrowAndWidened) {
    const std::vector<Fixture> fixtures = small_files_among_failures(2600, "room_");
    for (const unsigned threads : {2u, 8u}) {
        for (const bool widened : {false, true}) {
            SCOPED_TRACE(widened ? "widened" : "narrow");
            expect_in_order(fixtures, threads, widened);
        }
    }
}

// Names that the counting threads look up before they open them, among files already found: a
// file is counted, a name that is missing or names a directory matched nothing, each in its place.
TEST_F(CountAheadOrder, NamesLookedUpByTheCountingThreads) {
    std::vector<Fixture> fixtures;
    for (int index = 0; index < 300; ++index) {
        const std::string name = "looked_up_" + std::to_string(index) + ".c";
        if (index % 7 == 3) {
            fixtures.push_back(to_look_up(missing(name), false));
        } else if (index % 11 == 4) {
            fixtures.push_back(to_look_up({name, ::testing::TempDir(), {}}, false));
        } else {
            const Fixture found = file(name, std::string(index % 5, '\n') + "x; /* y */\n");
            fixtures.push_back(index % 2 == 0 ? to_look_up(found, true) : found);
        }
    }
    for (const unsigned threads : {2u, 8u}) {
        expect_in_order(fixtures, threads);
    }
}

// A file large enough to be counted in stretches, among small ones before and after it: every
// row waits for the large file's, and its count is the count of the file read whole.
TEST_F(CountAheadOrder, LargeFileInStretchesAmongSmallOnes) {
    std::string large;
    const std::string unit = "int a; /* b\r\n\r\n c */ d;\n" + std::string(400, '*') + "/\n";
    while (large.size() < stretched_file_size + 3 * stretch_length / 2) {
        large += unit;
    }
    std::vector<Fixture> fixtures = {file("before.c", "x;\n/* y */\n")};
    fixtures.push_back(file("large.c", large));
    for (int index = 0; index < 100; ++index) {
        fixtures.push_back(file("after_" + std::to_string(index) + ".c", "/*\n*/ x;\n"));
    }
    fixtures.push_back(file("large_again.c", "/*\n" + large));
    for (const unsigned threads : {2u, 4u, 16u}) {
        expect_in_order(fixtures, threads);
    }
}

// More large files in flight than there are threads: those past one for each thread are counted
// whole by the thread that opened them, with the same counts.
TEST_F(CountAheadOrder, MoreLargeFilesThanThreads) {
    std::string large;
    const std::string unit = "/* a\n b */ c;\n\n" + std::string(300, 'x') + "\r\n";
    while (large.size() < stretched_file_size + stretch_length / 2) {
        large += unit;
    }
    const Fixture large_file = file("many_large.c", large);
    const Fixture opened_comment = file("many_large_open.c", "/*\n" + large);
    std::vector<Fixture> fixtures;
    for (int index = 0; index < 12; ++index) {
        fixtures.push_back(index % 3 == 1 ? opened_comment : large_file);
        if (index % 4 == 0) {
            fixtures.push_back(file("between_" + std::to_string(index) + ".c", "x;\n"));
        }
    }
    expect_in_order(fixtures, 2);
}

// When the system starts no thread at all, the calling thread counts everything, in order.
TEST_F(CountAheadOrder, NoWorkerCanStart) {
    std::string large;
    while (large.size() < stretched_file_size + stretch_length) {
        large += "x; /* y */\n";
    }
    std::vector<Fixture> fixtures = {file("unstarted_large.c", large)};
    for (int index = 0; index < 40; ++index) {
        fixtures.push_back(file("unstarted_" + std::to_string(index) + ".c", "/*\n*/\n"));
    }
    fixtures.push_back(missing("unstarted_missing.c"));
    refuse_worker_starts_for_testing(true);
    expect_in_order(fixtures, 8);
    refuse_worker_starts_for_testing(false);
}

// Every read fails from 64 KiB on: a file that reaches there, whether counted whole or in
// stretches, has no counts and is a failure of its own, in its place; the files before and after it
// are counted. A Ctrl-Z before that point ends the text, so nothing past it is read or fails.
TEST_F(CountAheadOrder, FilesWhoseReadsFailPartWay) {
    constexpr std::uint64_t failing_from = 64 << 10;
    std::string large;
    while (large.size() < stretched_file_size + stretch_length) {
        large += "x; /* y */\n\n";
    }
    const std::string ended_early = "a;\n\x1A" + large;
    std::vector<Fixture> fixtures = {file("read_before.c", "x;\n")};
    fixtures.push_back(file("read_large.c", large));
    fixtures.back().counted = {CountStatus::cannot_read, {}};
    fixtures.push_back(file("read_medium.c", large.substr(0, 2 * failing_from)));
    fixtures.back().counted = {CountStatus::cannot_read, {}};
    fixtures.push_back(file("read_ended_early.c", ended_early));
    for (int index = 0; index < 30; ++index) {
        fixtures.push_back(file("read_after_" + std::to_string(index) + ".c", "/*\n*/ x;\n"));
    }
    fail_reads_from_for_testing(failing_from);
    for (const unsigned threads : {2u, 8u}) {
        expect_in_order(fixtures, threads);
    }
    fail_reads_from_for_testing(no_failing_reads);
}

// With only a few descriptors free, threads that find none free wait for one instead of taking
// the file for one that cannot be opened: every file is counted, a large one in stretches
// among them, and a file that is missing still cannot be opened.
TEST_F(CountAheadOrder, FewDescriptorsFree) {
    std::string large;
    while (large.size() < stretched_file_size + 2 * stretch_length) {
        large += "x; /* y */\n";
    }
    std::vector<Fixture> fixtures;
    for (int index = 0; index < 200; ++index) {
        const std::string name = "descriptors_" + std::to_string(index) + ".c";
        if (index == 50) {
            fixtures.push_back(file(name, large));
        } else if (index % 41 == 3) {
            fixtures.push_back(missing(name));
        } else {
            fixtures.push_back(file(name, std::string(index % 4, '\n') + "/* a */ b;\n"));
        }
    }
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    for (const std::size_t free : {1u, 2u, 3u}) {
        struct rlimit lowered = before;
        lowered.rlim_cur = limit_leaving_free(free);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        expect_in_order(fixtures, 8);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    }
}

// Runs of names that matched nothing, each longer than the entries in flight, between files:
// they are ready without a counting thread passing over them, and the entries that take their
// places come back in order with their own counts.
TEST_F(CountAheadOrder, RunsOfNamesMatchingNothingLongerThanTheEntriesInFlight) {
    std::vector<Fixture> fixtures;
    for (int round = 0; round < 4; ++round) {
        const std::string prefix = "between_runs_" + std::to_string(round) + "_";
        fixtures.push_back(file(prefix + "first.c", "x;\n"));
        for (int index = 0; index < 40; ++index) {
            fixtures.push_back(no_match(prefix + "nothing_" + std::to_string(index) + ".c"));
        }
        for (int index = 0; index < 60; ++index) {
            fixtures.push_back(
                file(prefix + std::to_string(index) + ".c", std::string(index % 3, '\n') + "/**/"));
        }
    }
    expect_in_order(fixtures, 2);
}

// Files found by a walk are opened in the directory they were found in, which takes a
// descriptor of its own for a moment: with two descriptors left, several threads trying at once
// may each find none, and the file that one of them gives up on would open alone. Every file is
// counted.
TEST_F(CountAheadOrder, WalkedFilesWithFewDescriptorsFree) {
    const std::string directory = ::testing::TempDir() + "quesk_count_ahead_walked";
    std::filesystem::remove_all(directory);
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    constexpr int file_count = 200;
    for (int index = 0; index < file_count; ++index) {
        const std::string path = directory + "/" + std::to_string(index) + ".c";
        write_scratch_file(path, "x;\n/* y */\n");
    }
    const std::string pattern = directory + "/**/*.c";
    const FileCounts expected{1, 1, 0, 0, 2};

    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    struct rlimit lowered = before;
    // One for the directory the walk starts in, and two for opening a file found in it.
    lowered.rlim_cur = limit_leaving_free(3);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::size_t reported = 0;
    std::size_t counted = 0;
    {
        CountAhead ahead;
        start_counting_ahead(ahead, 8, c_style);
        const auto take = [&](bool wait) {
            const std::size_t ready = oldest_ready(ahead, wait);
            for (std::size_t place = 0; place < ready; ++place) {
                const QueuedEntry& entry = ready_entry(ahead, place);
                ++reported;
                EXPECT_EQ(entry.counted.status, CountStatus::counted) << entry.path;
                counted +=
                    entry.counted.status == CountStatus::counted && entry.counted.counts == expected
                        ? 1
                        : 0;
            }
            drop_oldest(ahead, ready);
        };
        while (const std::optional<Match> match = next_match(pattern)) {
            EXPECT_FALSE(match->cannot_be_searched);
            while (!has_room(ahead)) {
                take(true);
            }
            queue_file(ahead, *match, pattern);
            take(false);
        }
        while (reported < file_count && oldest_ready(ahead, true) > 0) {
            take(false);
        }
        stop_counting_ahead(ahead);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(reported, std::size_t{file_count});
    EXPECT_EQ(counted, std::size_t{file_count});
    std::filesystem::remove_all(directory);
}

// Stopping with files queued, some being counted and a large one cut into stretches: it returns,
// with every worker ended, whatever stood where.
TEST_F(CountAheadOrder, StopsWithWorkInFlight) {
    std::string large(stretched_file_size + 5 * stretch_length, 'x');
    for (std::size_t at = 100; at < large.size(); at += 1000) {
        large[at] = '\n';
    }
    const Fixture large_file = file("stopped_large.c", large);
    const Fixture small_file = file("stopped_small.c", "x;\n");
    for (const unsigned threads : {2u, 8u}) {
        CountAhead ahead;
        start_counting_ahead(ahead, threads, c_style);
        queue_file(ahead, match_of(small_file), {});
        queue_file(ahead, match_of(large_file), {});
        while (has_room(ahead)) {
            queue_file(ahead, match_of(small_file), {});
        }
        ASSERT_GE(oldest_ready(ahead, true), 1u);
        EXPECT_EQ(ready_entry(ahead, 0).counted, small_file.counted);
        stop_counting_ahead(ahead);
        EXPECT_EQ(workers_running_for_testing(ahead), 0u);
    }
    // Left to the destructor.
    CountAhead ahead;
    start_counting_ahead(ahead, 4, c_style);
    while (has_room(ahead)) {
        queue_file(ahead, match_of(large_file), {});
    }
    oldest_ready(ahead, false);
}

}  // namespace
