/*
 * Passes each event of a run to the format the report points to, and supplies the text helpers the
 * formats share. A format is a constant table of function pointers found by name in one list, so
 * nothing here branches on which one is in use. A counted file changes the shared counter and
 * totals before its format sees it; failures and unmatched names leave both alone.
 */
#include "report.h"

#include <charconv>

// Each format is defined in a file of its own; a new one is declared here and added to the list.
extern const ReportFormat table_format;
extern const ReportFormat csv_format;
extern const ReportFormat json_format;

namespace {

const ReportFormat* const formats[] = {&table_format, &csv_format, &json_format};

}  // namespace

std::string_view status_word(RecordStatus status) {
    switch (status) {
        case RecordStatus::counted:
            return "counted";
        case RecordStatus::cannot_open:
            return "cannot_open";
        case RecordStatus::cannot_read:
            return "cannot_read";
        case RecordStatus::no_match:
            return "no_match";
    }
    return {};
}

void append_count(std::string& out, std::uint64_t count) {
    char digits[20];
    // The largest 64-bit count, 18446744073709551615, has exactly 20 digits, so the conversion
    // cannot run out of room. It writes no closing NUL, hence the append up to `ptr`.
    const auto result = std::to_chars(digits, digits + sizeof digits, count);
    out.append(digits, result.ptr);
}

char shown_character(char character) {
    // Where char is signed, the byte 0xE9 would be negative without this cast, count as below 0x20
    // and turn into '?'.
    const auto byte = static_cast<unsigned char>(character);
    return byte < 0x20 || byte == 0x7F ? '?' : character;
}

void append_shown(std::string& out, std::string_view name) {
    for (const char character : name) {
        out += shown_character(character);
    }
}

std::span<const ReportFormat* const> report_formats() {
    return formats;
}

const ReportFormat* report_format_named(std::string_view name) {
    for (const ReportFormat* format : formats) {
        if (format->name == name) {
            return format;
        }
    }
    return nullptr;
}

void start_report(Report& report, std::string& out) {
    report.format->start(report, out);
}

void report_counted_file(Report& report, std::string_view full_name, std::string_view path,
                         const FileCounts& counts, std::string& out) {
    // Both updates must precede the call: the JSON format takes a count of 1 to mean that no comma
    // goes before this record.
    ++report.files_counted;
    add_counts(report.totals, counts);
    report.format->counted_file(report, full_name, path, counts, out);
}

void report_failed_file(Report& report, std::string_view full_name, std::string_view path,
                        RecordStatus status, std::string& out) {
    report.format->failed_file(report, full_name, path, status, out);
}

void report_no_match(Report& report, std::string_view name, std::string& out) {
    report.format->no_match(report, name, out);
}

void finish_report(Report& report, std::string& out) {
    report.format->finish(report, out);
}
