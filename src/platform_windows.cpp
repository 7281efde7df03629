// The platform layer on Windows. The directory search is the system's own find-first/find-next,
// so names match by its rules (wildcards in the last part, letters in either case) and come in
// the order it gives them. Names are the system's ANSI bytes.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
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
// Paths that the search and its checks hand to the system, with a terminating NUL.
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

// The longest path the system takes, in its \\?\ form, and the terminating NUL.
constexpr std::size_t longest_path = 32767;

std::optional<FileHandle> open_file(std::string_view path) {
    // On the stack: files are opened on several threads at once.
    char terminated_path[longest_path + 1];
    if (path.size() > longest_path || path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::memcpy(terminated_path, path.data(), path.size());
    terminated_path[path.size()] = '\0';
    const HANDLE file = ::CreateFileA(terminated_path, GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // Only files on a disk are counted: never a device, a pipe or the console.
    LARGE_INTEGER size;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
        ::CloseHandle(file);
        return std::nullopt;
    }
    return FileHandle{reinterpret_cast<std::intptr_t>(file),
                      static_cast<std::uint64_t>(size.QuadPart), 0};
}

namespace {

DWORD read_size(std::size_t capacity) {
    constexpr std::size_t largest_read = std::numeric_limits<DWORD>::max();
    return static_cast<DWORD>(capacity < largest_read ? capacity : largest_read);
}

}  // namespace

std::ptrdiff_t read_file(FileHandle& file, unsigned char* buffer, std::size_t capacity) {
    if (file.size_at_open > 0 && file.read_so_far >= file.size_at_open) {
        return 0;
    }
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file.value), buffer, read_size(capacity), &got,
                    nullptr)) {
        return -1;
    }
    file.read_so_far += got;
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t read_file_at(const FileHandle& file, std::uint64_t offset, unsigned char* buffer,
                            std::size_t capacity) {
    // The offset travels in the OVERLAPPED record; on a handle opened for plain reads the call
    // still waits for its bytes. Only `read_file_at` reads a file that it is used on.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file.value), buffer, read_size(capacity), &got, &at)) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

void close_file(const FileHandle& file) {
    ::CloseHandle(reinterpret_cast<HANDLE>(file.value));
}

unsigned processors_available() {
    const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? static_cast<unsigned>(active) : 1;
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
