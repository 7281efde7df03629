// The progress line: while the report goes to a file or a pipe, someone at the terminal sees how
// many files and lines have been counted so far, on one line of standard error that is written
// over and over and erased at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Progress {
    bool wanted = false;
    std::uint64_t files = 0;
    std::uint64_t lines = 0;
    // Nothing is shown before then, nor more often than every `progress_interval`.
    std::chrono::steady_clock::time_point next_update;
    // The columns that the line shows now; 0 when none is shown.
    std::size_t shown = 0;
    std::string text;
};

// A run that ends within this time shows no progress line.
inline constexpr std::chrono::milliseconds progress_delay{1000};
inline constexpr std::chrono::milliseconds progress_interval{100};

// Readies `progress`; with `wanted` false it shows nothing and asks the clock nothing.
void start_progress(Progress& progress, bool wanted);

// Adds one counted file of `lines` lines. True when the line is due to be shown again; it is then
// `progress_line`.
bool add_to_progress(Progress& progress, std::uint64_t lines);

// The line that shows the counts so far, written over whatever was shown.
std::string_view progress_line(Progress& progress);

// What erases the line shown, leaving the cursor at its start; empty when none is shown.
std::string_view progress_erasure(Progress& progress);
