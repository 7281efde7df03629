// The report: one interface, whatever its format, and the formats that QUESK_FORMAT chooses
// from. Each format formats into the caller's string; run control writes it out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records.h"

// What became of a name or of a file it matched.
// A file that cannot be read to its end has no counts, as one that cannot be opened.
enum class RecordStatus { counted, cannot_open, cannot_read, no_match };

// The word a data record carries for `status`: "counted", "cannot_open", "cannot_read" or
// "no_match".
std::string_view status_word(RecordStatus status);

// Appends `count` in decimal, every digit of it.
void append_count(std::string& out, std::uint64_t count);

// Appends `name` as text for people shows it: every control character (bytes 0x00 to 0x1F and
// 0x7F) as '?', so that a name can neither drive a terminal nor split or overwrite a line. The
// data formats keep the exact bytes.
void append_shown(std::string& out, std::string_view name);
char shown_character(char character);

struct ReportFormat;

// One run's report: its format, and what the report keeps from file to file.
struct Report {
    const ReportFormat* format = nullptr;
    // The comment syntax of the run, which a data format may record; none when it is not known.
    const CommentSyntax* syntax = nullptr;
    FileCounts totals;
    // The files counted so far, which got their row or record.
    std::uint64_t files_counted = 0;
    // What the format holds back for the end of the report (the failures of a JSON document).
    std::string held;
};

// A format: what QUESK_FORMAT names it by, and how it writes each part of the report, appending
// to `out`. A file is given by two names: the full name that a table shows, and the path it was
// opened by, which data records name it by.
struct ReportFormat {
    // Empty for the table.
    std::string_view name;
    // Data for scripts: its bytes leave as they are (a CSV field may hold a line feed), and the
    // banner and the prompts stay off standard output, so that it holds only the data. A report
    // for people has every line feed leave as CR LF.
    bool is_data;
    void (*start)(Report& report, std::string& out);
    // Called after the file was added to the totals and to `files_counted`.
    void (*counted_file)(Report& report, std::string_view full_name, std::string_view path,
                         const FileCounts& counts, std::string& out);
    // A file that matched but could not be counted, with the status that says why.
    void (*failed_file)(Report& report, std::string_view full_name, std::string_view path,
                        RecordStatus status, std::string& out);
    void (*no_match)(Report& report, std::string_view name, std::string& out);
    void (*finish)(Report& report, std::string& out);
};

// Every format, the table first.
std::span<const ReportFormat* const> report_formats();

// The format that QUESK_FORMAT names: empty for the table; none for a name no format has.
const ReportFormat* report_format_named(std::string_view name);

// The parts of the report, in the order of the run: the start, then for each file or name one of
// the three in the middle, then the finish. Each appends its part to `out`, which may stay empty.
void start_report(Report& report, std::string& out);
void report_counted_file(Report& report, std::string_view full_name, std::string_view path,
                         const FileCounts& counts, std::string& out);
void report_failed_file(Report& report, std::string_view full_name, std::string_view path,
                        RecordStatus status, std::string& out);
void report_no_match(Report& report, std::string_view name, std::string& out);
void finish_report(Report& report, std::string& out);
