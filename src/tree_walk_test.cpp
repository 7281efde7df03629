#include "tree_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "name_expansion.h"
#include "platform_testing.h"
#include "settings.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct TreeSplitCase {
    std::string pattern;
    // Empty when the pattern is searched as it stands.
    std::optional<std::string> start_directory;
    std::string shown_directory;
    std::vector<std::string> parts;
    char separator;
};

void PrintTo(const TreeSplitCase& c, std::ostream* out) {
    print_quoted_bytes(c.pattern, *out);
}

TreeSplitCase no_walk(std::string pattern) {
    return {std::move(pattern), std::nullopt, "", {}, 0};
}

class TreeSplitTable : public ::testing::TestWithParam<TreeSplitCase> {};

TEST_P(TreeSplitTable, CutsAtTheFirstDirectoryPartWithAWildcard) {
    const TreeSplitCase& c = GetParam();
    PatternParts parts;
    // With drives, as on Windows, for the cases of a drive.
    const SearchPattern search = split_pattern(c.pattern, parts, true);
    TreePattern tree;
    const bool walks = split_tree_pattern(search, tree);
    ASSERT_EQ(walks, c.start_directory.has_value());
    if (!walks) {
        return;
    }
    EXPECT_EQ(tree.start_directory, *c.start_directory);
    EXPECT_EQ(tree.shown_directory, c.shown_directory);
    EXPECT_EQ(std::vector<std::string>(tree.parts.begin(), tree.parts.end()), c.parts);
    EXPECT_EQ(tree.separator, c.separator);
}

using Parts = std::vector<std::string>;

// pattern -> start directory (none: no walk), shown directory, parts, separator
INSTANTIATE_TEST_SUITE_P(
    Patterns, TreeSplitTable,
    ::testing::Values(
        // No wildcard in a directory part: searched as it stands, whatever the last part holds.
        no_walk("main.c"), no_walk("*.c"), no_walk("src/*.c"), no_walk("a/b\\c/d*.c"),
        no_walk("src/**"), no_walk("src/"), no_walk(""),
        // The drive is no directory part, even when its letter is a wildcard.
        no_walk("?:x/y.c"), no_walk("*:x.c"),
        // Nor is the '?' of a path in the \\?\ form, which Windows takes as it stands.
        no_walk("\\\\?\\C:\\src\\*.c"), no_walk("\\\\?\\UNC\\server\\share\\*.c"),
        // The walk starts where the first directory part with a wildcard begins.
        TreeSplitCase{"*/main.c", "", "", Parts{"*"}, '/'},
        TreeSplitCase{"src/*/main.c", "src/", "src/", Parts{"*"}, '/'},
        TreeSplitCase{"src/**/*.c", "src/", "src/", Parts{"**"}, '/'},
        TreeSplitCase{"src\\**\\*.c", "src\\", "src\\", Parts{"**"}, '\\'},
        TreeSplitCase{"**/*.py", "", "", Parts{"**"}, '/'},
        TreeSplitCase{"/usr/include/**/*.h", "/usr/include/", "/usr/include/", Parts{"**"}, '/'},
        TreeSplitCase{"/*/x", "/", "/", Parts{"*"}, '/'},
        // Every part after the first with a wildcard is kept, plain or not.
        TreeSplitCase{"a/b/c?/d/**/e/x.c", "a/b/", "a/b/", Parts{"c?", "d", "**", "e"}, '/'},
        TreeSplitCase{"a/**/b/**/*.c", "a/", "a/", Parts{"**", "b", "**"}, '/'},
        TreeSplitCase{"x**y/z", "", "", Parts{"x**y"}, '/'},
        // An empty part is a part like any other.
        TreeSplitCase{"a//*/x", "a//", "a//", Parts{"*"}, '/'},
        TreeSplitCase{"*//x", "", "", Parts{"*", ""}, '/'},
        // The separator typed last joins what is walked; the start keeps what was typed.
        TreeSplitCase{"a\\b/*\\c/x.c", "a\\b/", "a\\b/", Parts{"*", "c"}, '/'},
        TreeSplitCase{"src/*\\x.c", "src/", "src/", Parts{"*"}, '\\'},
        // A pattern whose last part is empty still walks, and finds nothing.
        TreeSplitCase{"src/*/", "src/", "src/", Parts{"*"}, '/'},
        // Leading blanks: as typed in the start, left out of what is shown; in front of a first
        // part with a wildcard they belong to that part.
        TreeSplitCase{"  src/*/x.c", "  src/", "src/", Parts{"*"}, '/'},
        TreeSplitCase{"  */x.c", "", "", Parts{"  *"}, '/'},
        // A drive starts the walk and is not shown with the directories.
        TreeSplitCase{"c:*\\x.c", "c:", "", Parts{"*"}, '\\'},
        TreeSplitCase{"c:\\src\\**\\*.c", "c:\\src\\", "\\src\\", Parts{"**"}, '\\'},
        TreeSplitCase{"  d:src/?/x", "  d:src/", "src/", Parts{"?"}, '/'},
        TreeSplitCase{"\\\\?\\C:\\src\\**\\*.c", "\\\\?\\C:\\src\\", "\\\\?\\C:\\src\\",
                      Parts{"**"}, '\\'}));

