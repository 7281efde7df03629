// For tests only: what the POSIX platform layer did, so that a test can tell that a walk reads
// each directory once.
#pragma once

#include <cstddef>

// How many times a directory has been opened to be read since the program started, whether or not
// it could be.
std::size_t directory_reads();
