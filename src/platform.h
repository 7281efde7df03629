// What QUESK needs of the operating system: a directory search, reading files, and standard
// streams that pass bytes through unchanged. One implementation per platform, chosen at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One file found by the directory search. The views stay valid until the next search call.
struct FoundFile {
    // The entry's name as the search reports it.
    std::string_view name;
    // The directory as typed and the entry's name: the file as the user would name it.
    std::string_view path;
    // What to open it by: a plain value, good on any thread and after the search has moved on.
    // On POSIX `path` itself; on Windows the absolute \\?\ form of the directory and the entry's
    // name exactly as the search gave it, so that no rule of the system reads it differently.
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
// the system takes), whatever stack the program itself was given. None when the system cannot
// start it, for a limit on threads or on memory.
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

// True when `path` names a directory, its separators read as the directory search reads them.
bool is_directory(std::string_view path);

// The value of the environment variable `name` (plain ASCII), empty when it is not set; in UTF-8
// on every system, as the arguments are.
std::string environment_value(const char* name);