TEST(IsAnyDepth, OnlyTwoStarsAlone) {
    EXPECT_TRUE(is_any_depth("**"));
    for (const char* part : {"*", "***", " **", "** ", "a**", "**b", "*?"}) {
        EXPECT_FALSE(is_any_depth(part)) << part;
    }
}

// A scratch tree:
//   top.c  lib1/one.h  lib2/two.h
//   src/a.c  src/b.h  src/b/x.c  src/b/b/y.c  src/net/tcp.c  src/net/b/deep.c
//   src/.git/hidden.c  src/with blank/w.c
//   src/up -> the scratch directory itself, src/to_net -> src/net, src/gone -> nowhere
class Walk : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test of each suite a scratch directory of its own: ctest runs them at once.
        std::string test = std::string(info->test_suite_name()) + "." + info->name();
        std::replace(test.begin(), test.end(), '/', '_');
        // The same test may run in two processes at once (on its own and among the tests of
        // threads): each has a directory of its own.
        root_ =
            ::testing::TempDir() + "quesk_walk_" + test + "_" + std::to_string(::getpid()) + "/";
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        for (const char* name :
             {"lib1", "lib2", "src/b/b", "src/net/b", "src/.git", "src/with blank"}) {
            fs::create_directories(root_ + name);
        }
        for (const char* name :
             {"top.c", "lib1/one.h", "lib2/two.h", "src/a.c", "src/b.h", "src/b/x.c", "src/b/b/y.c",
              "src/net/tcp.c", "src/net/b/deep.c", "src/.git/hidden.c", "src/with blank/w.c"}) {
            std::ofstream(root_ + name) << name << '\n';
        }
        fs::create_directory_symlink(root_, root_ + "src/up");
        fs::create_directory_symlink(root_ + "src/net", root_ + "src/to_net");
        fs::create_directory_symlink(root_ + "nowhere", root_ + "src/gone");
    }

    void TearDown() override {
        std::error_code ignored;
        fs::permissions(root_ + "src/net", fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    // Starts the walk of `pattern`, relative to the scratch directory; false when the pattern
    // names no walk.
    bool start_walk(const std::string& pattern) {
        const std::string whole = root_ + pattern;
        PatternParts parts;
        const SearchPattern search = split_pattern(whole, parts);
        TreePattern tree;
        if (!split_tree_pattern(search, tree)) {
            return false;
        }
        start_tree_walk(walk_, tree, search);
        return true;
    }

    // What the walk for `pattern` (below the scratch directory) gives: each file as the shown
    // directories, relative to the scratch directory, and the name found. Each file's path is
    // checked against the file the name stands for.
    std::vector<std::string> walk(const std::string& pattern) {
        EXPECT_TRUE(start_walk(pattern)) << pattern;
        std::vector<std::string> found;
        while (const std::optional<FoundMatch> match = next_tree_match(walk_)) {
            std::string shown(match->shown_directory);
            EXPECT_EQ(shown.substr(0, root_.size()), root_);
            shown = shown.substr(root_.size()).append(match->file.name);
            std::error_code error;
            EXPECT_TRUE(fs::equivalent(std::string(match->file.path), root_ + shown, error))
                << match->file.path << " is not " << shown;
            found.push_back(shown);
            if (found.size() > 1000) {
                ADD_FAILURE() << "no end to the walk for " << pattern;
                break;
            }
        }
        return found;
    }

    std::string root_;
    TreeWalk walk_;
};

using Files = std::vector<std::string>;

TEST_F(Walk, OwnFilesFirstThenSubdirectoriesInOrder) {
    EXPECT_EQ(walk("**/*.c"), (Files{"top.c", "src/a.c", "src/b/x.c", "src/b/b/y.c",
                                     "src/net/tcp.c", "src/net/b/deep.c", "src/with blank/w.c"}));
    EXPECT_EQ(walk("src/**/*"), (Files{"src/a.c", "src/b.h", "src/b/x.c", "src/b/b/y.c",
                                       "src/net/tcp.c", "src/net/b/deep.c", "src/with blank/w.c"}));
}

TEST_F(Walk, WildcardInOnePart) {
    EXPECT_EQ(walk("lib?/*.h"), (Files{"lib1/one.h", "lib2/two.h"}));
    EXPECT_EQ(walk("*/*/tcp.c"), (Files{"src/net/tcp.c"}));
    EXPECT_EQ(walk("src/*/b/*.c"), (Files{"src/b/b/y.c", "src/net/b/deep.c"}));
    EXPECT_EQ(walk("src/*/*.C"), (Files{"src/b/x.c", "src/net/tcp.c", "src/with blank/w.c"}));
    EXPECT_EQ(walk("src/w* b*/*"), (Files{"src/with blank/w.c"}));
}

TEST_F(Walk, AnyDepthMatchesNoDirectoryToo) {
    EXPECT_EQ(walk("**/top.c"), (Files{"top.c"}));
    EXPECT_EQ(walk("src/**/a.c"), (Files{"src/a.c"}));
    EXPECT_EQ(walk("src/net/**/*.c"), (Files{"src/net/tcp.c", "src/net/b/deep.c"}));
    EXPECT_EQ(walk("src/**/b/*.c"), (Files{"src/b/x.c", "src/b/b/y.c", "src/net/b/deep.c"}));
    EXPECT_EQ(walk("**/**/top.c"), (Files{"top.c"}));
}

TEST_F(Walk, EachFileOnceWhenSeveralWaysLeadToIt) {
    // src/b/b/y.c is below "b" either way the two "**" split the directories between them.
    EXPECT_EQ(walk("src/**/b/**/*.c"), (Files{"src/b/x.c", "src/b/b/y.c", "src/net/b/deep.c"}));
    EXPECT_EQ(walk("**/**/*.h"), (Files{"lib1/one.h", "lib2/two.h", "src/b.h"}));
    EXPECT_EQ(walk("src/*/**/*.c"), (Files{"src/b/x.c", "src/b/b/y.c", "src/net/tcp.c",
                                           "src/net/b/deep.c", "src/with blank/w.c"}));
    EXPECT_EQ(walk("src/b*/b*/*.c"), (Files{"src/b/b/y.c"}));
}

TEST_F(Walk, NeverEntersALinkOrAHiddenDirectoryByWildcard) {
    EXPECT_EQ(walk("src/*/tcp.c"), (Files{"src/net/tcp.c"}));
    EXPECT_EQ(walk("src/.*/*.c"), (Files{"src/.git/hidden.c"}));
    EXPECT_EQ(walk("src/**/hidden.c"), Files{});
}

TEST_F(Walk, FollowsALinkNamedExactly) {
    EXPECT_EQ(walk("src/*/../a.c"),
              (Files{"src/b/../a.c", "src/net/../a.c", "src/with blank/../a.c"}));
    EXPECT_EQ(walk("*/to_net/*.c"), (Files{"src/to_net/tcp.c"}));
    // A loop named exactly is gone through once, never again by the wildcard after it.
    EXPECT_EQ(walk("src/up/l*/*.h"), (Files{"src/up/lib1/one.h", "src/up/lib2/two.h"}));
    EXPECT_EQ(walk("src/up/**/*.c").size(), 7u);
    EXPECT_EQ(walk("**/up/*.c"), (Files{"src/up/top.c"}));
    EXPECT_EQ(walk("**/gone/*.c"), Files{});
}

TEST_F(Walk, AnEmptyPartOrADotIsTheDirectoryItself) {
    EXPECT_EQ(walk("src/*//tcp.c"), (Files{"src/net//tcp.c"}));
    EXPECT_EQ(walk("src/*/./tcp.c"), (Files{"src/net/./tcp.c"}));
}

TEST_F(Walk, APartThatLeadsNowhereFindsNothing) {
    EXPECT_EQ(walk("*/missing/*.c"), Files{});
    EXPECT_EQ(walk("src/*/tcp.c/*"), Files{});
    EXPECT_EQ(walk("nothing/**/*.c"), Files{});
    EXPECT_EQ(walk("src/**/"), Files{});
}

TEST_F(Walk, PassesOverADirectoryItCannotRead) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the permission bits do not stop root";
    }
    fs::permissions(root_ + "src/net", fs::perms::none);
    EXPECT_EQ(walk("**/*.c"),
              (Files{"top.c", "src/a.c", "src/b/x.c", "src/b/b/y.c", "src/with blank/w.c"}));
}

