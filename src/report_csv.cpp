/*
 * Writes the report as CSV: a header, one record for each counted file, failure or unmatched name,
 * and a totals record. The callbacks in the unnamed namespace adapt the format interface to the
 * public append functions and drop what CSV does not use, such as the full name. Records go
 * straight to the caller's string, so they keep the order of the run.
 */
#include "report_csv.h"

#include <cstdint>

namespace {

constexpr std::string_view csv_header = "name,status,code,comment,blank,commented,total\n";
constexpr std::string_view totals_status = "totals";

// Puts a comma before each count, so the counts follow directly on the status. Their order must
// match the count columns of `csv_header`.
void append_csv_counts(std::string& out, const FileCounts& counts) {
    for (const std::uint64_t count :
         {counts.code, counts.comment, counts.blank, counts.commented, counts.total}) {
        out += ',';
        append_count(out, count);
    }
}

void start_csv(Report&, std::string& out) {
    append_csv_header(out);
}

void csv_counted_file(Report&, std::string_view, std::string_view path, const FileCounts& counts,
                      std::string& out) {
    append_csv_counted(out, path, counts);
}

void csv_failed_file(Report&, std::string_view, std::string_view path, RecordStatus status,
                     std::string& out) {
    append_csv_failure(out, path, status);
}

void csv_no_match(Report&, std::string_view name, std::string& out) {
    append_csv_failure(out, name, RecordStatus::no_match);
}

// The totals come even for one file or none.
void finish_csv(Report& report, std::string& out) {
    append_csv_totals(out, report.totals);
}

}  // namespace

void append_csv_field(std::string& out, std::string_view field) {
    // A field a"b has to come out as "a""b". An empty field holds none of the four characters, so
    // it is written as nothing rather than as a pair of quotes.
    if (field.find_first_of(",\"\n\r") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char character : field) {
        if (character == '"') {
            out += '"';
        }
        out += character;
    }
    out += '"';
}

void append_csv_header(std::string& out) {
    out += csv_header;
}

void append_csv_counted(std::string& out, std::string_view name, const FileCounts& counts) {
    append_csv_field(out, name);
    out += ',';
    out += status_word(RecordStatus::counted);
    append_csv_counts(out, counts);
    out += '\n';
}

void append_csv_failure(std::string& out, std::string_view name, RecordStatus status) {
    append_csv_field(out, name);
    out += ',';
    out += status_word(status);
    // Five commas, one before each empty count, keep the record at seven fields like the others.
    out += ",,,,,\n";
}

void append_csv_totals(std::string& out, const FileCounts& totals) {
    out += ',';
    out += totals_status;
    append_csv_counts(out, totals);
    out += '\n';
}

// A const object at namespace scope has internal linkage by default; `extern` lets the list in
// report.cpp refer to this one.
extern const ReportFormat csv_format = {.name = "csv",
                                        .is_data = true,
                                        .start = start_csv,
                                        .counted_file = csv_counted_file,
                                        .failed_file = csv_failed_file,
                                        .no_match = csv_no_match,
                                        .finish = finish_csv};
