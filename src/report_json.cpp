/*
 * Writes the report as one JSON document, built up by separate calls. Counted files go straight to
 * the caller's string, while failures and unmatched names collect in `report.held`, since they
 * belong in a second list that opens only after the first is closed. The finish closes the file
 * list, copies the held text into the failure list and adds the totals. The order must be start,
 * records, finish, and the text is a complete document only after the last.
 */
#include "report_json.h"

#include <cstdint>
#include <utility>

#include "text_encoding.h"

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

void append_hex(std::string& out, std::string_view bytes) {
    constexpr char hex_digits[] = "0123456789abcdef";
    for (const char byte : bytes) {
        // As a signed char, 0xE9 would give a negative index. Unsigned, it splits into 14 and 9
        // and comes out as "e9".
        const auto value = static_cast<unsigned char>(byte);
        out += hex_digits[value >> 4];
        out += hex_digits[value & 0x0F];
    }
}

// "KEY":"..." and, for bytes that are not valid UTF-8, "KEY_hex" with them exactly.
void append_json_bytes(std::string& out, std::string_view key, std::string_view bytes) {
    out += '"';
    out += key;
    out += "\":";
    append_json_string(out, bytes);
    // Replacement loses information: names made of the single byte 0xE9 or 0xFF both read as one
    // U+FFFD, and only the hex member tells them apart.
    if (!is_utf8(bytes)) {
        out += ",\"";
        out += key;
        out += "_hex\":\"";
        append_hex(out, bytes);
        out += '"';
    }
}

void append_json_name(std::string& out, std::string_view name) {
    append_json_bytes(out, "name", name);
}

// The keys carry their own quotes, colons and commas. The first has no comma before it, so a
// caller that has just written a name must add one.
void append_json_counts(std::string& out, const FileCounts& counts) {
    const std::pair<std::string_view, std::uint64_t> fields[] = {
        {"\"code\":", counts.code},
        {",\"comment\":", counts.comment},
        {",\"blank\":", counts.blank},
        {",\"commented\":", counts.commented},
        {",\"total\":", counts.total}};
    for (const auto& [key, count] : fields) {
        out += key;
        append_count(out, count);
    }
}

// The comma goes in front of a record, not after it, so the last one in a list has none behind it,
// which JSON would not accept.
void append_json_separator(std::string& out, bool first) {
    out += first ? "\n" : ",\n";
}

void start_json(Report& report, std::string& out) {
    append_json_document_start(out, report.syntax);
}

void json_counted_file(Report& report, std::string_view, std::string_view path,
                       const FileCounts& counts, std::string& out) {
    // `report_counted_file` has already raised the counter, so the first file sees 1. Failures
    // before it do not matter, as they go to the other list.
    append_json_counted(out, path, counts, report.files_counted == 1);
}

// The failures come after all the files in the document: they are held until its end.
void json_failed_file(Report& report, std::string_view, std::string_view path, RecordStatus status,
                      std::string&) {
    // `empty()` is evaluated before the call appends anything. The first failure starts the held
    // text with a line feed, so the next one finds it not empty and gets its comma.
    append_json_failure(report.held, path, status, report.held.empty());
}

void json_no_match(Report& report, std::string_view name, std::string&) {
    append_json_failure(report.held, name, RecordStatus::no_match, report.held.empty());
}

// The totals come even for one file or none.
void finish_json(Report& report, std::string& out) {
    append_json_document_end(out, report.held, report.totals);
}

}  // namespace

void append_json_string(std::string& out, std::string_view bytes) {
    constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    for (std::size_t at = 0; at < bytes.size();) {
        // The loop advances by this sequence's length, so the length must be at least 1 even for
        // an ill-formed part.
        const Utf8Sequence sequence = next_utf8_sequence(bytes.substr(at));
        if (!sequence.well_formed) {
            out += replacement_character;
        } else if (sequence.length > 1) {
            out.append(bytes.substr(at, sequence.length));
        } else {
            const char character = bytes[at];
            switch (character) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (static_cast<unsigned char>(character) < 0x20) {
                        out += "\\u00";
                        out += hex_digits[character >> 4];
                        out += hex_digits[character & 0x0F];
                    } else {
                        out += character;
                    }
            }
        }
        at += sequence.length;
    }
    out += '"';
}

void append_json_document_start(std::string& out, const CommentSyntax* syntax) {
    out += '{';
    if (syntax != nullptr && syntax->count > 1) {
        out += "\"comments\":[";
        for (std::size_t index = 0; index < syntax->count; ++index) {
            append_json_separator(out, index == 0);
            out += '{';
            append_json_bytes(out, "start", syntax->pairs[index].start);
            out += ',';
            append_json_bytes(out, "end", syntax->pairs[index].end);
            out += '}';
        }
        out += "\n],\n";
    }
    out += "\"files\":[";
}

void append_json_counted(std::string& out, std::string_view name, const FileCounts& counts,
                         bool first) {
    append_json_separator(out, first);
    out += '{';
    append_json_name(out, name);
    out += ',';
    append_json_counts(out, counts);
    out += '}';
}

void append_json_failure(std::string& out, std::string_view name, RecordStatus status, bool first) {
    append_json_separator(out, first);
    out += '{';
    append_json_name(out, name);
    out += ",\"status\":\"";
    out += status_word(status);
    out += "\"}";
}

void append_json_document_end(std::string& out, std::string_view failures,
                              const FileCounts& totals) {
    // The line feed comes first because records do not end in one. With no records, it is all that
    // stands between the brackets.
    out += "\n],\n\"failures\":[";
    out += failures;
    out += "\n],\n\"totals\":{";
    append_json_counts(out, totals);
    out += "}}\n";
}

// `extern` gives the constant the external linkage that the list in report.cpp needs.
extern const ReportFormat json_format = {.name = "json",
                                         .is_data = true,
                                         .start = start_json,
                                         .counted_file = json_counted_file,
                                         .failed_file = json_failed_file,
                                         .no_match = json_no_match,
                                         .finish = finish_json};
