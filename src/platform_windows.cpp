// The platform layer on Windows. The directory search is the system's own find-first/find-next,
// so names match by its rules (wildcards in the last part, letters in either case) and come in
// the order it gives them. The system is spoken to only through its wide-character calls: names
// are UTF-8 inside and UTF-16 from here on.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "read_ahead.h"
#include "text_encoding.h"

namespace {

// Entries with any of these never match: only ordinary files do, read-only and archived ones
// included. A directory that is a reparse point carries the directory attribute too.
constexpr DWORD never_matching_attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

HANDLE search_handle = INVALID_HANDLE_VALUE;
WIN32_FIND_DATAW found_entry;
// The directory searched, in the form the system is given it (see `long_path_form`), ending in a
// backslash, in UTF-16 and in UTF-8; and as typed.
std::wstring search_directory;
std::string search_directory_utf8;
std::string typed_directory;
std::wstring search_path;
std::string found_name;
std::string found_path;
std::string found_system_path;

constexpr std::wstring_view verbatim_prefix = L"\\\\?\\";
constexpr std::wstring_view device_prefix = L"\\\\.\\";
constexpr std::wstring_view share_prefix = L"\\\\";
constexpr std::wstring_view verbatim_share_prefix = L"\\\\?\\UNC\\";

// Kept from call to call, so that a walk through many directories soon allocates for none.
std::wstring typed_units;
std::wstring absolute;

// `directory` as typed, made absolute, in the form that no length limit applies to and that the
// system takes exactly as written: \\?\ before a path on a drive, \\?\UNC\ before a share. The
// system reads the typed directory here by its usual rules (either separator, "." and "..", the
// current directory of each drive); the names below it keep their trailing dots and blanks.
bool long_path_form(std::string_view directory, std::wstring& form) {
    typed_units.clear();
    append_utf16(directory.empty() ? std::string_view(".") : directory, typed_units);
    // Already in that form: the system's rules would only take from it what it keeps as written,
    // a trailing dot or blank of a part.
    if (std::wstring_view(typed_units).starts_with(verbatim_prefix)) {
        form.assign(typed_units);
        if (form.back() != L'\\') {
            form.push_back(L'\\');
        }
        return true;
    }
    absolute.resize(std::max<std::size_t>(absolute.capacity(), MAX_PATH));
    for (;;) {
        const DWORD length = ::GetFullPathNameW(
            typed_units.c_str(), static_cast<DWORD>(absolute.size()), absolute.data(), nullptr);
        if (length == 0) {
            return false;
        }
        const bool fitted = length < absolute.size();
        absolute.resize(length);
        if (fitted) {
            break;
        }
    }
    const std::wstring_view full = absolute;
    if (full.starts_with(verbatim_prefix) || full.starts_with(device_prefix)) {
        form.assign(full);
    } else if (full.starts_with(share_prefix)) {
        form.assign(verbatim_share_prefix).append(full.substr(share_prefix.size()));
    } else {
        form.assign(verbatim_prefix).append(full);
    }
    if (form.back() != L'\\') {
        form.push_back(L'\\');
    }
    return true;
}

// One name a search found: an ordinary file, or a subdirectory with its identity.
struct ListedName {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    DirectoryIdentity identity;
};

// What the searches of one directory that a walk makes found, made ahead of the walk by a reader
// (see `read_ahead_subdirectory`).
struct DirectoryListing {
    // The names, each followed by a NUL, in UTF-8.
    std::string names;
    // The ordinary files that the walk's last part names, in the order the search gave them.
    std::vector<ListedName> files;
    // Every subdirectory that a wildcard may enter.
    std::vector<ListedName> directories;
};

std::string_view name_in(const DirectoryListing& listing, const ListedName& listed) {
    return std::string_view(listing.names).substr(listed.offset, listed.size);
}

// The listing read ahead of the directory that the walk holds in `slot`, in its `generation`
// (see `take_read_ahead`): the walk's file search there and its listing of every subdirectory
// are answered from it. `giving_files` while the file search answered from it is under way.
struct TakenListing {
    std::int32_t slot = -1;
    std::uint32_t generation = 0;
    DirectoryListing listing;
    bool giving_files = false;
    std::size_t next_file = 0;
};
TakenListing taken;

void end_search() {
    if (search_handle != INVALID_HANDLE_VALUE) {
        ::FindClose(search_handle);
        search_handle = INVALID_HANDLE_VALUE;
    }
    taken.giving_files = false;
}

bool has_ordinary_attributes(DWORD attributes) {
    return (attributes & never_matching_attributes) == 0;
}

bool is_ordinary_file(const WIN32_FIND_DATAW& entry) {
    return has_ordinary_attributes(entry.dwFileAttributes);
}

// `path` in UTF-16 with a NUL after it, in a buffer of the calling thread's own, since files are
// looked up and opened on several threads at once; none when it holds a NUL of its own.
const wchar_t* wide_path_of(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return nullptr;
    }
    thread_local std::wstring wide_path;
    wide_path.clear();
    append_utf16(path, wide_path);
    return wide_path.c_str();
}

// The file `found_name` of the directory searched. It is opened by that directory and the name
// exactly as the search gave it, so that a name the system would otherwise read differently (a
// trailing dot or blank) opens the file found.
FoundFile found_file_named() {
    found_path.assign(typed_directory).append(found_name);
    found_system_path.assign(search_directory_utf8).append(found_name);
    return FoundFile{found_name, found_path, found_system_path};
}

