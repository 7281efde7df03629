// The report as a JSON document for scripts, formatted into the caller's string, whose room is
// kept from record to record. Every record ends in a plain line feed.
#pragma once

#include <string>
#include <string_view>

#include "records.h"
#include "report.h"

// A JSON string, quotes included: '"', '\' and the control characters escaped, every ill-formed
// UTF-8 sequence (each maximal part of one) replaced by U+FFFD, so the document stays valid UTF-8.
void append_json_string(std::string& out, std::string_view bytes);

// The document: {"files":[...],"failures":[...],"totals":{...}}, one record a line. The files
// come as they are counted; the failures, held by the caller, are written at its end. Under more
// than one pair of delimiters the document begins with them, in their order:
// {"comments":[{"start":"//","end":""},...],"files":...; under one pair it does not.
void append_json_document_start(std::string& out, const CommentSyntax* syntax = nullptr);

// One counted file, after the separator from the record before it unless it is the first.
void append_json_counted(std::string& out, std::string_view name, const FileCounts& counts,
                         bool first);

// One failure, after the separator from the failure before it unless it is the first.
void append_json_failure(std::string& out, std::string_view name, RecordStatus status, bool first);

// Closes the files, writes the held `failures` (as appended by append_json_failure) and the
// totals, and ends the document.
void append_json_document_end(std::string& out, std::string_view failures,
                              const FileCounts& totals);
