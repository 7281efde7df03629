#include "name_expansion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct SplitCase {
    std::string pattern;
    std::string drive;
    std::string directory;
    // As on Windows; without, as on POSIX, a colon is a character of the name.
    bool with_drives = true;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    print_quoted_bytes(c.pattern, *out);
}

class SplitPatternTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPatternTable, TakesThePatternApart) {
    const SplitCase& c = GetParam();
    PatternParts parts;
    split_pattern(c.pattern, parts, c.with_drives);
    EXPECT_EQ(parts.drive, c.drive) << c.pattern;
    EXPECT_EQ(parts.directory, c.directory) << c.pattern;
}

const std::string long_directory =
    "projects/a-rather-long-directory-name/with/several/levels/of/nesting/below/it/"
    "and-some-more-to-pass-eighty-characters/";

// pattern -> drive, directory
INSTANTIATE_TEST_SUITE_P(
    Patterns, SplitPatternTable,
    ::testing::Values(SplitCase{"", "", ""}, SplitCase{"   ", "", ""}, SplitCase{"main.c", "", ""},
                      SplitCase{"src\\*.c", "", "src\\"}, SplitCase{"src/*.c", "", "src/"},
                      // The directory runs to the last separator of either kind.
                      SplitCase{"a/b\\c/d.c", "", "a/b\\c/"}, SplitCase{"a\\b/c", "", "a\\b/"},
                      SplitCase{"v1.2/readme", "", "v1.2/"},
                      // The drive: the first two characters when the second is a colon.
                      SplitCase{"a:*.txt", "a:", ""}, SplitCase{"c:\\dos\\x.bat", "c:", "\\dos\\"},
                      SplitCase{"a:", "a:", ""},
                      // A colon anywhere else is an ordinary character.
                      SplitCase{"ab:c.d", "", ""}, SplitCase{":a.b", "", ""},
                      SplitCase{"x/c:d.e", "", "x/"},
                      // Leading blanks are passed over, and only blanks.
                      SplitCase{"   src/a.c", "", "src/"}, SplitCase{"  c:x.y", "c:", ""},
                      SplitCase{"\tsrc/a.c", "", "\tsrc/"},
                      // A long directory is kept whole.
                      SplitCase{long_directory + "line_counter_test.cpp", "", long_directory},
                      SplitCase{"d:" + long_directory + "*.c", "d:", long_directory}));

// pattern -> drive, directory, where names have no drives
INSTANTIATE_TEST_SUITE_P(WithoutDrives, SplitPatternTable,
                         ::testing::Values(SplitCase{"a:b.c", "", "", false},
                                           SplitCase{"a:*.txt", "", "", false},
                                           SplitCase{"a:", "", "", false},
                                           SplitCase{"  c:x.y", "", "", false},
                                           SplitCase{"c:\\dos\\x.bat", "", "c:\\dos\\", false},
                                           SplitCase{"c:/src/a.c", "", "c:/src/", false}));

// What the directory search is given: the pattern as typed, cut where its last part begins.
struct SearchCase {
    std::string pattern;
    std::string directory;
    std::string last_part;
    bool names_a_drive;
    bool with_drives = true;
};

void PrintTo(const SearchCase& c, std::ostream* out) {
    print_quoted_bytes(c.pattern, *out);
}

class SearchPatternTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchPatternTable, CutsThePatternAsTyped) {
    const SearchCase& c = GetParam();
    PatternParts parts;
    const SearchPattern search = split_pattern(c.pattern, parts, c.with_drives);
    EXPECT_EQ(search.directory, c.directory);
    EXPECT_EQ(search.last_part, c.last_part);
    EXPECT_EQ(search.names_a_drive, c.names_a_drive);
}

