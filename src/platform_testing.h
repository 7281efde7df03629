// For tests only: what the POSIX platform layer did, so that a test can tell that a walk reads
// each directory once.
#pragma once

#include <cstddef>
#include <string_view>

// How many times a directory has been opened to be read since the program started, whether or not
// it could be.
std::size_t directory_reads();

// From now on `hook` (when not null) is called with the name of each subdirectory a walk is about
// to open, after the directory above it was listed: a test may change the tree just there.
void set_before_opening_subdirectory_for_testing(void (*hook)(std::string_view name));
