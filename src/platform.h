// What QUESK needs of the operating system: a directory search, reading files, and standard
// streams that pass bytes through unchanged. One implementation per platform, chosen at build time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One file found by the directory search. The views stay valid until the next search call.
struct FoundFile {
    // The entry's name as the search reports it.
    std::string_view name;
    // The directory as typed and the entry's name: the file as the user would name it.
    std::string_view path;
    // What to open it by: a plain value, good on any thread and after the search has moved on.
    // On POSIX `path` itself, or for a file a walk found, a directory the walk holds open (where
    // it started, or the file's own) and the way from there, in a form only the platform layer
    // reads, good while that directory is held (see `SharedDirectory`); on Windows the absolute
    // \\?\ form of the directory and the entry's name exactly as the search gave it, so that no
    // rule of the system reads it differently.
    std::string_view system_path;
};

// A pattern as the name expansion split it for the directory search: `directory` followed by
// `last_part` is the pattern exactly as typed, leading blanks included, so nothing here needs to
// take it apart again.
struct SearchPattern {
    // Where to search, as typed: up to and including the last '\' or '/', or else up to and
    // including the colon of the drive, or else empty for the current directory.
    std::string_view directory;
    // The names to give, possibly with wildcards.
    std::string_view last_part;
    // After any leading blanks the pattern begins with a drive letter and a colon.
    bool names_a_drive = false;
};

// True where a name may begin with a drive, a letter and a colon (Windows). Elsewhere a colon is a
// character of a name like any other.
bool names_have_drives();

// Starts a search for the ordinary files that `pattern` names and gives the first, or none. A
// search still under way is dropped.
std::optional<FoundFile> find_first(const SearchPattern& pattern);

// The next file of the search under way, or none, which ends it.
std::optional<FoundFile> find_next();

// True when the last directory that this thread failed to open, to search it (`find_first`) or
// to walk it (`open_walk_start`, `open_walk_subdirectory`), could not be opened only because no
// descriptor was free: it may well open once another file is closed, and is not one that cannot
// be read.
bool directory_lacked_descriptor();

// When a search for `pattern` would only look up one name, the file it gives should that name
// prove an ordinary file, without asking the system yet: the caller asks `is_ordinary_file` later,
// on any thread, before it opens the file. Drops any search under way, as `find_first` does. None
// where the search itself must be made: a wildcard, or a system whose search gives the name as
// stored (Windows gives its case).
std::optional<FoundFile> file_to_look_up(const SearchPattern& pattern);

// True when `system_path` names an ordinary file, the kind a search gives. Asked before a file is
// opened, since opening a device only to reject it can have effects of its own.
bool is_ordinary_file(std::string_view system_path);

// Appends to `names` the subdirectories of `pattern.directory` whose names `pattern.last_part`
// matches, by the same rules as a file search, each name followed by a NUL, in no set order. Only
// directories a wildcard may enter are given, so that a walk stays inside its tree and cannot
// loop: never "." or "..", a symbolic link, a junction or another reparse point; on POSIX no
// name that begins with '.' unless the part does, on Windows no hidden or system directory. False,
// with nothing appended, when the directory cannot be read. Leaves a file search alone. The
// listings that follow a file search of the same directory, or another listing of it, may be
// answered from the same read of the directory (so a walk reads each directory once).
bool list_subdirectories(const SearchPattern& pattern, std::string& names);

// A directory a walk is in: on POSIX held open, so that nothing the system is given grows with
// the depth of the tree and no directory is found again by a path that may have changed; on
// Windows its absolute \\?\ form. Only the platform layer knows what it holds.
struct WalkDirectory {
    std::int32_t slot = -1;
};

// What tells one directory from another while it stays where it is.
struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Opens the directory where a walk starts, `pattern.directory` as typed, read by the system's
// usual rules; and sets `path` to it as the paths of the files found show it (FoundFile::path).
std::optional<WalkDirectory> open_walk_start(const SearchPattern& pattern, std::string& path);

// Opens the subdirectory `name` of `parent`. A name typed in the pattern (`follow_link`) is
// followed whatever it is, as in a plain name; any other is opened only as a directory of its own,
// never through a link. With `expected`, it must be that directory still, or none is given.
std::optional<WalkDirectory> open_walk_subdirectory(WalkDirectory parent, std::string_view name,
                                                    bool follow_link,
                                                    const DirectoryIdentity* expected);

DirectoryIdentity identity_of(WalkDirectory directory);

// The walk is done with the directory. The files found in it that wait to be opened keep it open
// while they are shared (see `SharedDirectory`).
void close_walk_directory(WalkDirectory directory);