// pattern -> directory, last part, names a drive
INSTANTIATE_TEST_SUITE_P(
    Patterns, SearchPatternTable,
    ::testing::Values(
        SearchCase{"", "", "", false}, SearchCase{"main.c", "", "main.c", false},
        SearchCase{"src/*.c", "src/", "*.c", false},
        SearchCase{"a/b\\c/d.c", "a/b\\c/", "d.c", false},
        // A pattern that ends in a separator has an empty last part.
        SearchCase{"src/", "src/", "", false},
        // Leading blanks stay where they were typed: in the directory when there is one, else in
        // the last part.
        SearchCase{"  main.c", "", "  main.c", false},
        SearchCase{"  src/a.c", "  src/", "a.c", false}, SearchCase{"   ", "", "   ", false},
        // A drive with no separator after it is the directory, leading blanks and all.
        SearchCase{"Z:GOOD.C", "Z:", "GOOD.C", true}, SearchCase{"a:", "a:", "", true},
        SearchCase{"  c:x.y", "  c:", "x.y", true},
        SearchCase{"z:sub\\*.c", "z:sub\\", "*.c", true},
        SearchCase{"c:\\dos\\x.bat", "c:\\dos\\", "x.bat", true},
        // A separator where the drive letter stands still ends the directory.
        SearchCase{"/:x.c", "/", ":x.c", true},
        // A colon anywhere else is an ordinary character.
        SearchCase{"ab:c.d", "", "ab:c.d", false}, SearchCase{" :a.b", "", " :a.b", false},
        SearchCase{"x/c:d.e", "x/", "c:d.e", false},
        // Every byte is passed on, a NUL too: the search decides what it makes of it.
        SearchCase{std::string("a\0b/c\0d", 7), std::string("a\0b/", 4), std::string("c\0d", 3),
                   false}));

// pattern -> directory, last part, names a drive, where names have no drives
INSTANTIATE_TEST_SUITE_P(WithoutDrives, SearchPatternTable,
                         ::testing::Values(SearchCase{"Z:GOOD.C", "", "Z:GOOD.C", false, false},
                                           SearchCase{"a:", "", "a:", false, false},
                                           SearchCase{"  c:x.y", "", "  c:x.y", false, false},
                                           SearchCase{"z:sub\\*.c", "z:sub\\", "*.c", false, false},
                                           SearchCase{"/:x.c", "/", ":x.c", false, false}));

struct FullNameCase {
    std::string drive;
    std::string directory;
    std::string entry;
    std::string expected;
};

void PrintTo(const FullNameCase& c, std::ostream* out) {
    print_quoted_bytes(c.drive, *out);
    *out << ' ';
    print_quoted_bytes(c.directory, *out);
    *out << ' ';
    print_quoted_bytes(c.entry, *out);
}

class BuildFullNameTable : public ::testing::TestWithParam<FullNameCase> {};

TEST_P(BuildFullNameTable, JoinsAndUpperCases) {
    const FullNameCase& c = GetParam();
    std::string full_name = "left over from before";
    build_full_name(c.drive, c.directory, c.entry, full_name);
    EXPECT_EQ(full_name, c.expected);
}

// drive, directory, entry name -> full name
INSTANTIATE_TEST_SUITE_P(
    Names, BuildFullNameTable,
    ::testing::Values(FullNameCase{"", "", "main.c", "MAIN.C"},
                      FullNameCase{"", "", "MAIN.C", "MAIN.C"},
                      FullNameCase{"a:", "", "notes.txt", "A:NOTES.TXT"},
                      FullNameCase{"", "src\\", "foo.c", "SRC\\FOO.C"},
                      FullNameCase{"", "src/", "foo.c", "SRC/FOO.C"},
                      FullNameCase{"c:", "\\dos\\", "x.bat", "C:\\DOS\\X.BAT"},
                      // A directory that ends in no separator gets a backslash.
                      FullNameCase{"", "src", "foo.c", "SRC\\FOO.C"},
                      FullNameCase{"b:", "tools", "run.sh", "B:TOOLS\\RUN.SH"},
                      // Only a to z are turned into capitals.
                      FullNameCase{"", "", "az_09{}`~@[].c", "AZ_09{}`~@[].C"},
                      FullNameCase{"", "", "\xE4\xF6\xFC.c", "\xE4\xF6\xFC.C"},
                      FullNameCase{"", "caf\xC3\xA9/", "\xC3\xA4x.c", "CAF\xC3\xA9/\xC3\xA4X.C"},
                      FullNameCase{
                          "", long_directory, "a.c",
                          "PROJECTS/A-RATHER-LONG-DIRECTORY-NAME/WITH/SEVERAL/LEVELS/OF/NESTING/"
                          "BELOW/IT/AND-SOME-MORE-TO-PASS-EIGHTY-CHARACTERS/A.C"}));

