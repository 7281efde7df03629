// Reading a list of names, one a line or separated by NUL bytes, a block at a time: however long
// the list, the memory it takes is bounded by the longest name it may hold.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

// Where the bytes of a list come from: up to `capacity` bytes into `buffer`; the number read, 0 at
// the end of the list, below 0 on an error, which ends it.
using ListSource = std::function<std::ptrdiff_t(unsigned char* buffer, std::size_t capacity)>;

// No system opens a path this long, so a longer name could match nothing; cutting it could name
// another file.
inline constexpr std::size_t longest_listed_name = std::size_t{1} << 16;
// How much is asked of the source at a time, at least.
inline constexpr std::size_t list_block_size = std::size_t{1} << 16;

enum class ListStep {
    // A name, in the view given.
    name,
    // A name longer than the longest, which is passed over.
    too_long,
    // The source failed: the names before the failure have been given.
    failed,
    // No more names; every later call says so too.
    end,
};

struct NameList {
    ListSource source;
    std::size_t longest = longest_listed_name;
    // The bytes read and not yet given: [start, end) of `buffer`, which holds `capacity`.
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t capacity = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    // How many bytes from `start` on are known to hold no separator.
    std::size_t searched = 0;
    // A list is split at NULs when one stands among its first `capacity` bytes, else at line
    // feeds.
    bool separator_known = false;
    unsigned char separator = '\n';
    bool source_ended = false;
    bool source_failed = false;
    // Within a name too long, which ends at the next separator.
    bool passing_over = false;
};

// Readies `list` to read from `source`, names of at most `longest` bytes, asking for at least
// `block` bytes at a time. False when there is no memory for its buffer.
bool open_name_list(NameList& list, ListSource source, std::size_t longest = longest_listed_name,
                    std::size_t block = list_block_size);

// The next step of the list. With lines, a carriage return that ends a line is dropped; empty
// names are passed over. A name, in `name`, stays valid until the next call.
ListStep next_listed_name(NameList& list, std::string_view& name);