// The entry just read if it is an ordinary file, else the next one that is, or none.
std::optional<FoundFile> this_or_next_ordinary_file() {
    while (!is_ordinary_file(found_entry)) {
        if (!::FindNextFileW(search_handle, &found_entry)) {
            end_search();
            return std::nullopt;
        }
    }
    found_name.clear();
    append_utf8(std::wstring_view(found_entry.cFileName), found_name);
    return found_file_named();
}

// The next file of a search answered from the listing taken, or none, which ends it.
std::optional<FoundFile> next_taken_file() {
    if (taken.next_file == taken.listing.files.size()) {
        taken.giving_files = false;
        return std::nullopt;
    }
    found_name.assign(name_in(taken.listing, taken.listing.files[taken.next_file++]));
    return found_file_named();
}

}  // namespace

bool names_have_drives() {
    return true;
}

namespace {

// Searches `search_directory`, in the system's form, for the files `last_part` names; `directory`
// is the same as the found files' paths show it.
std::optional<FoundFile> search_directory_for(std::string_view directory,
                                              std::string_view last_part) {
    search_path.assign(search_directory);
    append_utf16(last_part, search_path);
    search_handle = ::FindFirstFileExW(search_path.c_str(), FindExInfoBasic, &found_entry,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search_handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    search_directory_utf8.clear();
    append_utf8(std::wstring_view(search_directory), search_directory_utf8);
    typed_directory.assign(directory);
    return this_or_next_ordinary_file();
}

}  // namespace

std::optional<FoundFile> find_first(const SearchPattern& pattern) {
    end_search();
    // A NUL would end the name the system is given, and an empty name names no file.
    if (pattern.directory.find('\0') != std::string_view::npos ||
        pattern.last_part.find('\0') != std::string_view::npos || pattern.last_part.empty()) {
        return std::nullopt;
    }
    if (!long_path_form(pattern.directory, search_directory)) {
        return std::nullopt;
    }
    return search_directory_for(pattern.directory, pattern.last_part);
}

std::optional<FoundFile> find_next() {
    if (taken.giving_files) {
        return next_taken_file();
    }
    if (search_handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    if (!::FindNextFileW(search_handle, &found_entry)) {
        end_search();
        return std::nullopt;
    }
    return this_or_next_ordinary_file();
}

bool directory_lacked_descriptor() {
    // A walk holds no handle of a directory, and a search's handle is not one of a limited few.
    return false;
}

std::optional<FoundFile> file_to_look_up(const SearchPattern&) {
    // The search gives a name as stored, its case included, and passes over hidden files: only
    // the search itself can say what a plain name finds.
    end_search();
    return std::nullopt;
}

bool is_ordinary_file(std::string_view system_path) {
    const wchar_t* wide_path = wide_path_of(system_path);
    if (wide_path == nullptr) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(wide_path);
    return attributes != INVALID_FILE_ATTRIBUTES && has_ordinary_attributes(attributes);
}

namespace {

// A wildcard enters none of these: a link, junction or mount point carries the reparse-point
// attribute, and hidden and system directories are the system's own.
constexpr DWORD never_entered_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;

// What the listing for every subdirectory searches for.
constexpr std::wstring_view every_name = L"*";

bool is_enterable_directory(const WIN32_FIND_DATAW& entry) {
    const std::wstring_view name = entry.cFileName;
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (entry.dwFileAttributes & never_entered_attributes) == 0 && name != L"." &&
           name != L"..";
}

std::wstring listed_pattern;
std::wstring left_units;
std::wstring right_units;

// Appends to `names` the directories that `listed_pattern` names and a walk may enter, each
// followed by a NUL, and hands each entry to `also`. True when the listing could be read, none
// found included.
template <typename EachEntry>
bool list_enterable_directories(std::string& names, EachEntry also) {
    WIN32_FIND_DATAW entry;
    const HANDLE search =
        ::FindFirstFileExW(listed_pattern.c_str(), FindExInfoBasic, &entry,
                           FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        if (is_enterable_directory(entry)) {
            append_utf8(std::wstring_view(entry.cFileName), names);
            names.push_back('\0');
            also(entry);
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return true;
}

}  // namespace

bool list_subdirectories(const SearchPattern& pattern, std::string& names) {
    if (pattern.last_part.empty() || pattern.directory.find('\0') != std::string_view::npos ||
        pattern.last_part.find('\0') != std::string_view::npos) {
        return false;
    }
    // The part is the search's own pattern, so that the system's rules decide what it matches.
    if (!long_path_form(pattern.directory, listed_pattern)) {
        return false;
    }
    append_utf16(pattern.last_part, listed_pattern);
    return list_enterable_directories(names, [](const WIN32_FIND_DATAW&) {});
}

namespace {

// When a directory was made and last written: an entry made, removed or renamed in it changes
// the second, and a directory put in the place of another differs in the first.
struct DirectoryTimes {
    FILETIME created{};
    FILETIME written{};
};

bool same_times(const DirectoryTimes& left, const DirectoryTimes& right) {
    return ::CompareFileTime(&left.created, &right.created) == 0 &&
           ::CompareFileTime(&left.written, &right.written) == 0;
}

// The directories a walk is in, by their \\?\ form ending in a backslash: the walk's names are
// joined to it as found, so that a trailing dot or blank of a name stays. A walk holds three at
// most. Each slot counts the directories it has held, and keeps the times its directory had when
// the walk went in (see `take_read_ahead`).
// Apart, so that a walk let go of at exit touches nothing that has been destroyed.
bool walk_slot_in_use[8];
std::uint32_t walk_slot_generations[std::size(walk_slot_in_use)];
DirectoryTimes walk_slot_times[std::size(walk_slot_in_use)];
std::wstring walk_slot_forms[std::size(walk_slot_in_use)];

DirectoryIdentity identity_of_form(std::wstring_view form) {
    return {std::hash<std::wstring_view>{}(form), form.size()};
}

std::optional<WalkDirectory> hold_form(std::wstring_view form, const DirectoryTimes& times) {
    for (std::size_t slot = 0; slot < std::size(walk_slot_in_use); ++slot) {
        if (!walk_slot_in_use[slot]) {
            walk_slot_in_use[slot] = true;
            ++walk_slot_generations[slot];
            walk_slot_times[slot] = times;
            walk_slot_forms[slot].assign(form);
            return WalkDirectory{static_cast<std::int32_t>(slot)};
        }
    }
    return std::nullopt;
}

// True when `form` names a directory that a walk may go into, any directory with `follow_link`;
// `times` are then its own. Called on the readers too.
bool has_attributes_of_directory(const std::wstring& form, bool follow_link,
                                 DirectoryTimes& times) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(form.c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    const DWORD attributes = data.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (!follow_link && (attributes & never_entered_attributes) != 0)) {
        return false;
    }
    times = {data.ftCreationTime, data.ftLastWriteTime};
    return true;
}

std::wstring walk_form;

// Below 0, 0 or above 0 as for strcmp, for two names in UTF-16: ordinal and without regard to
// case, as the file system itself compares names (every letter, not only a to z, matches its
// other case).
int order_of_names(std::wstring_view left, std::wstring_view right) {
    const int order = ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()),
                                             right.data(), static_cast<int>(right.size()), TRUE);
    return order == CSTR_LESS_THAN ? -1 : order == CSTR_GREATER_THAN ? 1 : 0;
}

// The same for two names in UTF-8, by way of the caller's buffers.
int order_of_names(std::string_view left, std::string_view right, std::wstring& left_buffer,
                   std::wstring& right_buffer) {
    left_buffer.clear();
    append_utf16(left, left_buffer);
    right_buffer.clear();
    append_utf16(right, right_buffer);
    return order_of_names(std::wstring_view(left_buffer), std::wstring_view(right_buffer));
}

// Reading ahead (see read_ahead.h): reader threads make the searches of the subdirectories the
// walk comes to next that the walk would make there: the search for its files by the walk's last
// part, and the listing of every subdirectory, both by the system's own rules and from one search
// when the last part is "*". The walk answers its own from what a reader found, when the reader
// found there, by its attributes and times, the very directory the walk has just gone into; else
// it searches the directory itself.

// What is kept beside each record of the queue, at the same place.
struct ListedAhead {
    // The way from the walk's start, its names (in UTF-16) between backslashes, and the
    // directory's \\?\ form ending in a backslash; what the listing that gave it found there.
    std::wstring way;
    std::wstring form;
    DirectoryIdentity expected;
    DirectoryTimes times;
    DirectoryListing listing;
};

// A directory sought (see `ReadAheadCalls`): its way, its form and what the listing that gave it
// found there.
struct SoughtDirectory {
    std::wstring way;
    std::wstring form;
    DirectoryIdentity expected;
};

int walk_order_of(std::size_t left, std::size_t right);
bool is_sought(std::size_t place);
int sought_order(std::size_t place);
void take_sought(std::size_t place);
void read_directory_ahead(std::size_t place);
void sort_below(std::size_t place);
std::size_t bytes_at(std::size_t place);
bool seek_below(std::size_t place, std::uint32_t index);
void clear_listed(std::size_t place);

struct ReadingAhead {
    ReadAheadQueue queue{{.walk_order = walk_order_of,
                          .is_sought = is_sought,
                          .sought_order = sought_order,
                          .take_sought = take_sought,
                          .read = read_directory_ahead,
                          .sort_below = sort_below,
                          .bytes_of = bytes_at,
                          .seek_below = seek_below,
                          .clear = clear_listed},
                         read_ahead_count};
    ListedAhead listed[read_ahead_count];
    // The walk that reads ahead: its last part, as its file searches give it to the system, and
    // how much of its paths its start takes. Set while no reader runs.
    std::wstring file_part;
    std::string file_part_utf8;
    std::size_t start_path_size = 0;
    // The readers were started for this walk, or could not be.
    bool readers_tried = false;
    // The directories being asked for, by the walk (`asked`) and under the lock (`below`), and
    // the one sought, under the lock: one of those, or only a form when the walk takes what was
    // read.
    SoughtDirectory asked;
    SoughtDirectory below;
    std::wstring asked_name;
    std::wstring below_name;
    std::wstring passed_way;
    const std::wstring* sought_way = nullptr;
    const std::wstring* sought_form = nullptr;
    DirectoryIdentity sought_expected;
    // Whether the walk entering a subdirectory, or leaving a directory, has gone past
    // `passed_way` (see `drop_read_ahead`).
    bool passing_into = false;
};
// Never destroyed: the walk that name expansion keeps is let go of at exit, when the objects of
// this file may already have been.
alignas(ReadingAhead) unsigned char reading_ahead_storage[sizeof(ReadingAhead)];
ReadingAhead& reading_ahead = *new (reading_ahead_storage) ReadingAhead;
std::size_t readers_allowed = 0;
std::chrono::microseconds readers_wait_awake_allowed{0};

std::size_t bytes_of(const DirectoryListing& listing) {
    return listing.names.size() +
           (listing.files.size() + listing.directories.size()) * sizeof(ListedName);
}

void clear_listing(DirectoryListing& listing) {
    const std::size_t room =
        listing.names.capacity() +
        (listing.files.capacity() + listing.directories.capacity()) * sizeof(ListedName);
    if (room > read_ahead_room_kept) {
        std::string().swap(listing.names);
        std::vector<ListedName>().swap(listing.files);
        std::vector<ListedName>().swap(listing.directories);
    }
    listing.names.clear();
    listing.files.clear();
    listing.directories.clear();
}

int order_of_ways(std::wstring_view left, std::wstring_view right) {
    return walk_order(left, right, L'\\',
                      [](std::wstring_view left_name, std::wstring_view right_name) {
                          return order_of_names(left_name, right_name);
                      });
}

int walk_order_of(std::size_t left, std::size_t right) {
    return order_of_ways(reading_ahead.listed[left].way, reading_ahead.listed[right].way);
}

bool is_sought(std::size_t place) {
    return reading_ahead.listed[place].form == *reading_ahead.sought_form;
}

int sought_order(std::size_t place) {
    return order_of_ways(*reading_ahead.sought_way, reading_ahead.listed[place].way);
}

void take_sought(std::size_t place) {
    ListedAhead& ahead = reading_ahead.listed[place];
    ahead.way.assign(*reading_ahead.sought_way);
    ahead.form.assign(*reading_ahead.sought_form);
    ahead.expected = reading_ahead.sought_expected;
}

// Under the lock: `directory` is the directory sought.
void seek(const SoughtDirectory& directory) {
    reading_ahead.sought_way = &directory.way;
    reading_ahead.sought_form = &directory.form;
    reading_ahead.sought_expected = directory.expected;
}

std::size_t bytes_at(std::size_t place) {
    return bytes_of(reading_ahead.listed[place].listing);
}

void clear_listed(std::size_t place) {
    clear_listing(reading_ahead.listed[place].listing);
}

// Hands each entry that the search for `pattern` finds to `each`, while it says to go on. True
// when the search went to its end, finding nothing included.
template <typename EachEntry>
bool search_to_end(const std::wstring& pattern, FINDEX_SEARCH_OPS limit, EachEntry each) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, limit,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    bool going_on = true;
    do {
        going_on = each(entry);
    } while (going_on && ::FindNextFileW(search, &entry));
    const bool ended = going_on && ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(search);
    return ended;
}

// On a reader, without the lock: makes the searches of the directory of the record at `place`,
// after a look that it is still one to go into.
void read_directory_ahead(std::size_t place) {
    // Each reader's own.
    thread_local std::wstring pattern;
    thread_local std::wstring entered;
    ReadAheadRecord& record = reading_ahead.queue.records[place];
    ListedAhead& ahead = reading_ahead.listed[place];
    DirectoryListing& listing = ahead.listing;
    record.readable = false;
    clear_listing(listing);
    const DirectoryIdentity identity = identity_of_form(ahead.form);
    if (identity.device != ahead.expected.device || identity.inode != ahead.expected.inode ||
        !has_attributes_of_directory(ahead.form, false, ahead.times)) {
        return;
    }
    const std::wstring& file_part = reading_ahead.file_part;
    const bool one_search = file_part == every_name;
    bool fits = true;
    const auto keep = [&](const WIN32_FIND_DATAW& entry, bool directory) {
        const std::size_t offset = listing.names.size();
        append_utf8(std::wstring_view(entry.cFileName), listing.names);
        ListedName listed{static_cast<std::uint32_t>(offset),
                          static_cast<std::uint32_t>(listing.names.size() - offset),
                          {}};
        listing.names.push_back('\0');
        if (directory) {
            entered.assign(ahead.form).append(entry.cFileName).push_back(L'\\');
            listed.identity = identity_of_form(entered);
            listing.directories.push_back(listed);
        } else {
            listing.files.push_back(listed);
        }
        fits = bytes_of(listing) <= read_ahead_listing_bytes;
    };
    pattern.assign(ahead.form).append(file_part);
    bool searched =
        search_to_end(pattern, FindExSearchNameMatch, [&](const WIN32_FIND_DATAW& entry) {
            if (is_ordinary_file(entry)) {
                keep(entry, false);
            } else if (one_search && is_enterable_directory(entry)) {
                keep(entry, true);
            }
            return fits;
        });
    if (searched && !one_search) {
        pattern.assign(ahead.form).append(every_name);
        searched = search_to_end(pattern, FindExSearchLimitToDirectories,
                                 [&](const WIN32_FIND_DATAW& entry) {
                                     if (is_enterable_directory(entry)) {
                                         keep(entry, true);
                                     }
                                     return fits;
                                 });
    }
    if (!searched) {
        std::string().swap(listing.names);
        std::vector<ListedName>().swap(listing.files);
        std::vector<ListedName>().swap(listing.directories);
        return;
    }
    record.readable = true;
}

// On a reader, without the lock, for a directory walked alike below: its subdirectories, in the
// walk's order.
void sort_below(std::size_t place) {
    thread_local std::wstring left_buffer;
    thread_local std::wstring right_buffer;
    ReadAheadRecord& record = reading_ahead.queue.records[place];
    const DirectoryListing& listing = reading_ahead.listed[place].listing;
    for (std::size_t index = 0; index < listing.directories.size(); ++index) {
        record.below.push_back(static_cast<std::uint32_t>(index));
    }
    std::sort(record.below.begin(), record.below.end(),
              [&](std::uint32_t left, std::uint32_t right) {
                  return order_of_names(name_in(listing, listing.directories[left]),
                                        name_in(listing, listing.directories[right]), left_buffer,
                                        right_buffer) < 0;
              });
}

bool seek_below(std::size_t place, std::uint32_t index) {
    const ListedAhead& ahead = reading_ahead.listed[place];
    const ListedName& listed = ahead.listing.directories[index];
    SoughtDirectory& below = reading_ahead.below;
    reading_ahead.below_name.clear();
    append_utf16(name_in(ahead.listing, listed), reading_ahead.below_name);
    below.way.assign(ahead.way).push_back(L'\\');
    below.way.append(reading_ahead.below_name);
    below.form.assign(ahead.form).append(reading_ahead.below_name).push_back(L'\\');
    below.expected = listed.identity;
    seek(below);
    return true;
}

// Ends the readers and drops what they read: the walk that read ahead is over.
void stop_windows_readers() {
    reading_ahead.readers_tried = false;
    stop_readers(reading_ahead.queue);
}

// Readies the readers for the walk under way; false when none can read for it.
bool readers_ready() {
    ReadAheadQueue& queue = reading_ahead.queue;
    if (queue.reader_count > 0 || reading_ahead.readers_tried) {
        return queue.reader_count > 0;
    }
    reading_ahead.readers_tried = true;
    return start_readers(queue, readers_allowed, readers_wait_awake_allowed) > 0;
}

// What was read ahead of the directory the walk holds in `directory` becomes the `taken`
// listing, when a reader found there the directory the walk went into, unchanged since; false
// when the walk is to search it itself.
bool take_read_ahead(WalkDirectory directory) {
    ReadAheadQueue& queue = reading_ahead.queue;
    if (queue.reader_count == 0 || queue.in_use.load(std::memory_order_relaxed) == 0) {
        return false;
    }
    std::unique_lock<std::mutex> held(queue.lock);
    reading_ahead.sought_form = &walk_slot_forms[directory.slot];
    ReadAheadRecord* record = wait_for_sought(queue, held);
    if (record == nullptr) {
        return false;
    }
    ListedAhead& ahead = reading_ahead.listed[place_of(queue, *record)];
    const bool usable =
        record->readable && same_times(ahead.times, walk_slot_times[directory.slot]);
    if (usable) {
        std::swap(taken.listing, ahead.listing);
        taken.slot = directory.slot;
        taken.generation = walk_slot_generations[directory.slot];
    }
    let_go_of_read(queue, *record, usable, held);
    return usable;
}

// True when the `taken` listing is that of the directory the walk holds in `directory`, taken
// now if it was read ahead.
bool listing_taken_for(WalkDirectory directory) {
    if (taken.slot == directory.slot && taken.generation == walk_slot_generations[directory.slot]) {
        return true;
    }
    taken.slot = -1;
    taken.giving_files = false;
    return take_read_ahead(directory);
}

// The way from the walk's start to the directory whose files' paths `path` shows, into `way`:
// its names between backslashes.
void way_from_start(std::string_view path, std::wstring& way) {
    way.clear();
    path.remove_prefix(std::min(path.size(), reading_ahead.start_path_size));
    // The walk's paths end each directory with a separator.
    if (!path.empty()) {
        path.remove_suffix(1);
    }
    append_utf16(path, way);
    std::replace(way.begin(), way.end(), L'/', L'\\');
}

}  // namespace

