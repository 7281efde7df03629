/*
 * Drains lists through `next_listed_name` and compares what comes out, step by step, with what is
 * expected. `Source` stands in for a file or pipe and `steps_of` turns the steps into strings, so
 * that one table of `ListCase` rows covers names, refusals and failures alike. Each row is read
 * with three sizes of read, since how the bytes arrive must not change the steps. A last test
 * feeds over a million names from a lambda and checks that the buffer stays the one made at
 * opening.
 */
#include "name_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace {

// What a list gives, a step at a time: each name as it is, "<too long>" and "<failed>" for those
// steps, up to the end.
std::vector<std::string> steps_of(NameList& list) {
    std::vector<std::string> steps;
    std::string_view name;
    for (;;) {
        switch (next_listed_name(list, name)) {
            case ListStep::name:
                // Copied into a string at once, because the view is good only until the next call.
                steps.emplace_back(name);
                break;
            case ListStep::too_long:
                steps.emplace_back("<too long>");
                break;
            case ListStep::failed:
                steps.emplace_back("<failed>");
                break;
            case ListStep::end:
                return steps;
        }
    }
}

// Gives `bytes` at most `piece` bytes a read, then ends, or fails when `fails` says.
struct Source {
    std::string bytes;
    // Must be above 0: a read of 0 bytes would pass for the end of the list.
    std::size_t piece;
    bool fails;
    std::size_t at = 0;

    std::ptrdiff_t operator()(unsigned char* buffer, std::size_t capacity) {
        if (at == bytes.size()) {
            return fails ? -1 : 0;
        }
        // With a piece of 3, a capacity of 4 and one byte left, takes 1; the capacity keeps the
        // copy within the buffer.
        const std::size_t take = std::min({piece, capacity, bytes.size() - at});
        std::memcpy(buffer, bytes.data() + at, take);
        at += take;
        return static_cast<std::ptrdiff_t>(take);
    }
};

struct ListCase {
    std::string_view title;
    std::string bytes;
    std::vector<std::string> steps;
    bool fails = false;
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.title << ": ";
    print_quoted_bytes(c.bytes, *out);
}

// Names of at most 8 bytes, read 4 bytes a block, so that names cross blocks; and read one byte
// at a time, and all at once: the steps are the same.
constexpr std::size_t longest = 8;
constexpr std::size_t block = 4;

class NameListTable : public ::testing::TestWithParam<ListCase> {};

TEST_P(NameListTable, GivesTheNamesInOrderWhateverTheReads) {
    const ListCase& c = GetParam();
    // 1000 is more than any row holds, so there only the capacity and the bytes left limit a read.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        NameList list;
        ASSERT_TRUE(open_name_list(list, Source{c.bytes, piece, c.fails}, longest, block));
        EXPECT_EQ(steps_of(list), c.steps)
            << ::testing::PrintToString(c) << " read " << piece << " bytes at a time";
    }
}

using namespace std::string_literals;