TEST_F(Walk, ReadsEachDirectoryItGoesIntoOnce) {
    struct Reads {
        std::string pattern;
        std::size_t directories;
    };
    // Each directory is read once for its files and for every part that lists its
    // subdirectories; a directory whose only part left is a plain file name is not read.
    for (const Reads& reads : {
             // The scratch directory, lib1, lib2, src, src/b, src/b/b, src/net, src/net/b and
             // src/with blank.
             Reads{"**/*.c", 9},
             // The same but the first three, each with two listings ("*" and "b*", or ".*"),
             // and for ".*" src/.git too.
             Reads{"src/**/b*/*.c", 6},
             Reads{"src/**/.*/*.c", 7},
             // The scratch directory, lib1, lib2 and src; not the three below src.
             Reads{"*/*/tcp.c", 4},
             // src, then src/.git for its files.
             Reads{"src/.*/*.c", 2},
             // src, then src/b/b and src/net/b for their files, and src/with blank/b, which is
             // not there: src/b and src/net are gone through by the name "b" without a read.
             Reads{"src/*/b/*.c", 4},
         }) {
        const std::size_t before = directory_reads();
        walk(reads.pattern);
        EXPECT_EQ(directory_reads() - before, reads.directories) << reads.pattern;
    }
}

TEST_F(Walk, ANewWalkDropsTheOneUnderWay) {
    ASSERT_TRUE(start_walk("**/*.c"));
    ASSERT_TRUE(next_tree_match(walk_).has_value());
    ASSERT_TRUE(next_tree_match(walk_).has_value());
    EXPECT_EQ(walk("lib?/*.h"), (Files{"lib1/one.h", "lib2/two.h"}));
}