std::optional<WalkDirectory> open_walk_start(const SearchPattern& pattern, std::string& path) {
    DirectoryTimes times;
    if (pattern.directory.find('\0') != std::string_view::npos ||
        !long_path_form(pattern.directory, walk_form) ||
        !has_attributes_of_directory(walk_form, true, times)) {
        return std::nullopt;
    }
    path.assign(pattern.directory);
    // What is read ahead is read for one walk.
    stop_windows_readers();
    reading_ahead.file_part.clear();
    append_utf16(pattern.last_part, reading_ahead.file_part);
    reading_ahead.file_part_utf8.assign(pattern.last_part);
    reading_ahead.start_path_size = path.size();
    return hold_form(walk_form, times);
}

std::optional<WalkDirectory> open_walk_subdirectory(WalkDirectory parent, std::string_view name,
                                                    bool follow_link,
                                                    const DirectoryIdentity* expected) {
    if (name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    walk_form.assign(walk_slot_forms[parent.slot]);
    if (name == "..") {
        // As the system reads a typed "..", but never above the root the form begins with.
        const std::size_t last = walk_form.find_last_of(L'\\', walk_form.size() - 2);
        if (last != std::wstring::npos && last + 1 > verbatim_prefix.size() + 2) {
            walk_form.resize(last + 1);
        }
    } else if (name != "." && !name.empty()) {
        append_utf16(name, walk_form);
        walk_form.push_back(L'\\');
    }
    DirectoryTimes times;
    if (!has_attributes_of_directory(walk_form, follow_link, times)) {
        return std::nullopt;
    }
    if (expected != nullptr) {
        const DirectoryIdentity found = identity_of_form(walk_form);
        if (found.device != expected->device || found.inode != expected->inode) {
            return std::nullopt;
        }
    }
    return hold_form(walk_form, times);
}

DirectoryIdentity identity_of(WalkDirectory directory) {
    return identity_of_form(walk_slot_forms[directory.slot]);
}

void close_walk_directory(WalkDirectory directory) {
    if (directory.slot >= 0) {
        walk_slot_in_use[directory.slot] = false;
    }
}

void append_walked_name(std::string& path, std::string_view name, char separator) {
    path.append(name).push_back(separator);
}

std::optional<FoundFile> find_first_in(WalkDirectory directory, std::string_view path,
                                       std::string_view last_part) {
    end_search();
    if (last_part.find('\0') != std::string_view::npos || last_part.empty()) {
        return std::nullopt;
    }
    search_directory.assign(walk_slot_forms[directory.slot]);
    // The walk's own file search, unless a reader made it.
    taken.slot = -1;
    if (last_part == reading_ahead.file_part_utf8 && listing_taken_for(directory)) {
        search_directory_utf8.clear();
        append_utf8(std::wstring_view(search_directory), search_directory_utf8);
        typed_directory.assign(path);
        taken.giving_files = true;
        taken.next_file = 0;
        return next_taken_file();
    }
    const auto began = std::chrono::steady_clock::now();
    std::optional<FoundFile> found = search_directory_for(path, last_part);
    note_own_read(reading_ahead.queue, began);
    return found;
}

bool list_walk_subdirectories(WalkDirectory directory, std::string_view part, std::string& names,
                              std::vector<DirectoryIdentity>& identities) {
    if (part.empty() || part.find('\0') != std::string_view::npos) {
        return false;
    }
    if (part == "*" && listing_taken_for(directory)) {
        const DirectoryListing& listing = taken.listing;
        for (const ListedName& listed : listing.directories) {
            names.append(name_in(listing, listed)).push_back('\0');
            identities.push_back(listed.identity);
        }
        return true;
    }
    const std::wstring& form = walk_slot_forms[directory.slot];
    listed_pattern.assign(form);
    append_utf16(part, listed_pattern);
    const auto began = std::chrono::steady_clock::now();
    const bool listed = list_enterable_directories(names, [&](const WIN32_FIND_DATAW& entry) {
        walk_form.assign(form).append(entry.cFileName).push_back(L'\\');
        identities.push_back(identity_of_form(walk_form));
    });
    note_own_read(reading_ahead.queue, began);
    return listed;
}

// Files found by a walk are opened by their whole \\?\ path, which needs nothing kept open.
SharedDirectory::SharedDirectory(std::string_view) {}
SharedDirectory::SharedDirectory(SharedDirectory&&) noexcept {}
SharedDirectory& SharedDirectory::operator=(SharedDirectory&&) noexcept {
    return *this;
}
SharedDirectory::~SharedDirectory() = default;

bool room_for_shared_directory() {
    return true;
}

// A walk here holds no directory open, and finds each by its path: what is kept ahead is only the
// listings read ahead, and no directory is kept open with its listing.
void allow_directories_ahead(bool allowed, std::size_t readers, std::size_t,
                             std::chrono::microseconds readers_wait_awake) {
    readers_allowed = allowed ? std::min(readers, most_directories_read_at_once) : 0;
    readers_wait_awake_allowed = readers_wait_awake;
}

bool read_ahead_subdirectory(WalkDirectory directory, std::string_view path, std::string_view name,
                             const DirectoryIdentity& expected, bool walked_alike) {
    if (readers_allowed == 0 || directory.slot < 0 || name.empty() ||
        name.find('\0') != std::string_view::npos || path.size() < reading_ahead.start_path_size ||
        !readers_ready()) {
        return false;
    }
    ReadingAhead& ahead = reading_ahead;
    SoughtDirectory& asked = ahead.asked;
    way_from_start(path, asked.way);
    ahead.asked_name.clear();
    append_utf16(name, ahead.asked_name);
    if (!asked.way.empty()) {
        asked.way.push_back(L'\\');
    }
    asked.way.append(ahead.asked_name);
    asked.form.assign(walk_slot_forms[directory.slot]).append(ahead.asked_name).push_back(L'\\');
    asked.expected = expected;
    {
        const std::lock_guard<std::mutex> held(ahead.queue.lock);
        seek(asked);
        if (!queue_read_ahead(ahead.queue, walked_alike)) {
            return false;
        }
        if (!readers_to_wake(ahead.queue)) {
            return true;
        }
    }
    tell_readers(ahead.queue);
    return true;
}

namespace {

bool passed_by_walk(std::size_t place) {
    const std::wstring_view way = reading_ahead.listed[place].way;
    const std::wstring_view passed = reading_ahead.passed_way;
    return reading_ahead.passing_into
               ? order_of_ways(way, passed) < 0
               : is_below(way, passed, L'\\', [](std::wstring_view left, std::wstring_view right) {
                     return order_of_names(left, right);
                 });
}

}  // namespace

void drop_read_ahead(WalkDirectory directory, std::string_view path, std::string_view entering) {
    ReadingAhead& ahead = reading_ahead;
    if (ahead.queue.reader_count == 0 || ahead.queue.in_use.load(std::memory_order_relaxed) == 0 ||
        directory.slot < 0 || path.size() < ahead.start_path_size) {
        return;
    }
    // Entering a subdirectory, the walk has gone past every directory before it; leaving a
    // directory, past every one below it.
    way_from_start(path, ahead.passed_way);
    ahead.passing_into = !entering.empty();
    if (ahead.passing_into) {
        if (!ahead.passed_way.empty()) {
            ahead.passed_way.push_back(L'\\');
        }
        append_utf16(entering, ahead.passed_way);
    }
    drop_passed(ahead.queue, passed_by_walk);
}

void stop_reading_ahead() {
    stop_windows_readers();
}

int compare_directory_names(std::string_view left, std::string_view right) {
    return order_of_names(left, right, left_units, right_units);
}

OpenedFile open_file(std::string_view path) {
    const wchar_t* wide_path = wide_path_of(path);
    if (wide_path == nullptr) {
        return {};
    }
    const HANDLE file = ::CreateFileW(wide_path, GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {std::nullopt, ::GetLastError() == ERROR_TOO_MANY_OPEN_FILES};
    }
    // Only files on a disk are counted: never a device, a pipe or the console.
    LARGE_INTEGER size;
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
        ::CloseHandle(file);
        return {};
    }
    return {FileHandle{reinterpret_cast<std::intptr_t>(file),
                       static_cast<std::uint64_t>(size.QuadPart), 0},
            false};
}