// A scratch directory of files, directories and links for the directory search.
class NextMatch : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = ::testing::TempDir() + "quesk_names_" + info->name();
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
        fs::create_directories(directory_ + "/sub");
        fs::create_directories(directory_ + "/dir.c");
        for (const char* name : {"b.c", "a.c", "C.c", "readme", "note.txt", "z.cpp", ".hidden.c",
                                 "sub/x.c", "sub/y.h"}) {
            std::ofstream(directory_ + "/" + name) << "x\n";
        }
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }

    // Every full name the pattern matches, each checked against the file it was found at.
    std::vector<std::string> all_matches(const std::string& pattern) {
        std::vector<std::string> names;
        for (int calls = 0; calls < 100; ++calls) {
            const std::optional<Match> match = next_match(pattern);
            if (!match) {
                return names;
            }
            names.emplace_back(match->full_name);
            last_paths_.emplace_back(match->path);
        }
        ADD_FAILURE() << "no end to the matches of " << pattern;
        return names;
    }

    std::string upper(std::string text) {
        for (char& ch : text) {
            if (ch >= 'a' && ch <= 'z') {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
        return text;
    }

    // The full name that a match in the scratch directory gets, under `separator`.
    std::string full(const std::string& entry, const std::string& separator = "/") {
        return upper(directory_ + separator + entry);
    }

    void expect_paths_name(const std::vector<std::string>& entries) {
        ASSERT_EQ(last_paths_.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::error_code error;
            EXPECT_TRUE(fs::equivalent(last_paths_[i], directory_ + "/" + entries[i], error))
                << last_paths_[i] << " is not " << entries[i];
        }
        last_paths_.clear();
    }

    std::string directory_;
    std::vector<std::string> last_paths_;
};

TEST_F(NextMatch, ExactNameGivesThatFileThenNone) {
    const std::string pattern = directory_ + "/a.c";
    EXPECT_EQ(all_matches(pattern), std::vector<std::string>{full("a.c")});
    expect_paths_name({"a.c"});
}

TEST_F(NextMatch, ExactNameIsNotCaseFolded) {
    EXPECT_TRUE(all_matches(directory_ + "/A.C").empty());
}

TEST_F(NextMatch, NoMatchGivesNone) {
    EXPECT_TRUE(all_matches(directory_ + "/missing.c").empty());
    EXPECT_TRUE(all_matches(directory_ + "/*.pas").empty());
    EXPECT_TRUE(all_matches(directory_ + "/no_such_directory/*.c").empty());
    EXPECT_TRUE(all_matches("").empty());
}

// There are no drives here: a colon is a character of a name, the second one too.
TEST_F(NextMatch, ColonIsACharacterOfTheName) {
    fs::create_directories(directory_ + "/c:");
    std::ofstream(directory_ + "/c:/in.c") << "x\n";
    std::ofstream(directory_ + "/a:b.c") << "x\n";
    const fs::path before = fs::current_path();
    fs::current_path(directory_);
    const std::vector<std::string> exact = all_matches("a:b.c");
    const std::vector<std::string> found = all_matches("A:*.C");
    const std::vector<std::string> in_directory = all_matches("c:/*.c");
    const std::vector<std::string> walked = all_matches("?:/*.c");
    for (std::string& path : last_paths_) {
        path = fs::absolute(path).string();
    }
    fs::current_path(before);
    EXPECT_EQ(exact, std::vector<std::string>{"A:B.C"});
    EXPECT_EQ(found, std::vector<std::string>{"A:B.C"});
    EXPECT_EQ(in_directory, std::vector<std::string>{"C:/IN.C"});
    EXPECT_EQ(walked, std::vector<std::string>{"C:/IN.C"});
    expect_paths_name({"a:b.c", "a:b.c", "c:/in.c", "c:/in.c"});
    EXPECT_EQ(all_matches(directory_ + "/a:b.c"), std::vector<std::string>{full("a:b.c")});
    expect_paths_name({"a:b.c"});
}

TEST_F(NextMatch, DirectoriesNeverMatch) {
    EXPECT_TRUE(all_matches(directory_ + "/sub").empty());
    EXPECT_TRUE(all_matches(directory_ + "/dir.c").empty());
    EXPECT_TRUE(all_matches(directory_ + "/s*").empty());
    EXPECT_TRUE(all_matches(directory_).empty());
}

TEST_F(NextMatch, MatchesComeSortedByName) {
    EXPECT_EQ(all_matches(directory_ + "/*.c"),
              (std::vector<std::string>{full("C.c"), full("a.c"), full("b.c")}));
    expect_paths_name({"C.c", "a.c", "b.c"});
    EXPECT_EQ(all_matches(directory_ + "/*"),
              (std::vector<std::string>{full("C.c"), full("a.c"), full("b.c"), full("note.txt"),
                                        full("readme"), full("z.cpp")}));
    expect_paths_name({"C.c", "a.c", "b.c", "note.txt", "readme", "z.cpp"});
}

TEST_F(NextMatch, WildcardsMatchEitherCase) {
    EXPECT_EQ(all_matches(directory_ + "/A.?"), std::vector<std::string>{full("a.c")});
    expect_paths_name({"a.c"});
    EXPECT_EQ(all_matches(directory_ + "/*.C??"), std::vector<std::string>{full("z.cpp")});
    expect_paths_name({"z.cpp"});
}

TEST_F(NextMatch, HiddenFilesOnlyWhenTheLastPartBeginsWithADot) {
    EXPECT_EQ(all_matches(directory_ + "/.h*"), std::vector<std::string>{full(".hidden.c")});
    expect_paths_name({".hidden.c"});
    EXPECT_EQ(all_matches(directory_ + "/.hidden.c"), std::vector<std::string>{full(".hidden.c")});
    expect_paths_name({".hidden.c"});
}

TEST_F(NextMatch, LinksAreFollowedToRegularFilesOnly) {
    std::error_code error;
    fs::create_symlink(directory_ + "/a.c", directory_ + "/link.c", error);
    ASSERT_FALSE(error) << error.message();
    fs::create_symlink(directory_ + "/gone.c", directory_ + "/dangling.c", error);
    ASSERT_FALSE(error) << error.message();
    fs::create_directory_symlink(directory_ + "/sub", directory_ + "/sublink.c", error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(all_matches(directory_ + "/*.c"),
              (std::vector<std::string>{full("C.c"), full("a.c"), full("b.c"), full("link.c")}));
    expect_paths_name({"C.c", "a.c", "b.c", "a.c"});
    EXPECT_TRUE(all_matches(directory_ + "/dangling.c").empty());
    EXPECT_TRUE(all_matches(directory_ + "/sublink.c").empty());
}

TEST_F(NextMatch, BackslashSeparatesDirectoriesToo) {
    EXPECT_EQ(all_matches(directory_ + "\\*.c"),
              (std::vector<std::string>{full("C.c", "\\"), full("a.c", "\\"), full("b.c", "\\")}));
    // The paths keep the directory as typed; only the system is given '/'.
    EXPECT_EQ(last_paths_, (std::vector<std::string>{directory_ + "\\C.c", directory_ + "\\a.c",
                                                     directory_ + "\\b.c"}));
    last_paths_.clear();
    EXPECT_EQ(all_matches(directory_ + "/sub\\x.c"), std::vector<std::string>{full("sub\\x.c")});
    EXPECT_EQ(last_paths_, std::vector<std::string>{directory_ + "/sub\\x.c"});
}

TEST_F(NextMatch, NameWithoutDirectoryGivesNameWithoutDirectory) {
    const fs::path before = fs::current_path();
    fs::current_path(directory_);
    const std::vector<std::string> found = all_matches("*.c");
    const std::vector<std::string> exact = all_matches("b.c");
    // The paths found name files in the directory searched.
    for (std::string& path : last_paths_) {
        path = fs::absolute(path).string();
    }
    fs::current_path(before);
    EXPECT_EQ(found, (std::vector<std::string>{"C.C", "A.C", "B.C"}));
    EXPECT_EQ(exact, std::vector<std::string>{"B.C"});
    expect_paths_name({"C.c", "a.c", "b.c", "b.c"});
}

TEST_F(NextMatch, LeadingBlanksArePartOfAPlainName) {
    std::ofstream(directory_ + "/  lead.c") << "x\n";
    const fs::path before = fs::current_path();
    fs::current_path(directory_);
    const std::vector<std::string> exact = all_matches("  lead.c");
    const std::vector<std::string> found = all_matches("  *.c");
    const std::vector<std::string> without_blanks = all_matches("lead.c");
    fs::current_path(before);
    EXPECT_EQ(exact, std::vector<std::string>{"  LEAD.C"});
    EXPECT_EQ(found, std::vector<std::string>{"  LEAD.C"});
    EXPECT_TRUE(without_blanks.empty());
}

// A plain name may be given as its one match before the system is asked about it, for a lookup
// later, on any thread; the lookup then says what the search would have: the same file under the
// same names, or no match.
TEST_F(NextMatch, PlainNameToLookUpAgreesWithTheSearch) {
    for (const std::string& pattern :
         {directory_ + "/a.c", directory_ + "/A.C", directory_ + "/missing.c", directory_ + "/sub",
          directory_ + "/dir.c", directory_ + "/sub\\x.c", directory_ + "/.hidden.c",
          "c:" + directory_ + "/a.c"}) {
        const std::optional<Match> to_look_up = next_match(pattern, PlainNames::look_up_later);
        ASSERT_TRUE(to_look_up.has_value()) << pattern;
        EXPECT_FALSE(to_look_up->known_to_exist) << pattern;
        const std::string full_name(to_look_up->full_name);
        const std::string path(to_look_up->path);
        const std::string system_path(to_look_up->system_path);
        EXPECT_FALSE(next_match(pattern, PlainNames::look_up_later).has_value()) << pattern;
        const std::optional<Match> found = next_match(pattern);
        EXPECT_EQ(is_ordinary_file(system_path), found.has_value()) << pattern;
        if (found) {
            EXPECT_TRUE(found->known_to_exist);
            EXPECT_EQ(found->full_name, full_name);
            EXPECT_EQ(found->path, path);
            EXPECT_EQ(found->system_path, system_path);
            EXPECT_FALSE(next_match(pattern).has_value());
        }
    }
    // Wildcards, a walk, no name: only the search can say, and it does at once.
    for (const std::string& pattern :
         {directory_ + "/*.c", directory_ + "/s?b/x.c", directory_ + "/**/x.c", std::string()}) {
        int calls = 0;
        while (const std::optional<Match> match = next_match(pattern, PlainNames::look_up_later)) {
            EXPECT_TRUE(match->known_to_exist) << pattern;
            ASSERT_LT(++calls, 100) << pattern;
        }
    }
    // A search under way goes on, whatever the name given.
    ASSERT_TRUE(next_match(directory_ + "/*.c").has_value());
    const std::optional<Match> going_on =
        next_match(directory_ + "/a.c", PlainNames::look_up_later);
    ASSERT_TRUE(going_on.has_value());
    EXPECT_TRUE(going_on->known_to_exist);
    EXPECT_EQ(going_on->full_name, full("a.c"));
    EXPECT_EQ(all_matches(""), (std::vector<std::string>{full("b.c")}));
}

TEST_F(NextMatch, SearchGoesOnWithItsOwnPatternThenStartsAfresh) {
    const std::string pattern = directory_ + "/*.c";
    std::optional<Match> match = next_match(pattern);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->full_name, full("C.c"));
    // A search under way ignores the argument of later calls.
    match = next_match(directory_ + "/readme");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->full_name, full("a.c"));
    match = next_match("");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->full_name, full("b.c"));
    EXPECT_FALSE(next_match(pattern).has_value());
    // After none the next call starts a new search with its own pattern.
    match = next_match(directory_ + "/readme");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->full_name, full("readme"));
    EXPECT_FALSE(next_match(pattern).has_value());
    EXPECT_EQ(all_matches(pattern),
              (std::vector<std::string>{full("C.c"), full("a.c"), full("b.c")}));
}

}  // namespace