// What a test does to the tree once the walk has listed src and is about to go into src/net.
std::string swapped_root;
void (*swap_net)(const std::string& net) = nullptr;

void swap_before_net(std::string_view name) {
    if (name == "net" && swap_net != nullptr) {
        swap_net(swapped_root + "src/net");
        swap_net = nullptr;
    }
}

TEST_F(Walk, StaysInsideTheTreeWhenADirectoryIsSwappedWhileItWalks) {
    struct Swap {
        const char* what;
        void (*swap)(const std::string& net);
    };
    for (const Swap& swap : {
             // A link to a directory outside src, which a wildcard never enters.
             Swap{"a link",
                  [](const std::string& net) {
                      fs::rename(net, swapped_root + "away");
                      fs::create_directory_symlink(swapped_root + "lib1", net);
                  }},
             // Another directory in its place: not the one that was listed.
             Swap{"another directory",
                  [](const std::string& net) {
                      fs::rename(net, swapped_root + "away");
                      fs::create_directory(net);
                      std::ofstream(net + "/other.c") << "x\n";
                  }},
         }) {
        SetUp();
        swapped_root = root_;
        swap_net = swap.swap;
        set_before_opening_subdirectory_for_testing(swap_before_net);
        const Files found = walk("src/**/*");
        set_before_opening_subdirectory_for_testing(nullptr);
        EXPECT_EQ(found,
                  (Files{"src/a.c", "src/b.h", "src/b/x.c", "src/b/b/y.c", "src/with blank/w.c"}))
            << swap.what;
        TearDown();
    }
}

