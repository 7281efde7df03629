// What QUESK needs of the operating system: a directory search, reading files, and standard
// streams that pass bytes through unchanged. One implementation per platform, chosen at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One file found by the directory search. Both views stay valid until the next search call.
struct FoundFile {
    // The entry's name as the search reports it.
    std::string_view name;
    // The path to open it by.
    std::string_view path;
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

// Starts a search for the ordinary files that `pattern` names and gives the first, or none. A
// search still under way is dropped.
std::optional<FoundFile> find_first(const SearchPattern& pattern);

// The next file of the search under way, or none, which ends it.
std::optional<FoundFile> find_next();

struct FileHandle {
    std::intptr_t value;
};

// Opens an ordinary file for reading, or gives none.
std::optional<FileHandle> open_file(std::string_view path);

// Reads up to `capacity` bytes: the number read, 0 at the end of the file, below 0 on an error.
std::ptrdiff_t read_file(FileHandle file, unsigned char* buffer, std::size_t capacity);

void close_file(FileHandle file);

// Readies standard input and output to carry bytes unchanged, and makes a write to a closed pipe
// fail instead of ending the program.
void prepare_standard_streams();

// Reads what standard input holds next: the number of bytes read, 0 at the end of the input,
// below 0 on an error. What is typed at a Windows console arrives as UTF-8.
std::ptrdiff_t read_standard_input(unsigned char* buffer, std::size_t capacity);

// Writes all of `bytes` to standard output; false when that fails. On a Windows console the
// UTF-8 text is shown as its characters.
bool write_standard_output(std::string_view bytes);

// True when standard output goes to a terminal, where rows should appear as they are counted.
bool standard_output_is_terminal();