// Appends a subdirectory's name and `separator`, the one typed last, to `path`, a directory of
// the walk as the paths of its files show it.
void append_walked_name(std::string& path, std::string_view name, char separator);

// Starts a search for the files of `directory` that `last_part` names, as `find_first` does for a
// directory named by its path; `path` is the directory as its files' paths show it. Continued by
// `find_next`.
std::optional<FoundFile> find_first_in(WalkDirectory directory, std::string_view path,
                                       std::string_view last_part);

// As `list_subdirectories`, for a directory a walk is in, with the identity of each name given
// appended to `identities`, in the same order.
bool list_walk_subdirectories(WalkDirectory directory, std::string_view part, std::string& names,
                              std::vector<DirectoryIdentity>& identities);

// Keeps the directory that `system_path` is relative to, if any, open while this lives: a found
// file that waits to be opened on another thread holds one.
class SharedDirectory {
  public:
    SharedDirectory() = default;
    explicit SharedDirectory(std::string_view system_path);
    SharedDirectory(SharedDirectory&& other) noexcept;
    SharedDirectory& operator=(SharedDirectory&& other) noexcept;
    SharedDirectory(const SharedDirectory&) = delete;
    SharedDirectory& operator=(const SharedDirectory&) = delete;
    ~SharedDirectory();

  private:
    std::int32_t slot_ = -1;
};

// The most directories a walk keeps open at once, with those kept for files waiting in them.
inline constexpr std::size_t most_walk_directories = 8;

// Whether a walk may keep directories open beyond those it holds, ahead of need: on each thread the
// directory it last opened a walked file in, up to `readers` directories at once that threads of
// the platform layer read ahead of the walk (see `read_ahead_subdirectory`), at most
// `most_directories_read_at_once`, and up to `listings_held_open` of those read, kept open with
// their listings for the walk to take, at most `most_listings_held_open`. None unless `allowed`,
// as at the start. Allowed only while descriptors are plentiful: each such directory takes one
// beyond those the run counts on. A reader with nothing to read waits `readers_wait_awake` for
// more before it sleeps.
void allow_directories_ahead(bool allowed, std::size_t readers, std::size_t listings_held_open = 0,
                             std::chrono::microseconds readers_wait_awake = {});

// The most directories read ahead at once, each open while it is read: more threads reading
// directories ahead than this did not make a walk of a tree not in memory any faster.
inline constexpr std::size_t most_directories_read_at_once = 2;

// The most directories read ahead and kept open with their listings until the walk takes them:
// as many as may be read ahead and held at once.
inline constexpr std::size_t most_listings_held_open = 64;

// Asks for the subdirectory `name` of the walk's directory `directory`, whose files' paths `path`
// shows, to be read on another thread ahead of the walk, so that its listing is ready when the walk
// comes to it: the next `find_first_in` or `list_walk_subdirectories` of it is then answered from
// that read, if what was read is `expected` (what the listing that gave the name found) and the
// directory the walk has opened. With `walked_alike`, every subdirectory below `name` that a
// wildcard may enter is walked alike, in the order of `compare_directory_names`: they may be read
// ahead too, without being asked for. The readers take first what the walk comes to first. False
// when no more can be read ahead now, or not at all: the walk then reads the directory itself.
bool read_ahead_subdirectory(WalkDirectory directory, std::string_view path, std::string_view name,
                             const DirectoryIdentity& expected, bool walked_alike);

// The walk goes into the subdirectory `entering` of `directory` (whose files' paths `path`
// shows), past every directory before it; or, when `entering` is empty, it leaves `directory`,
// past every directory below it. What was read ahead of those and not taken is dropped.
void drop_read_ahead(WalkDirectory directory, std::string_view path, std::string_view entering);

// The walk is over: whatever was read ahead for it is dropped, and its readers end.
void stop_reading_ahead();

// False while so many directories are kept open for the files waiting in them that a walk should
// not give files from another before some of those are opened.
bool room_for_shared_directory();

// The order of the directories of a walk, below 0, 0 or above 0 as for strcmp: byte by byte on
// POSIX; on Windows letters in either case alike, and 0 for two names of the same directory.
int compare_directory_names(std::string_view left, std::string_view right);

// One open file. Several may be open at once, each read by one thread with `read_file`, or by
// several threads at once with `read_file_at`.
struct FileHandle {
    std::intptr_t value = 0;
    // The file's size when it was opened. 0 says nothing: the files under /proc say 0 whatever
    // they hold.
    std::uint64_t size_at_open = 0;
    // How much `read_file` has given. Once the size at open has been read the file is taken to
    // end there, which saves the read that would only report its end.
    std::uint64_t read_so_far = 0;
};

