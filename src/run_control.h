// The program's run: dialogue, the loop over names and files, report rows and totals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records.h"

// count x 100 / total, cut toward zero; 0 when total is 0.
int percent_of(std::uint64_t count, std::uint64_t total);

// The row's shares of its own total.
Percentages percentages_of(const FileCounts& counts);

// Longest row: a 26-column label and ten fields, each count up to 20 digits wide.
inline constexpr std::size_t max_row_length = 160;

// Formats one report row, ended by a line feed, into `row` (at least `max_row_length` bytes): the
// label right-aligned in 26 columns (its last 26 characters when longer), then each count beside
// its share, then the total. Gives the row's length.
std::size_t format_row(std::string_view label, const FileCounts& counts, char* row);

// The whole run. Gives 0, or 1 when the report could not be written.
int run_quesk(int argc, char** argv);
