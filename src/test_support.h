// Helpers that only the tests use.
#pragma once

#include <ostream>

#include "records.h"

// Shows counts by their fields in test names and failure messages.
inline void PrintTo(const FileCounts& counts, std::ostream* out) {
    *out << "{code " << counts.code << ", comment " << counts.comment << ", blank " << counts.blank
         << ", commented " << counts.commented << ", total " << counts.total << "}";
}