TEST_F(Walk, KeepsOneLevelPerDirectoryDown) {
    std::string deep = root_ + "deep";
    for (int level = 0; level < 100; ++level) {
        deep += "/d";
    }
    fs::create_directories(deep);
    std::ofstream(deep + "/bottom.c") << "x\n";
    for (int file = 0; file < 300; ++file) {
        std::ofstream(root_ + "lib1/" + std::to_string(file) + ".c") << "x\n";
    }
    const Files found = walk("deep/**/*.c");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size(), std::string("deep/bottom.c").size() + 200);
    EXPECT_LE(walk_.levels.size(), 102u);
    // Many files in one directory take no more levels.
    EXPECT_EQ(walk("lib1/../l*/*.c").size(), 300u);
    EXPECT_LE(walk_.levels.size(), 102u);
}

// Files found and waiting to be opened keep open the directory where the walk started, many
// more than the walk takes holds for at once, and it is closed once the walk and every one of
// them have let go of it, in either order.
TEST_F(Walk, TheStartIsClosedOnceTheWalkAndEveryFileWaitingLetGo) {
    for (int file = 0; file < 150; ++file) {
        std::ofstream(root_ + "lib1/" + std::to_string(file) + ".c") << file << '\n';
    }
    for (const bool files_let_go_first : {false, true}) {
        const std::uint64_t free_before = open_files_free();
        ASSERT_TRUE(start_walk("l*/*.c"));
        std::vector<std::string> system_paths;
        std::vector<SharedDirectory> waiting;
        while (waiting.size() < 150) {
            const std::optional<FoundMatch> match = next_tree_match(walk_);
            ASSERT_TRUE(match.has_value()) << waiting.size();
            system_paths.emplace_back(match->file.system_path);
            waiting.emplace_back(match->file.system_path);
        }
        if (files_let_go_first) {
            std::vector<SharedDirectory>().swap(waiting);
        }
        EXPECT_FALSE(next_tree_match(walk_).has_value());
        if (!files_let_go_first) {
            EXPECT_EQ(open_files_free(), free_before - 1);
            // Every file opens by what the walk gave, the last one too.
            for (const std::size_t file : {std::size_t{0}, system_paths.size() - 1}) {
                const OpenedFile opened = open_file(system_paths[file]);
                ASSERT_TRUE(opened.file.has_value()) << file;
                close_file(*opened.file);
            }
            std::vector<SharedDirectory>().swap(waiting);
        }
        EXPECT_EQ(open_files_free(), free_before) << files_let_go_first;
    }
}