namespace {

// How much of a read of `capacity` bytes from `offset` on may be made: not past the size at open,
// when that says something.
DWORD read_size(const FileHandle& file, std::uint64_t offset, std::size_t capacity) {
    std::uint64_t wanted = std::min<std::uint64_t>(capacity, std::numeric_limits<DWORD>::max());
    if (file.size_at_open > 0) {
        wanted = std::min(wanted, file.size_at_open > offset ? file.size_at_open - offset : 0);
    }
    return static_cast<DWORD>(wanted);
}

}  // namespace

std::ptrdiff_t read_file(FileHandle& file, unsigned char* buffer, std::size_t capacity) {
    // Past the size at open the file is taken to end, which also saves the read that would only
    // report its end.
    const DWORD wanted = read_size(file, file.read_so_far, capacity);
    if (wanted == 0) {
        return 0;
    }
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file.value), buffer, wanted, &got, nullptr)) {
        // A pipe whose writer has closed it has ended.
        return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    file.read_so_far += got;
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t read_file_at(const FileHandle& file, std::uint64_t offset, unsigned char* buffer,
                            std::size_t capacity) {
    // The offset travels in the OVERLAPPED record; on a handle opened for plain reads the call
    // still waits for its bytes. Only `read_file_at` reads a file that it is used on.
    const DWORD wanted = read_size(file, offset, capacity);
    if (wanted == 0) {
        return 0;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file.value), buffer, wanted, &got, &at)) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