// Rows with a NUL need the `s` suffix, as a plain literal would end at its first NUL.
// "a.c\nb\0c\0" must give "a.c\nb" even at one byte a read, so the separator cannot be settled by
// the first read. "abcdefgh\r\n" has 9 bytes before its line feed yet is a name of 8, while
// "abcdefghi" is too long. After a failure an unfinished "b." is withheld, though a clean end
// gives "b.c" without its line feed.
INSTANTIATE_TEST_SUITE_P(
    Lists, NameListTable,
    ::testing::Values(
        ListCase{"empty", "", {}}, ListCase{"lines", "a.c\nsrc/b.h\n", {"a.c", "src/b.h"}},
        ListCase{"last line without its line feed", "a.c\nb.c", {"a.c", "b.c"}},
        ListCase{"CR LF", "a.c\r\nb.c\r\nc.c\r", {"a.c", "b.c", "c.c"}},
        ListCase{"a carriage return inside a name stays", "a\rb.c\n", {"a\rb.c"}},
        ListCase{"empty lines passed over", "\n\na.c\n\r\n\nb.c\n\n", {"a.c", "b.c"}},
        ListCase{"blanks are part of a name", " a.c \n", {" a.c "}},
        ListCase{"NUL separated", "a.c\0b\nc.c\0\0d.c"s, {"a.c", "b\nc.c", "d.c"}},
        ListCase{"NUL keeps carriage returns", "a.c\r\0b.c\0"s, {"a.c\r", "b.c"}},
        ListCase{"a NUL after a first line", "a.c\nb\0c\0"s, {"a.c\nb", "c"}},
        ListCase{"names across blocks",
                 "abcdefgh\nabcdefg\r\nabcdef\n",
                 {"abcdefgh", "abcdefg", "abcdef"}},
        ListCase{"the longest name, CR LF", "abcdefgh\r\n", {"abcdefgh"}},
        ListCase{"a name too long, then others",
                 "abcdefghi\nok\nabcdefghijklmnopqrstuvwxyz\nz",
                 {"<too long>", "ok", "<too long>", "z"}},
        ListCase{"a name too long at the end", "ok\nabcdefghijklmnopq", {"ok", "<too long>"}},
        ListCase{"a name too long, NUL separated", "abcdefghi\0ok\0"s, {"<too long>", "ok"}},
        ListCase{"an @ is a name", "@o.txt\n", {"@o.txt"}},
        ListCase{"a failure after whole names", "a.c\nb.c\n", {"a.c", "b.c", "<failed>"}, true},
        ListCase{"a failure cuts the last name off", "a.c\nb.", {"a.c", "<failed>"}, true},
        ListCase{"a failure at once", "", {"<failed>"}, true}),
    [](const ::testing::TestParamInfo<ListCase>& info) {
        // GoogleTest takes only letters, digits and underscores here, and no name twice, so titles
        // must still differ once replaced: "CR LF" becomes "CR_LF".
        std::string name;
        for (const char character : info.param.title) {
            name += std::isalnum(static_cast<unsigned char>(character)) ? character : '_';
        }
        return name;
    });

TEST(NameList, AMillionNamesInTheSameBuffer) {
    // "a.c", "bb.c" and "ccc.c" over and over; the buffer is made once, however long the list.
    static constexpr std::string_view names = "a.c\nbb.c\nccc.c\n";
    // 333334 rounds of 3 names, 1000002 in all, in 15 bytes a round.
    constexpr std::size_t rounds = 1000000 / 3 + 1;
    std::size_t at = 0;
    NameList list;
    ASSERT_TRUE(open_name_list(list, [&at](unsigned char* buffer, std::size_t capacity) {
        // Comes to 0 once every round is given, which tells the reader that the list has ended.
        const std::size_t take = std::min(capacity, rounds * names.size() - at);
        for (std::size_t place = 0; place < take; ++place) {
            // A read may stop inside a name: after 65536 bytes the next begins at index 1 of
            // `names`, since 65536 % 15 is 1.
            buffer[place] = static_cast<unsigned char>(names[(at + place) % names.size()]);
        }
        at += take;
        return static_cast<std::ptrdiff_t>(take);
    }));
    const unsigned char* const buffer = list.buffer.get();
    const std::size_t capacity = list.capacity;
    std::size_t given = 0;
    std::size_t name_bytes = 0;
    std::string_view name;
    // Any other step ends the loop too, so a failure or a refused name shows as too low a count
    // below.
    while (next_listed_name(list, name) == ListStep::name) {
        ++given;
        name_bytes += name.size();
    }
    EXPECT_EQ(given, rounds * 3);
    // 3 + 4 + 5 bytes a round, line feeds left out.
    EXPECT_EQ(name_bytes, rounds * 12);
    EXPECT_EQ(list.buffer.get(), buffer);
    // Checked besides the address, which a new buffer could happen to share.
    EXPECT_EQ(list.capacity, capacity);
}

}  // namespace