// The same walks with two threads reading ahead: each subdirectory is read before the walk comes
// to it (the walk waits for every read asked for before it goes into a subdirectory). With the
// first parameter, the readers also go on below what they read, as when the tree is not in
// memory; the second is how many directories read may stay open with their listings, for the walk
// to take in place of opening them; with the third, the readers wait awake for more to read.
class WalkReadingAhead : public Walk,
                         public ::testing::WithParamInterface<std::tuple<bool, std::size_t, bool>> {
  protected:
    void SetUp() override {
        Walk::SetUp();
        allow_directories_ahead(
            true, 2, std::get<1>(GetParam()),
            std::get<2>(GetParam()) ? readers_wait_awake_for : std::chrono::microseconds{0});
        read_ahead_below_for_testing(std::get<0>(GetParam()));
        set_before_opening_subdirectory_for_testing(read_all_ahead);
    }

    void TearDown() override {
        set_before_opening_subdirectory_for_testing(nullptr);
        // Ends the readers, whatever the test left.
        start_tree_walk(walk_, TreePattern{}, SearchPattern{});
        read_ahead_below_for_testing(false);
        allow_directories_ahead(false, 0);
        Walk::TearDown();
    }

    static void read_all_ahead(std::string_view name) {
        wait_for_read_ahead_for_testing();
        if (change_before != nullptr && name == change_before_name) {
            change_before(change_root);
            change_before = nullptr;
        }
    }

    static inline void (*change_before)(const std::string& root) = nullptr;
    static inline std::string change_before_name;
    static inline std::string change_root;
};

TEST_P(WalkReadingAhead, GivesWhatTheWalkGivesInTheSameOrder) {
    struct Case {
        const char* pattern;
        Files files;
    };
    for (const Case& each : {
             Case{"**/*.c",
                  {"top.c", "src/a.c", "src/b/x.c", "src/b/b/y.c", "src/net/tcp.c",
                   "src/net/b/deep.c", "src/with blank/w.c"}},
             Case{"src/*/b/*.c", {"src/b/b/y.c", "src/net/b/deep.c"}},
             Case{"src/**/b/**/*.c", {"src/b/x.c", "src/b/b/y.c", "src/net/b/deep.c"}},
             Case{"*/to_net/*.c", {"src/to_net/tcp.c"}},
             Case{"src/**/hidden.c", {}},
         }) {
        EXPECT_EQ(walk(each.pattern), each.files) << each.pattern;
    }
    // The scratch directory, lib1, lib2, src, src/b, src/b/b, src/net, src/net/b and
    // src/with blank, each read once, whether ahead or by the walk.
    const std::size_t before = directory_reads();
    walk("**/*.c");
    EXPECT_EQ(directory_reads() - before, 9u);
}

// src/net and src/with blank are read ahead while the walk goes into src/b; then src/net is
// changed before the walk comes to it.
TEST_P(WalkReadingAhead, ADirectoryChangedAfterItWasReadAhead) {
    struct Change {
        const char* what;
        void (*change)(const std::string& root);
        bool needs_permissions;
        // Found, and of those, gone when they are opened.
        Files found;
        Files gone;
    };
    const Files without_net = {"top.c", "src/a.c", "src/b/x.c", "src/b/b/y.c",
                               "src/with blank/w.c"};
    for (const Change& change : {
             Change{"removed",
                    [](const std::string& root) { fs::remove_all(root + "src/net"); },
                    false,
                    without_net,
                    {}},
             // What was read of it is what the walk gives: the file gone cannot be opened, the
             // subdirectory gone is passed over.
             Change{"emptied",
                    [](const std::string& root) {
                        fs::remove(root + "src/net/tcp.c");
                        fs::remove_all(root + "src/net/b");
                    },
                    false,
                    {"top.c", "src/a.c", "src/b/x.c", "src/b/b/y.c", "src/net/tcp.c",
                     "src/with blank/w.c"},
                    {"src/net/tcp.c"}},
             Change{"made unreadable",
                    [](const std::string& root) {
                        fs::permissions(root + "src/net", fs::perms::none);
                    },
                    true,
                    without_net,
                    {}},
             // Not the directory that was listed, nor the one read ahead.
             Change{"swapped for another directory",
                    [](const std::string& root) {
                        fs::rename(root + "src/net", root + "away");
                        fs::create_directory(root + "src/net");
                        std::ofstream(root + "src/net/other.c") << "x\n";
                    },
                    false,
                    without_net,
                    {}},
         }) {
        if (change.needs_permissions && ::geteuid() == 0) {
            continue;
        }
        SetUp();
        change_before = change.change;
        change_before_name = "b";
        change_root = root_;
        ASSERT_TRUE(start_walk("**/*.c"));
        Files found;
        Files gone;
        while (const std::optional<FoundMatch> match = next_tree_match(walk_)) {
            const std::string shown =
                std::string(match->shown_directory).substr(root_.size()).append(match->file.name);
            found.push_back(shown);
            const OpenedFile opened = open_file(match->file.system_path);
            if (opened.file) {
                close_file(*opened.file);
            } else {
                gone.push_back(shown);
            }
            ASSERT_LE(found.size(), 100u) << change.what;
        }
        EXPECT_EQ(change_before, nullptr) << change.what;
        EXPECT_EQ(found, change.found) << change.what;
        EXPECT_EQ(gone, change.gone) << change.what;
        TearDown();
    }
}

