#include "platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform_testing.h"

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

// A scratch directory with subdirectories of every kind a walk meets.
class ListSubdirectories : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = ::testing::TempDir() + "quesk_platform_" + info->name() + "/";
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
        for (const char* name : {"src", "Lib", "lib2", "with blank", ".git", ".config", "a.c"}) {
            fs::create_directories(directory_ + name);
        }
        std::ofstream(directory_ + "file") << "x\n";
        std::ofstream(directory_ + "file.c") << "x\n";
        fs::create_directory_symlink(directory_ + "src", directory_ + "link_to_src");
        fs::create_directory_symlink(directory_, directory_ + "loop");
        fs::create_symlink(directory_ + "nowhere", directory_ + "dangling");
    }

    void TearDown() override {
        std::error_code ignored;
        fs::permissions(directory_ + "src", fs::perms::owner_all, ignored);
        fs::remove_all(directory_, ignored);
    }

    // The names listed, sorted, or none when the listing failed.
    std::optional<std::vector<std::string>> listed(const std::string& directory,
                                                   const std::string& part) {
        std::string names = "kept\0"s;
        if (!list_subdirectories(SearchPattern{directory, part, false}, names)) {
            EXPECT_EQ(names, "kept\0"s) << "a failed listing appends nothing";
            return std::nullopt;
        }
        std::vector<std::string> found;
        for (std::size_t at = 5; at < names.size();) {
            const std::size_t end = names.find('\0', at);
            found.push_back(names.substr(at, end - at));
            at = end + 1;
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string directory_;
};

using Names = std::vector<std::string>;

TEST_F(ListSubdirectories, GivesDirectoriesAWildcardMayEnter) {
    // Never a file, a link to a directory, a dangling link, "." or "..", nor a hidden name.
    EXPECT_EQ(listed(directory_, "*"), (Names{"Lib", "a.c", "lib2", "src", "with blank"}));
    EXPECT_EQ(listed(directory_, "*.c"), (Names{"a.c"}));
    // Letters match in either case, '?' one character.
    EXPECT_EQ(listed(directory_, "LIB*"), (Names{"Lib", "lib2"}));
    EXPECT_EQ(listed(directory_, "lib?"), (Names{"lib2"}));
    EXPECT_EQ(listed(directory_, "*blank"), (Names{"with blank"}));
}

TEST_F(ListSubdirectories, HiddenNamesOnlyForAPartThatBeginsWithADot) {
    EXPECT_EQ(listed(directory_, ".*"), (Names{".config", ".git"}));
    EXPECT_EQ(listed(directory_, ".g?t"), (Names{".git"}));
}

TEST_F(ListSubdirectories, BackslashSeparatesAndEmptyIsTheCurrentDirectory) {
    fs::create_directories(directory_ + "src/net");
    std::string with_backslash = directory_ + "src\\";
    EXPECT_EQ(listed(with_backslash, "*"), (Names{"net"}));
    const fs::path before = fs::current_path();
    fs::current_path(directory_ + "src");
    const auto here = listed("", "*");
    fs::current_path(before);
    EXPECT_EQ(here, (Names{"net"}));
}

TEST_F(ListSubdirectories, AListingThatCannotBeMadeFails) {
    EXPECT_EQ(listed(directory_ + "missing/", "*"), std::nullopt);
    EXPECT_EQ(listed(directory_ + "file/", "*"), std::nullopt);
    EXPECT_EQ(listed(directory_, ""), std::nullopt);
    EXPECT_EQ(listed(directory_ + "src\0x/"s, "*"), std::nullopt);
    std::string names;
    EXPECT_FALSE(list_subdirectories(SearchPattern{"c:", "*", true}, names));
    if (::geteuid() != 0) {
        ::chmod((directory_ + "src").c_str(), 0);
        EXPECT_EQ(listed(directory_ + "src/", "*"), std::nullopt);
    }
}

TEST_F(ListSubdirectories, LeavesAFileSearchUnderWay) {
    std::optional<FoundFile> found = find_first(SearchPattern{directory_, "*", false});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "file");
    EXPECT_TRUE(listed(directory_ + "src/", "*").has_value());
    found = find_next();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "file.c");
    EXPECT_EQ(found->path, directory_ + "file.c");
    EXPECT_FALSE(find_next().has_value());
}

