#include "report_table.h"

#include <cstring>
#include <utility>

#include "report.h"
#include "text_encoding.h"

int percent_of(std::uint64_t count, std::uint64_t total) {
    if (total == 0) {
        return 0;
    }
    constexpr std::uint64_t largest_exact_total = UINT64_MAX / 100;
    if (total <= largest_exact_total) {
        return static_cast<int>(count / total * 100 + count % total * 100 / total);
    }
    // count % total x 100 would overflow: add the remainder a hundred times over, modulo total,
    // and count how often the sum passes total.
    const std::uint64_t remainder = count % total;
    std::uint64_t sum = 0;
    std::uint64_t passes = 0;
    for (int step = 0; step < 100; ++step) {
        if (sum >= total - remainder) {
            sum -= total - remainder;
            ++passes;
        } else {
            sum += remainder;
        }
    }
    return static_cast<int>(count / total * 100 + passes);
}

Percentages percentages_of(const FileCounts& counts) {
    return {percent_of(counts.code, counts.total), percent_of(counts.comment, counts.total),
            percent_of(counts.blank, counts.total), percent_of(counts.commented, counts.total)};
}

namespace {

// `text` right-aligned in `width` columns, at `out`; gives the end of what was written.
// `text` takes `columns` columns on screen.
char* put_right_aligned(char* out, std::string_view text, std::size_t columns, std::size_t width) {
    for (std::size_t pad = columns; pad < width; ++pad) {
        *out++ = ' ';
    }
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

std::size_t characters_in(std::string_view utf8) {
    std::size_t characters = 0;
    for (const char byte : utf8) {
        characters += is_utf8_continuation(static_cast<unsigned char>(byte)) ? 0 : 1;
    }
    return characters;
}

// Where the last `count` characters of well-formed UTF-8 begin: 0 when it has no more.
std::size_t start_of_last_characters(std::string_view utf8, std::size_t count) {
    std::size_t start = utf8.size();
    while (start > 0 && count > 0) {
        --start;
        if (!is_utf8_continuation(static_cast<unsigned char>(utf8[start]))) {
            --count;
        }
    }
    return start;
}

char* put_number(char* out, std::uint64_t value, std::size_t width) {
    char digits[max_field_digits];
    std::size_t start = sizeof digits;
    do {
        digits[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const std::string_view text(digits + start, sizeof digits - start);
    return put_right_aligned(out, text, text.size(), width);
}

}  // namespace

// "%26s %5lu %3d %5lu %3d %5lu %3d %5lu %3d %5lu\n", written out by hand: a run over thousands of
// small files spends much of its time here otherwise.
std::size_t format_row(std::string_view label, const FileCounts& counts, char* row) {
    // By characters the cut never splits one, and the padding keeps the columns in line on a
    // UTF-8 terminal. A name that is not UTF-8 (Linux allows any bytes) has no characters to go
    // by, and keeps the byte rule.
    const bool by_character = is_utf8(label);
    if (by_character) {
        label.remove_prefix(start_of_last_characters(label, label_width));
    } else if (label.size() > label_width) {
        label.remove_prefix(label.size() - label_width);
    }
    // The label is a string: a NUL would end it.
    label = label.substr(0, label.find('\0'));
    const std::size_t columns = by_character ? characters_in(label) : label.size();
    const Percentages shares = percentages_of(counts);
    char* out = put_right_aligned(row, label, columns, label_width);
    // Each control character of the label, one byte of one column, becomes the '?' that shows it.
    for (char* shown = out - label.size(); shown != out; ++shown) {
        *shown = shown_character(*shown);
    }
    const std::pair<std::uint64_t, int> fields[] = {{counts.code, shares.code},
                                                    {counts.comment, shares.comment},
                                                    {counts.blank, shares.blank},
                                                    {counts.commented, shares.commented}};
    static_assert(sizeof fields / sizeof fields[0] * 2 + 1 == row_fields);
    for (const auto& [count, share] : fields) {
        *out++ = ' ';
        out = put_number(out, count, count_width);
        *out++ = ' ';
        out = put_number(out, static_cast<std::uint64_t>(share), share_width);
    }
    *out++ = ' ';
    out = put_number(out, counts.total, count_width);
    *out++ = '\n';
    return static_cast<std::size_t>(out - row);
}

namespace {

// Appends the row of `label` and `counts`, as `format_row` gives it, to `out`.
void print_row(std::string_view label, const FileCounts& counts, std::string& out) {
    char row[max_row_length];
    out.append(row, format_row(label, counts, row));
}

}  // namespace

namespace {

constexpr std::string_view totals_label = "Totals:";

void append_line(std::string& out, std::string_view line) {
    out += line;
    out += '\n';
}

void start_table(Report&, std::string& out) {
    append_line(out, heading_line_1);
    append_line(out, heading_line_2);
    append_line(out, separator_line);
}

void table_counted_file(Report&, std::string_view full_name, std::string_view,
                        const FileCounts& counts, std::string& out) {
    print_row(full_name, counts, out);
}

// Whatever kept the file from being counted, the table says the same: it shows no status.
void table_failed_file(Report&, std::string_view full_name, std::string_view, RecordStatus,
                       std::string& out) {
    out += "Cannot open file ";
    append_shown(out, full_name);
    append_line(out, " for read.");
}

// A name that matched no file is passed over in silence.
void table_no_match(Report&, std::string_view, std::string&) {}

// The totals section, only when it sums more than one file.
void finish_table(Report& report, std::string& out) {
    if (report.files_counted < 2) {
        return;
    }
    append_line(out, separator_line);
    print_row(totals_label, report.totals, out);
    append_line(out, separator_line);
    append_line(out, heading_line_1);
    append_line(out, heading_line_2);
}

}  // namespace

extern const ReportFormat table_format = {.name = "",
                                          .is_data = false,
                                          .start = start_table,
                                          .counted_file = table_counted_file,
                                          .failed_file = table_failed_file,
                                          .no_match = table_no_match,
                                          .finish = finish_table};
