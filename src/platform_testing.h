// For tests only: what the POSIX platform layer did, so that a test can tell that a walk reads
// each directory once; and read errors on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

// How many times a directory has been opened to be read since the program started, whether or not
// it could be.
std::size_t directory_reads();

// From now on every read of a file fails where it would reach `offset` or beyond: the bytes before
// it are read as usual. The largest offset, as at the start, fails none.
void fail_reads_from_for_testing(std::uint64_t offset);
inline constexpr std::uint64_t no_failing_reads = std::numeric_limits<std::uint64_t>::max();

// From now on `hook` (when not null) is called each time a file is about to be mapped: a test may
// cut the file short just there. No file is mapped that a read failing for a test would reach.
void set_before_mapping_for_testing(void (*hook)());

// From now on `hook` (when not null) is called with the name of each subdirectory a walk is about
// to open, after the directory above it was listed: a test may change the tree just there.
void set_before_opening_subdirectory_for_testing(void (*hook)(std::string_view name));

// Waits until every directory asked to be read ahead has been read (or taken back by the walk),
// so that a test may change the tree behind what was read.
void wait_for_read_ahead_for_testing();

// From the next walk on, while `below` holds, the readers go on below what they read from the
// start, as they do once a read has waited for the disk.
void read_ahead_below_for_testing(bool below);
