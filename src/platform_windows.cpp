// The platform layer on Windows. The directory search is the system's own find-first/find-next,
// so names match by its rules (wildcards in the last part, letters in either case) and come in
// the order it gives them. Names are the system's ANSI bytes.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <limits>

#include "platform.h"

namespace {

// Entries with any of these never match: only ordinary files do, read-only and archived ones
// included. A directory that is a reparse point carries the directory attribute too.
constexpr DWORD never_matching_attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

HANDLE search_handle = INVALID_HANDLE_VALUE;
WIN32_FIND_DATAA found_entry;
// The directory searched, as typed: what a found name is opened by.
std::string directory_prefix;
std::string found_path;
// Paths are handed to the system with a terminating NUL.
std::string path_buffer;

void end_search() {
    if (search_handle != INVALID_HANDLE_VALUE) {
        ::FindClose(search_handle);
        search_handle = INVALID_HANDLE_VALUE;
    }
}

bool is_ordinary_file(const WIN32_FIND_DATAA& entry) {
    return (entry.dwFileAttributes & never_matching_attributes) == 0;
}

// The entry just read if it is an ordinary file, else the next one that is, or none.
std::optional<FoundFile> this_or_next_ordinary_file() {
    while (!is_ordinary_file(found_entry)) {
        if (!::FindNextFileA(search_handle, &found_entry)) {
            end_search();
            return std::nullopt;
        }
    }
    const std::string_view name = found_entry.cFileName;
    found_path.assign(directory_prefix).append(name);
    return FoundFile{name, found_path};
}

}  // namespace

std::optional<FoundFile> find_first(const SearchPattern& pattern) {
    end_search();
    // A NUL would end the name the system is given.
    if (pattern.directory.find('\0') != std::string_view::npos ||
        pattern.last_part.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    path_buffer.assign(pattern.directory).append(pattern.last_part);
    search_handle = ::FindFirstFileA(path_buffer.c_str(), &found_entry);
    if (search_handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    directory_prefix.assign(pattern.directory);
    return this_or_next_ordinary_file();
}

std::optional<FoundFile> find_next() {
    if (search_handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    if (!::FindNextFileA(search_handle, &found_entry)) {
        end_search();
        return std::nullopt;
    }
    return this_or_next_ordinary_file();
}

namespace {

// A wildcard enters none of these: a link, junction or mount point carries the reparse-point
// attribute, and hidden and system directories are the system's own.
constexpr DWORD never_entered_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;

bool is_enterable_directory(const WIN32_FIND_DATAA& entry) {
    const std::string_view name = entry.cFileName;
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (entry.dwFileAttributes & never_entered_attributes) == 0 && name != "." && name != "..";
}

std::string listed_pattern;

unsigned char fold_letter(char character) {
    const auto byte = static_cast<unsigned char>(character);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

}  // namespace

bool list_subdirectories(const SearchPattern& pattern, std::string& names) {
    if (pattern.last_part.empty() || pattern.directory.find('\0') != std::string_view::npos ||
        pattern.last_part.find('\0') != std::string_view::npos) {
        return false;
    }
    // The part is the search's own pattern, so that the system's rules decide what it matches.
    listed_pattern.assign(pattern.directory).append(pattern.last_part);
    WIN32_FIND_DATAA entry;
    const HANDLE search =
        ::FindFirstFileExA(listed_pattern.c_str(), FindExInfoBasic, &entry,
                           FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        if (is_enterable_directory(entry)) {
            names.append(entry.cFileName);
            names.push_back('\0');
        }
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    return true;
}

int compare_directory_names(std::string_view left, std::string_view right) {
    const std::size_t shorter = left.size() < right.size() ? left.size() : right.size();
    for (std::size_t at = 0; at < shorter; ++at) {
        const unsigned char left_byte = fold_letter(left[at]);
        const unsigned char right_byte = fold_letter(right[at]);
        if (left_byte != right_byte) {
            return left_byte < right_byte ? -1 : 1;
        }
    }
    return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

std::optional<FileHandle> open_file(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    path_buffer.assign(path);
    const HANDLE file = ::CreateFileA(path_buffer.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // Only files on a disk are counted: never a device, a pipe or the console.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return std::nullopt;
    }
    return FileHandle{reinterpret_cast<std::intptr_t>(file)};
}

std::ptrdiff_t read_file(FileHandle file, unsigned char* buffer, std::size_t capacity) {
    constexpr std::size_t largest_read = std::numeric_limits<DWORD>::max();
    const DWORD wanted = static_cast<DWORD>(capacity < largest_read ? capacity : largest_read);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file.value), buffer, wanted, &got, nullptr)) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

void close_file(FileHandle file) {
    ::CloseHandle(reinterpret_cast<HANDLE>(file.value));
}

void prepare_standard_streams() {
    // Binary mode on all three: the program writes its own carriage returns, which text mode would
    // double, and reads input bytes as they are, so that its own text rules apply. A write to a
    // closed pipe fails here without ending the program.
    // A stream that was never opened has no descriptor, and is left alone.
    for (std::FILE* stream : {stdout, stdin, stderr}) {
        const int descriptor = _fileno(stream);
        if (descriptor >= 0) {
            _setmode(descriptor, _O_BINARY);
        }
    }
}

bool standard_output_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool standard_error_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool is_directory(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return false;
    }
    path_buffer.assign(path);
    const DWORD attributes = ::GetFileAttributesA(path_buffer.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
