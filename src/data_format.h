// The report as data for scripts: CSV and JSON records, formatted into the caller's string, whose
// room is kept from record to record. Every record ends in a plain line feed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records.h"

enum class ReportFormat { table, csv, json };

// The format that QUESK_FORMAT names: empty for the table, "csv" or "json"; none for any other.
std::optional<ReportFormat> report_format_named(std::string_view name);

// What became of a name or of a file it matched. A file that cannot be read to its end has no
// counts, as one that cannot be opened.
enum class RecordStatus { counted, cannot_open, cannot_read, no_match };

// The word a record carries for `status`: "counted", "cannot_open", "cannot_read" or "no_match".
std::string_view status_word(RecordStatus status);

// CSV after RFC 4180: a field is put in double quotes, with each double quote doubled, when it
// holds a comma, a double quote, a line feed or a carriage return; bytes pass unchanged.
void append_csv_field(std::string& out, std::string_view field);

// "name,status,code,comment,blank,commented,total"
void append_csv_header(std::string& out);

void append_csv_counted(std::string& out, std::string_view name, const FileCounts& counts);

// A name or file without counts: its count fields stay empty.
void append_csv_failure(std::string& out, std::string_view name, RecordStatus status);

// The sums over all counted files, with an empty name and the status "totals".
void append_csv_totals(std::string& out, const FileCounts& totals);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// A JSON string, quotes included: '"', '\' and the control characters escaped, every ill-formed
// UTF-8 sequence (each maximal part of one) replaced by U+FFFD, so the document stays valid UTF-8.
void append_json_string(std::string& out, std::string_view bytes);

// The document: {"files":[...],"failures":[...],"totals":{...}}, one record a line. The files
// come as they are counted; the failures, held by the caller, are written at its end.
void append_json_document_start(std::string& out);

// One counted file, after the separator from the record before it unless it is the first.
void append_json_counted(std::string& out, std::string_view name, const FileCounts& counts,
                         bool first);

// One failure, after the separator from the failure before it unless it is the first.
void append_json_failure(std::string& out, std::string_view name, RecordStatus status, bool first);

// Closes the files, writes the held `failures` (as appended by append_json_failure) and the
// totals, and ends the document.
void append_json_document_end(std::string& out, std::string_view failures,
                              const FileCounts& totals);