TEST_F(ListSubdirectories, OneReadServesTheFileSearchAndEveryListingAfterIt) {
    const std::size_t reads = directory_reads();
    const std::optional<FoundFile> found = find_first(SearchPattern{directory_, "*.c", false});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "file.c");
    EXPECT_FALSE(find_next().has_value());
    // The rules hold as for a listing of its own: the hidden names the file search passed over
    // are there for a part that begins with '.', links and files are not.
    EXPECT_EQ(listed(directory_, "*"), (Names{"Lib", "a.c", "lib2", "src", "with blank"}));
    EXPECT_EQ(listed(directory_, ".*"), (Names{".config", ".git"}));
    EXPECT_EQ(listed(directory_, "l*"), (Names{"Lib", "lib2"}));
    EXPECT_EQ(listed(directory_, "nothing*"), Names{});
    EXPECT_EQ(directory_reads() - reads, 1u);
    // Without a file search first, the first listing reads.
    EXPECT_EQ(listed(directory_ + "src/", "*"), Names{});
    EXPECT_EQ(listed(directory_ + "src/", ".*"), Names{});
    EXPECT_EQ(directory_reads() - reads, 2u);
}

TEST_F(ListSubdirectories, ReadsAgainAfterAFileSearchOrAnotherDirectory) {
    // Each step reads the directory once more, and sees what was made since.
    const std::size_t reads = directory_reads();
    EXPECT_EQ(listed(directory_, "n*"), Names{});
    fs::create_directory(directory_ + "new1");
    EXPECT_EQ(listed(directory_ + "src/", "*"), Names{});
    EXPECT_EQ(listed(directory_, "n*"), (Names{"new1"}));
    EXPECT_EQ(directory_reads() - reads, 3u);
    // A plain name is looked up without a read; the listing after it reads.
    fs::create_directory(directory_ + "new2");
    EXPECT_TRUE(find_first(SearchPattern{directory_, "file", false}).has_value());
    EXPECT_EQ(directory_reads() - reads, 3u);
    EXPECT_EQ(listed(directory_, "n*"), (Names{"new1", "new2"}));
    EXPECT_EQ(directory_reads() - reads, 4u);
    // So does any other file search, here one of another directory that finds nothing.
    fs::create_directory(directory_ + "new3");
    EXPECT_FALSE(find_first(SearchPattern{directory_ + "src/", "*", false}).has_value());
    EXPECT_EQ(listed(directory_, "n*"), (Names{"new1", "new2", "new3"}));
    EXPECT_EQ(directory_reads() - reads, 6u);
}

TEST_F(ListSubdirectories, ADirectoryThatCannotBeReadIsTriedOnce) {
    std::vector<std::string> unreadable = {directory_ + "missing/", directory_ + "file/"};
    if (::geteuid() != 0) {
        ::chmod((directory_ + "src").c_str(), 0);
        unreadable.push_back(directory_ + "src/");
    }
    for (const std::string& directory : unreadable) {
        const std::size_t reads = directory_reads();
        EXPECT_FALSE(find_first(SearchPattern{directory, "*", false}).has_value());
        EXPECT_EQ(listed(directory, "*"), std::nullopt);
        EXPECT_EQ(listed(directory, ".*"), std::nullopt);
        EXPECT_EQ(directory_reads() - reads, 1u) << directory;
    }
}

class OpenAndRead : public ::testing::Test {
  protected:
    void TearDown() override { std::remove(path_.c_str()); }

