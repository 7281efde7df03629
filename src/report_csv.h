// The report as CSV records for scripts, formatted into the caller's string, whose room is kept
// from record to record. Every record ends in a plain line feed.
#pragma once

#include <string>
#include <string_view>

#include "records.h"
#include "report.h"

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
