// The report as a table for people, 72 characters wide: the heading, one row for each file, a line
// for each file that cannot be opened, and the totals section when more than one file was counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "records.h"

// count x 100 / total, cut toward zero; 0 when total is 0.
int percent_of(std::uint64_t count, std::uint64_t total);

// The row's shares of its own total.
Percentages percentages_of(const FileCounts& counts);

// The report's heading, which the totals section repeats; the bars of the separator line stand
// over the blanks between a row's fields.
inline constexpr std::string_view heading_line_1 =
    "File                       Lines of  Comment   Blank     Commented Total";
inline constexpr std::string_view heading_line_2 =
    "                           Code   %  Lines  %  Lines  %  Code   %  Lines";
inline constexpr std::string_view separator_line =
    "==========================|=====|===|=====|===|=====|===|=====|===|=====";

// The columns of a row: the label, then four counts each beside its share, then the total, one
// blank before each field. A wider number widens its field.
inline constexpr std::size_t label_width = 26;
inline constexpr std::size_t count_width = 5;
inline constexpr std::size_t share_width = 3;
inline constexpr std::size_t row_fields = 9;
// The most digits a field can take: those of the largest 64-bit number.
inline constexpr std::size_t max_field_digits = 20;
static_assert(max_field_digits == std::numeric_limits<std::uint64_t>::digits10 + 1);
static_assert(count_width <= max_field_digits && share_width <= max_field_digits);
static_assert(separator_line.size() ==
                  label_width + 4 * (1 + count_width + 1 + share_width) + 1 + count_width,
              "the heading is as wide as a row of the narrowest numbers");

// A label of `label_width` characters in UTF-8 takes up to four bytes for each.
inline constexpr std::size_t max_label_bytes = 4 * label_width;
// The longest row: the longest label, every field at its most digits, and the line feed.
inline constexpr std::size_t max_row_length =
    max_label_bytes + row_fields * (1 + max_field_digits) + 1;

// Formats one report row, ended by a line feed, into `row` (at least `max_row_length` bytes): the
// label right-aligned in `label_width` columns (its last ones when longer), then each count beside
// its share, then the total. Gives the row's length. A label that is well-formed UTF-8 is cut and
// padded by characters, any other by bytes.
std::size_t format_row(std::string_view label, const FileCounts& counts, char* row);