// What opening a file gave: the file, or none and whether that was for want of a descriptor.
struct OpenedFile {
    std::optional<FileHandle> file;
    // The program, or the system, has as many files open as it may: the file itself may well open
    // once another one is closed.
    bool no_descriptor_free = false;
};

// Opens an ordinary file for reading. `path` is a `system_path` of the search, or any path the
// system takes.
OpenedFile open_file(std::string_view path);

// Reads the next bytes, up to `capacity`: the number read, 0 at the end of the file, below 0 on an
// error. A file whose size at open says something ends there: what is appended later is not read.
std::ptrdiff_t read_file(FileHandle& file, unsigned char* buffer, std::size_t capacity);

// Reads up to `capacity` bytes from `offset` on, without moving where `read_file` goes on: the
// number read, 0 at or past the end of the file (its size at open, when that says something),
// below 0 on an error.
std::ptrdiff_t read_file_at(const FileHandle& file, std::uint64_t offset, unsigned char* buffer,
                            std::size_t capacity);

void close_file(const FileHandle& file);

// A part of an open file mapped into memory, to be read in place with no copy.
struct FileMapping {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    // How many faults putting the mapping in place took, below 0 where the system does not say:
    // one for each large page of the page cache taken whole, else one for each few pages.
    long faults = -1;
};

// Where mappings may begin in a file: at a multiple of this.
inline constexpr std::size_t mapping_alignment = std::size_t{1} << 16;

// Maps `size` bytes of `file` from `offset`, a multiple of `mapping_alignment`, for the calling
// thread to read, one mapping at a time. None where the platform maps no files or the system
// will not. A file may be cut short while it is mapped, where a read would find it ended: then
// what was cut off reads as NULs, and `mapping_found_file_cut_short` says so from then on, at the
// latest once the mapping is dropped, so that what was read from the mapping is known not to be
// the file's.
std::optional<FileMapping> map_file(const FileHandle& file, std::uint64_t offset, std::size_t size);
void unmap_file(const FileMapping& mapping);

// Whether a mapping of this thread's found its file cut short since the last
// `forget_files_cut_short`.
bool mapping_found_file_cut_short();
void forget_files_cut_short();

// Opens anything that can be read from its start to its end: an ordinary file, a pipe, a device.
// A list of names may come from a pipe that another program fills. None when it cannot be opened;
// `last_error_text` then says why.
std::optional<FileHandle> open_to_read_through(std::string_view path);

// Why the last call of this thread to the system failed, in the system's own words.
std::string last_error_text();

// The number of processors this program may run on (at least 1): on Linux those of its affinity
// mask (elsewhere on POSIX those online), on Windows the active processors.
unsigned processors_available();

// How many more files this program may open now: on POSIX its limit on descriptors less the
// descriptors in use, the standard streams and whatever else it was started with among them.
std::uint64_t open_files_free();

// A thread started by `start_thread`.
struct ThreadHandle {
    std::uintptr_t value = 0;
};

// Runs `body(argument)` on a thread of its own, with a stack of `stack_size` bytes (or the least
// the system takes), whatever stack the program itself was given, on a processor of its own where
// one is idle. None when the system cannot start it, for a limit on threads or on memory.
std::optional<ThreadHandle> start_thread(void (*body)(void*), void* argument,
                                         std::size_t stack_size);

// Waits for the thread to end.
void join_thread(ThreadHandle thread);

// Readies standard input, output and error to carry bytes unchanged, and makes a write to a
// closed pipe, or past the limit on a file's size, fail instead of ending the program. A write to
// a standard stream that cannot take more now (one set not to block) waits until it can.
void prepare_standard_streams();

// Reads what standard input holds next: the number of bytes read, 0 at the end of the input,
// below 0 on an error. What is typed at a Windows console arrives as UTF-8.
std::ptrdiff_t read_standard_input(unsigned char* buffer, std::size_t capacity);

// Writes all of `bytes` to standard output, or standard error; false when that fails. On a
// Windows console the UTF-8 text is shown as its characters.
bool write_standard_output(std::string_view bytes);
bool write_standard_error(std::string_view bytes);

// True when standard output goes to a terminal, where rows should appear as they are counted.
bool standard_output_is_terminal();

// True when standard error goes to a terminal (on Windows, a console), where someone reads it.
bool standard_error_is_terminal();

// The conventions of the system that people expect: on Windows every line ends in CR LF and
// examples are for cmd.exe; on POSIX the lines of standard error end in LF, as other tools' do,
// and examples are for a POSIX shell.
enum class Conventions { posix, windows };
Conventions system_conventions();

// True when `path` names a directory, its separators read as the directory search reads them.
bool is_directory(std::string_view path);

// The value of the environment variable `name` (plain ASCII), empty when it is not set; in UTF-8
// on every system, as the arguments are.
std::string environment_value(const char* name);