    std::string path_ = ::testing::TempDir() + "quesk_platform_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

// Reads stop at the size the file had when it was opened, however much is appended later; a
// file that was empty then says nothing by its size, and is read to its end.
TEST_F(OpenAndRead, ReadsEndAtTheSizeAtOpen) {
    std::ofstream(path_, std::ios::binary) << "0123456789";
    std::optional<FileHandle> file = open_file(path_).file;
    ASSERT_TRUE(file.has_value());
    std::ofstream(path_, std::ios::binary | std::ios::app) << "appended";
    unsigned char buffer[64];
    EXPECT_EQ(read_file_at(*file, 4, buffer, sizeof buffer), 6);
    EXPECT_EQ(read_file_at(*file, 10, buffer, sizeof buffer), 0);
    EXPECT_EQ(read_file(*file, buffer, 4), 4);
    EXPECT_EQ(read_file(*file, buffer, sizeof buffer), 6);
    EXPECT_EQ(read_file(*file, buffer, sizeof buffer), 0);
    close_file(*file);

    std::ofstream(path_, std::ios::binary | std::ios::trunc);
    file = open_file(path_).file;
    ASSERT_TRUE(file.has_value());
    std::ofstream(path_, std::ios::binary | std::ios::app) << "grown";
    EXPECT_EQ(read_file(*file, buffer, sizeof buffer), 5);
    EXPECT_EQ(read_file_at(*file, 1, buffer, sizeof buffer), 4);
    close_file(*file);
}

// A file that cannot be opened for want of a descriptor is told from one that cannot be opened;
// and the descriptors free are those under the limit that are not in use.
TEST_F(OpenAndRead, NoDescriptorFreeIsToldApart) {
    std::ofstream(path_, std::ios::binary) << "x\n";
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const std::uint64_t free_before = open_files_free();
    const int extra = ::open(path_.c_str(), O_RDONLY);
    ASSERT_GE(extra, 0);
    EXPECT_EQ(open_files_free(), free_before - 1);
    ASSERT_GT(free_before, 8u);
    const OpenedFile missing = open_file(path_ + ".missing");
    EXPECT_FALSE(missing.file.has_value());
    EXPECT_FALSE(missing.no_descriptor_free);

    // Under a limit just above what is in use, every descriptor left is taken.
    const std::uint64_t allowed = before.rlim_cur == RLIM_INFINITY ? 1 << 20 : before.rlim_cur;
    struct rlimit lowered = before;
    lowered.rlim_cur = static_cast<rlim_t>(allowed - free_before + 4);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> taken = {extra};
    for (int more; (more = ::open(path_.c_str(), O_RDONLY)) >= 0;) {
        taken.push_back(more);
    }
    const std::uint64_t free_at_limit = open_files_free();
    const OpenedFile refused = open_file(path_);
    ::close(taken.back());
    const std::uint64_t free_after_close = open_files_free();
    const OpenedFile opened = open_file(path_);
    taken.pop_back();
    for (const int descriptor : taken) {
        ::close(descriptor);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(free_at_limit, 0u);
    EXPECT_EQ(free_after_close, 1u);
    EXPECT_FALSE(refused.file.has_value());
    EXPECT_TRUE(refused.no_descriptor_free);
    ASSERT_TRUE(opened.file.has_value());
    close_file(*opened.file);
}

// A mapping reads the file's bytes where they lie, and says how many faults it took. Once the file
// is cut short, what was cut off reads as NULs instead of ending the program, and the thread is
// told; what is still in the file reads as before.
TEST_F(OpenAndRead, MappingReadsInPlaceAndNulsWhereTheFileWasCutShort) {
    const std::size_t part = mapping_alignment;
    std::ofstream(path_, std::ios::binary)
        << std::string(part, 'a') << std::string(part, 'b') << std::string(part, 'c');
    std::optional<FileHandle> file = open_file(path_).file;
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(map_file(*file, 1, part).has_value()) << "not at a multiple of the alignment";

    forget_files_cut_short();
    std::optional<FileMapping> mapping = map_file(*file, part, 2 * part);
    ASSERT_TRUE(mapping.has_value());
    EXPECT_EQ(mapping->size, 2 * part);
    // Which tells whether the system put the pages in place whole or a few at a time.
    EXPECT_GE(mapping->faults, 1) << "the faults that putting the pages in place took";
    EXPECT_EQ(mapping->bytes[0], 'b');
    EXPECT_EQ(mapping->bytes[2 * part - 1], 'c');
    EXPECT_FALSE(mapping_found_file_cut_short());

    fs::resize_file(path_, part + 100);
    const volatile unsigned char* bytes = mapping->bytes;
    EXPECT_EQ(bytes[99], 'b') << "still in the file";
    EXPECT_EQ(bytes[part / 2], 0) << "cut off";
    EXPECT_EQ(bytes[2 * part - 1], 0) << "cut off";
    EXPECT_TRUE(mapping_found_file_cut_short());
    unmap_file(*mapping);
    EXPECT_TRUE(mapping_found_file_cut_short()) << "until forgotten";
    forget_files_cut_short();
    EXPECT_FALSE(mapping_found_file_cut_short());
    close_file(*file);
}

// Where reads fail for a test, no mapping is made that would reach the failure.
TEST_F(OpenAndRead, NoMappingReachesAReadThatFailsForATest) {
    std::ofstream(path_, std::ios::binary) << std::string(2 * mapping_alignment, 'a');
    std::optional<FileHandle> file = open_file(path_).file;
    ASSERT_TRUE(file.has_value());
    fail_reads_from_for_testing(mapping_alignment + 1);
    const std::optional<FileMapping> reaching = map_file(*file, 0, 2 * mapping_alignment);
    const std::optional<FileMapping> before = map_file(*file, 0, mapping_alignment);
    fail_reads_from_for_testing(no_failing_reads);
    EXPECT_FALSE(reaching.has_value());
    ASSERT_TRUE(before.has_value());
    unmap_file(*before);
    close_file(*file);
}

// A thread runs its body with a stack of the size asked for, whatever the program's own.
TEST(StartThread, RunsTheBodyWithItsOwnStack) {
    struct Seen {
        bool ran = false;
        std::size_t stack = 0;
    } seen;
    const auto body = [](void* given) {
        auto& seen = *static_cast<Seen*>(given);
        pthread_attr_t attributes;
        if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
            ::pthread_attr_getstacksize(&attributes, &seen.stack);
            ::pthread_attr_destroy(&attributes);
        }
        seen.ran = true;
    };
    const std::optional<ThreadHandle> thread = start_thread(body, &seen, 300 << 10);
    ASSERT_TRUE(thread.has_value());
    join_thread(*thread);
    EXPECT_TRUE(seen.ran);
    EXPECT_GE(seen.stack, std::size_t{300} << 10);
    EXPECT_LT(seen.stack, std::size_t{1} << 20);
}

TEST(CompareDirectoryNames, IsByteOrder) {
    EXPECT_LT(compare_directory_names("B", "a"), 0);
    EXPECT_LT(compare_directory_names("a", "ab"), 0);
    EXPECT_GT(compare_directory_names("\xC3\xA9", "z"), 0);
    EXPECT_EQ(compare_directory_names("net", "net"), 0);
    EXPECT_NE(compare_directory_names("net", "NET"), 0);
}

}  // namespace