// Coming back up from src/b, the walk takes src from where it kept it open, but only while the
// parent link of src/b still leads there; what it kept open is closed when the walk ends.
TEST_P(WalkReadingAhead, ComesBackToADirectoryKeptOpenOnlyByItsParentLink) {
    const std::uint64_t free_before = open_files_free();
    EXPECT_EQ(walk("**/*.c"), (Files{"top.c", "src/a.c", "src/b/x.c", "src/b/b/y.c",
                                     "src/net/tcp.c", "src/net/b/deep.c", "src/with blank/w.c"}));
    EXPECT_EQ(open_files_free(), free_before);
    // On the way back from src/b, src/b is taken out of src and src moved away: src is not found
    // again, and what is left of it is passed over.
    change_root = root_;
    change_before_name = "..";
    change_before = [](const std::string& root) {
        fs::rename(root + "src/b", root + "b_out");
        fs::rename(root + "src", root + "src_moved");
    };
    EXPECT_EQ(walk("**/*.c"), (Files{"top.c", "src/a.c", "src/b/x.c", "src/b/b/y.c"}));
    EXPECT_EQ(change_before, nullptr);
    EXPECT_EQ(open_files_free(), free_before);
}

// A walk dropped while directories are being read ahead for it ends its readers.
// A directory whose listing would take more than its share of the memory kept for reading ahead
// is given up by the reader and read by the walk itself: every file comes once, in order.
TEST_P(WalkReadingAhead, ADirectoryTooLargeToReadAheadIsReadByTheWalk) {
    fs::create_directories(root_ + "large/a");
    std::ofstream(root_ + "large/a/first.c") << "x\n";
    Files expected = {"large/a/first.c"};
    // Read ahead while the walk is in large/a: 700 names of 200 characters, more than 128 KiB.
    fs::create_directories(root_ + "large/b");
    for (int file = 0; file < 700; ++file) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", file);
        const std::string name = number + std::string(194, 'n') + ".c";
        std::ofstream(root_ + "large/b/" + name) << "x\n";
        expected.push_back("large/b/" + name);
    }
    EXPECT_EQ(walk("large/**/*.c"), expected);
}

TEST_P(WalkReadingAhead, ANewWalkDropsWhatWasReadAhead) {
    set_before_opening_subdirectory_for_testing(nullptr);
    for (int file = 0; file < 20; ++file) {
        fs::create_directories(root_ + "many/" + std::to_string(file));
        std::ofstream(root_ + "many/" + std::to_string(file) + "/f.c") << "x\n";
    }
    for (int given = 0; given < 20; given += 3) {
        ASSERT_TRUE(start_walk("many/**/*.c"));
        for (int taken = 0; taken < given; ++taken) {
            ASSERT_TRUE(next_tree_match(walk_).has_value());
        }
    }
    EXPECT_EQ(walk("many/1*/*.c").size(), 11u);
}