void close_file(const FileHandle& file) {
    ::CloseHandle(reinterpret_cast<HANDLE>(file.value));
}

// Files are read here, not mapped: a read of a mapping whose file was cut short raises an
// exception, which this layer has no handler for yet.
std::optional<FileMapping> map_file(const FileHandle&, std::uint64_t, std::size_t) {
    return std::nullopt;
}

void unmap_file(const FileMapping&) {}

bool mapping_found_file_cut_short() {
    return false;
}

void forget_files_cut_short() {}

std::optional<FileHandle> open_to_read_through(std::string_view path) {
    const wchar_t* wide_path = wide_path_of(path);
    if (wide_path == nullptr) {
        ::SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    const HANDLE file = ::CreateFileW(wide_path, GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // Read to its end, whatever size it had at the start: a pipe, or a list still being written.
    return FileHandle{reinterpret_cast<std::intptr_t>(file), 0, 0};
}

std::string last_error_text() {
    const DWORD error = ::GetLastError();
    wchar_t* message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text;
    if (length > 0 && message != nullptr) {
        append_utf8(std::wstring_view(message, length), text);
    }
    if (message != nullptr) {
        ::LocalFree(message);
    }
    // The system's messages end in a full stop and a line end, which a line of ours supplies.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) {
        text = "error " + std::to_string(error);
    }
    return text;
}

unsigned processors_available() {
    const DWORD active = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? static_cast<unsigned>(active) : 1;
}

// Windows sets no limit on handles that a line counter could reach.
std::uint64_t open_files_free() {
    return std::numeric_limits<std::uint64_t>::max();
}

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* argument;
};