namespace {

std::string name_of_directory(int index) {
    return std::string(1, 'd').append(std::to_string(index));
}

// The directories of a walk, held open: a file found in one stays openable after the walk has
// left it, for as long as it is shared, but only in the directory the walk found; and the
// directories so kept are few.
TEST(WalkDirectories, AFileSharedOutKeepsItsDirectoryOpenUntilItIsOpened) {
    const std::string top = ::testing::TempDir() + "quesk_platform_shared/";
    std::error_code ignored;
    fs::remove_all(top, ignored);
    constexpr int directories = 5;
    for (int index = 0; index < directories; ++index) {
        const std::string directory = top + name_of_directory(index);
        fs::create_directories(directory);
        std::ofstream(directory + "/f.c") << index << '\n';
    }
    std::string path;
    const std::optional<WalkDirectory> start =
        open_walk_start(SearchPattern{top, "*", false}, path);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(path, top);
    std::vector<std::string> system_paths;
    std::vector<SharedDirectory> shared;
    for (int index = 0; index < directories; ++index) {
        const std::optional<WalkDirectory> below =
            open_walk_subdirectory(*start, name_of_directory(index), false, nullptr);
        ASSERT_TRUE(below.has_value());
        const std::string below_path = path + name_of_directory(index) + "/";
        const std::optional<FoundFile> found = find_first_in(*below, below_path, "*.c");
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->path, below_path + "f.c");
        system_paths.emplace_back(found->system_path);
        shared.emplace_back(found->system_path);
        close_walk_directory(*below);
    }
    // Files waiting in many directories keep only where the walk started open.
    EXPECT_TRUE(room_for_shared_directory());
    // A directory gone from the tree, or another in its place, holds no file of the walk's.
    fs::rename(top + "d0", top + "gone");
    fs::rename(top + "d1", top + "away");
    fs::create_directory_symlink(top + "d2", top + "d1");
    for (int index = 0; index < directories; ++index) {
        const std::optional<FileHandle> file = open_file(system_paths[index]).file;
        shared[index] = SharedDirectory();
        if (index < 2) {
            EXPECT_FALSE(file.has_value()) << index;
            continue;
        }
        ASSERT_TRUE(file.has_value()) << index;
        char digit = 0;
        FileHandle handle = *file;
        EXPECT_EQ(read_file(handle, reinterpret_cast<unsigned char*>(&digit), 1), 1);
        EXPECT_EQ(digit, '0' + index);
        close_file(*file);
    }
    EXPECT_TRUE(room_for_shared_directory());
    close_walk_directory(*start);
    // Once let go of, a directory is closed: what named a file in it names none.
    EXPECT_FALSE(open_file(system_paths[2]).file.has_value());
    fs::remove_all(top, ignored);
}

TEST(WalkDirectories, GoesIntoASubdirectoryOnlyAsItWasListed) {
    const std::string top = ::testing::TempDir() + "quesk_platform_listed/";
    std::error_code ignored;
    fs::remove_all(top, ignored);
    fs::create_directories(top + "real");
    fs::create_directories(top + "other");
    fs::create_directory_symlink(top + "real", top + "link");
    std::string path;
    const std::optional<WalkDirectory> start =
        open_walk_start(SearchPattern{top, "*", false}, path);
    ASSERT_TRUE(start.has_value());
    std::string names;
    std::vector<DirectoryIdentity> identities;
    ASSERT_TRUE(list_walk_subdirectories(*start, "real", names, identities));
    EXPECT_EQ(names, "real\0"s);
    ASSERT_EQ(identities.size(), 1u);
    // A link is followed only as a typed name; a directory must be the one listed.
    EXPECT_FALSE(open_walk_subdirectory(*start, "link", false, nullptr).has_value());
    const std::optional<WalkDirectory> followed =
        open_walk_subdirectory(*start, "link", true, &identities[0]);
    ASSERT_TRUE(followed.has_value());
    close_walk_directory(*followed);
    EXPECT_FALSE(open_walk_subdirectory(*start, "other", false, &identities[0]).has_value());
    close_walk_directory(*start);
    fs::remove_all(top, ignored);
}

}  // namespace