// A thread keeps the directory it opened a walked file in: the next file of it comes from that
// directory, the one the walk listed, even once a link to another has taken its place.
TEST_P(WalkReadingAhead, TheNextFileComesFromTheDirectoryThatWasChecked) {
    set_before_opening_subdirectory_for_testing(nullptr);
    std::ofstream(root_ + "src/net/udp.c") << "udp\n";
    ASSERT_TRUE(start_walk("src/*/*.c"));
    std::vector<std::string> net_files;
    std::vector<SharedDirectory> kept;
    while (const std::optional<FoundMatch> match = next_tree_match(walk_)) {
        if (std::string_view(match->file.path).find("/net/") != std::string_view::npos) {
            net_files.emplace_back(match->file.system_path);
            kept.emplace_back(match->file.system_path);
        }
    }
    ASSERT_EQ(net_files.size(), 2u);
    const OpenedFile first = open_file(net_files[0]);
    ASSERT_TRUE(first.file.has_value());
    close_file(*first.file);
    fs::rename(root_ + "src/net", root_ + "away");
    fs::create_directories(root_ + "elsewhere");
    std::ofstream(root_ + "elsewhere/udp.c") << "elsewhere\n";
    fs::create_directory_symlink(root_ + "elsewhere", root_ + "src/net");
    OpenedFile second = open_file(net_files[1]);
    ASSERT_TRUE(second.file.has_value());
    unsigned char bytes[16];
    const std::ptrdiff_t got = read_file(*second.file, bytes, sizeof bytes);
    close_file(*second.file);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), got > 0 ? got : 0), "udp\n");
}

// src/net is read ahead (and, where directories read stay open, kept open) while the walk goes
// into src/b; then it is moved or replaced before the walk comes to it. The walk takes what was
// read only for the directory it finds at that name: never one moved elsewhere or reached by a
// link, each file at most once.
TEST_P(WalkReadingAhead, ADirectoryReadAheadThenMovedOrReplaced) {
    struct Change {
        const char* what;
        void (*change)(const std::string& root);
        Files found;
    };
    const Files whole = {"top.c",         "src/a.c",          "src/b/x.c",         "src/b/b/y.c",
                         "src/net/tcp.c", "src/net/b/deep.c", "src/with blank/w.c"};
    const Files without_net = {"top.c", "src/a.c", "src/b/x.c", "src/b/b/y.c",
                               "src/with blank/w.c"};
    for (const Change& change : {
             Change{"moved away",
                    [](const std::string& root) { fs::rename(root + "src/net", root + "away"); },
                    without_net},
             Change{"moved away, a link to it in its place",
                    [](const std::string& root) {
                        fs::rename(root + "src/net", root + "away");
                        fs::create_directory_symlink(root + "away", root + "src/net");
                    },
                    without_net},
             // Each is found at the other's name: neither is the directory listed there.
             Change{"names exchanged with src/with blank",
                    [](const std::string& root) {
                        fs::rename(root + "src/net", root + "away");
                        fs::rename(root + "src/with blank", root + "src/net");
                        fs::rename(root + "away", root + "src/with blank");
                    },
                    {"top.c", "src/a.c", "src/b/x.c", "src/b/b/y.c"}},
             // The same directory at the same name: what was read of it is taken.
             Change{"moved away and back",
                    [](const std::string& root) {
                        fs::rename(root + "src/net", root + "away");
                        fs::rename(root + "away", root + "src/net");
                    },
                    whole},
         }) {
        SetUp();
        change_before = change.change;
        change_before_name = "b";
        change_root = root_;
        const std::uint64_t free_before = open_files_free();
        EXPECT_EQ(walk("**/*.c"), change.found) << change.what;
        EXPECT_EQ(change_before, nullptr) << change.what;
        EXPECT_EQ(open_files_free(), free_before) << change.what;
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(AskedFor, WalkReadingAhead,
                         ::testing::Combine(::testing::Values(false),
                                            ::testing::Values(0, most_listings_held_open),
                                            ::testing::Bool()));
INSTANTIATE_TEST_SUITE_P(AndBelow, WalkReadingAhead,
                         ::testing::Combine(::testing::Values(true),
                                            ::testing::Values(0, most_listings_held_open),
                                            ::testing::Bool()));

}  // namespace