unsigned __stdcall run_thread(void* start) {
    const ThreadStart given = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    given.body(given.argument);
    return 0;
}

}  // namespace

std::optional<ThreadHandle> start_thread(void (*body)(void*), void* argument,
                                         std::size_t stack_size) {
    auto* start = new (std::nothrow) ThreadStart{body, argument};
    if (start == nullptr) {
        return std::nullopt;
    }
    // The size reserved for the stack, not the size committed at once.
    const std::uintptr_t thread =
        ::_beginthreadex(nullptr, static_cast<unsigned>(stack_size), run_thread, start,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) {
        delete start;
        return std::nullopt;
    }
    return ThreadHandle{thread};
}

void join_thread(ThreadHandle thread) {
    const auto handle = reinterpret_cast<HANDLE>(thread.value);
    ::WaitForSingleObject(handle, INFINITE);
    ::CloseHandle(handle);
}

namespace {

// A console is spoken to in UTF-16 through the console calls, so that names show as they are
// whatever its code page; anything else (a file, a pipe) gets the bytes.
bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

bool is_high_surrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

HANDLE input_handle = INVALID_HANDLE_VALUE;
bool input_is_console = false;
// What was typed, as UTF-8, and how much of it has been handed out.
std::string typed_text;
std::size_t typed_text_at = 0;
// A high surrogate that ended the last console read: its low half comes with the next.
wchar_t typed_high_surrogate = 0;

// Reads what the console has for us into `typed_text`; false at the end of the input or on an
// error.
bool read_console() {
    wchar_t units[1024];
    std::size_t count = 0;
    if (typed_high_surrogate != 0) {
        units[count++] = typed_high_surrogate;
        typed_high_surrogate = 0;
    }
    DWORD got = 0;
    if (!::ReadConsoleW(input_handle, units + count, static_cast<DWORD>(std::size(units) - count),
                        &got, nullptr) ||
        got == 0) {
        return false;
    }
    count += got;
    if (is_high_surrogate(units[count - 1])) {
        typed_high_surrogate = units[--count];
    }
    typed_text.clear();
    typed_text_at = 0;
    append_utf8(std::wstring_view(units, count), typed_text);
    return true;
}

struct OutputStream {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool is_console = false;
    // The bytes of a character that the last write to the console ended in the middle of.
    std::string unfinished;
    std::wstring units;
};

OutputStream standard_output;
OutputStream standard_error;

void prepare_output(OutputStream& stream, DWORD which) {
    stream.handle = ::GetStdHandle(which);
    stream.is_console = is_console(stream.handle);
}

bool write_to_console(OutputStream& stream, std::string_view bytes) {
    stream.unfinished.append(bytes);
    const std::string_view text = stream.unfinished;
    const std::size_t finished = length_of_finished_sequences(text);
    stream.units.clear();
    append_utf16(text.substr(0, finished), stream.units);
    stream.unfinished.erase(0, finished);
    // Consoles have taken only so much in one call; a chunk never ends between the two halves
    // of a surrogate pair.
    constexpr std::size_t largest_write = 8192;
    std::wstring_view units = stream.units;
    while (!units.empty()) {
        std::size_t take = std::min(units.size(), largest_write);
        if (take < units.size() && is_high_surrogate(units[take - 1])) {
            --take;
        }
        DWORD written = 0;
        if (!::WriteConsoleW(stream.handle, units.data(), static_cast<DWORD>(take), &written,
                             nullptr) ||
            written == 0) {
            return false;
        }
        units.remove_prefix(written);
    }
    return true;
}

bool write_to(OutputStream& stream, std::string_view bytes) {
    if (stream.is_console) {
        return write_to_console(stream, bytes);
    }
    while (!bytes.empty()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(stream.handle, bytes.data(), wanted, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

void prepare_standard_streams() {
    // Binary mode on all three for anything that still goes through the C library: the program
    // writes its own carriage returns, which text mode would double, and reads input bytes as they
    // are, so that its own text rules apply. A write to a closed pipe fails here without ending
    // the program.
    // A stream that was never opened has no descriptor, and is left alone.
    for (std::FILE* stream : {stdout, stdin, stderr}) {
        const int descriptor = _fileno(stream);
        if (descriptor >= 0) {
            _setmode(descriptor, _O_BINARY);
        }
    }
    input_handle = ::GetStdHandle(STD_INPUT_HANDLE);
    input_is_console = is_console(input_handle);
    prepare_output(standard_output, STD_OUTPUT_HANDLE);
    prepare_output(standard_error, STD_ERROR_HANDLE);
}

std::ptrdiff_t read_standard_input(unsigned char* buffer, std::size_t capacity) {
    if (!input_is_console) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(input_handle, buffer, wanted, &got, nullptr)) {
            return -1;
        }
        return static_cast<std::ptrdiff_t>(got);
    }
    while (typed_text_at == typed_text.size()) {
        if (!read_console()) {
            return -1;
        }
    }
    const std::size_t take = std::min(capacity, typed_text.size() - typed_text_at);
    std::memcpy(buffer, typed_text.data() + typed_text_at, take);
    typed_text_at += take;
    return static_cast<std::ptrdiff_t>(take);
}

bool write_standard_output(std::string_view bytes) {
    return write_to(standard_output, bytes);
}

bool write_standard_error(std::string_view bytes) {
    return write_to(standard_error, bytes);
}

bool standard_output_is_terminal() {
    return is_console(::GetStdHandle(STD_OUTPUT_HANDLE));
}

bool standard_error_is_terminal() {
    return is_console(::GetStdHandle(STD_ERROR_HANDLE));
}

Conventions system_conventions() {
    return Conventions::windows;
}

bool is_directory(std::string_view path) {
    // An empty name names nothing, not the current directory.
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return false;
    }
    thread_local std::wstring form;
    if (!long_path_form(path, form)) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(form.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The narrow environment holds the values in the ANSI code page, which cannot hold every
// character: the wide one holds them as set.
std::string environment_value(const char* name) {
    std::wstring wide_name;
    for (const char* character = name; *character != '\0'; ++character) {
        wide_name += static_cast<wchar_t>(static_cast<unsigned char>(*character));
    }
    std::string value;
    if (const wchar_t* wide_value = _wgetenv(wide_name.c_str())) {
        append_utf8(std::wstring_view(wide_value), value);
    }
    return value;
}
