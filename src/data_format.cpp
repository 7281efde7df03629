/*
 * Turns counts, failures and totals into CSV or JSON text by appending to a string the caller
 * owns, and keeps no state between calls. The caller therefore supplies the order: a CSV header,
 * then records, then totals; or a JSON start, then counted files, then the end. JSON failures are
 * gathered in a second string meanwhile, and the end call splices them in after the file list is
 * closed. The validity check and the JSON escaping both step through bytes with next_sequence, so
 * they agree on what is ill-formed.
 */
#include "data_format.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// The column order here must match the order in append_csv_counts, and the run of commas in
// append_csv_failure must match the number of count columns.
constexpr std::string_view csv_header = "name,status,code,comment,blank,commented,total\n";
constexpr std::string_view totals_status = "totals";
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

void append_number(std::string& out, std::uint64_t value) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so to_chars cannot
    // run out of room and its error code needs no check. It writes no terminator; the length comes
    // from result.ptr.
    char digits[20];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Each count brings the comma before it, so a field must already stand in the record: 12, 3, 2, 1,
// 17 becomes ",12,3,2,1,17".
void append_csv_counts(std::string& out, const FileCounts& counts) {
    for (const std::uint64_t count :
         {counts.code, counts.comment, counts.blank, counts.commented, counts.total}) {
        out += ',';
        append_number(out, count);
    }
}

// The start of `bytes` at `at`: how many bytes the next sequence takes and whether it is
// well-formed. An ill-formed one covers its lead byte and the continuation bytes that could still
// have begun a well-formed sequence, the unit that one U+FFFD stands for.
struct Utf8Sequence {
    std::size_t length;
    bool valid;
};

// Requires at < bytes.size(). The length returned is at least 1 even for an ill-formed sequence,
// so a loop that advances by it ends.
Utf8Sequence next_sequence(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        return {1, true};
    }
    std::size_t continuations = 0;
    // The range allowed for the next continuation byte. Some lead bytes narrow it, but for the
    // first continuation only.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII; they end in
    // the last branch with stray continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        // No overlong forms, and no surrogates (U+D800 to U+DFFF).
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        // No overlong forms, nothing past U+10FFFF.
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {1, false};
    }
    for (std::size_t length = 1; length <= continuations; ++length) {
        // Cut short by the end of the input: E2 82 alone gives length 2, so both bytes together
        // become one replacement.
        if (at + length >= bytes.size()) {
            return {length, false};
        }
        const auto next = static_cast<unsigned char>(bytes[at + length]);
        // The byte that does not fit is left out of the length and is read again as a start. E2 82
        // 'z' gives length 2 and keeps the 'z'; ED A0 80 fails at A0 with length 1, and then A0
        // and 80 are each ill-formed alone.
        if (next < low || next > high) {
            return {length, false};
        }
        // Later continuation bytes take the full range again; keeping the narrowed one would
        // reject valid text such as E0 A0 80.
        low = 0x80;
        high = 0xBF;
    }
    return {continuations + 1, true};
}

void append_hex(std::string& out, std::string_view bytes) {
    constexpr char hex_digits[] = "0123456789abcdef";
    for (const char byte : bytes) {
        // Plain char may be signed, and shifting a negative value would index outside the digits.
        const auto value = static_cast<unsigned char>(byte);
        out += hex_digits[value >> 4];
        out += hex_digits[value & 0x0F];
    }
}

// "name":"..." and, for a name that is not valid UTF-8, "name_hex" with its exact bytes.
void append_json_name(std::string& out, std::string_view name) {
    out += "\"name\":";
    append_json_string(out, name);
    // Replacement loses the original bytes, so two different names could look the same in "name";
    // the hex lets a reader recover the exact one.
    if (!is_valid_utf8(name)) {
        out += ",\"name_hex\":\"";
        append_hex(out, name);
        out += '"';
    }
}

void append_json_counts(std::string& out, const FileCounts& counts) {
    // The keys carry their own quotes, colons and separating commas. The first has no comma, so
    // the list fits directly after an opening brace or after a comma the caller wrote.
    const std::pair<std::string_view, std::uint64_t> fields[] = {
        {"\"code\":", counts.code},
        {",\"comment\":", counts.comment},
        {",\"blank\":", counts.blank},
        {",\"commented\":", counts.commented},
        {",\"total\":", counts.total}};
    for (const auto& [key, count] : fields) {
        out += key;
        append_number(out, count);
    }
}

void append_json_separator(std::string& out, bool first) {
    // The line break comes before a record, not after it, so no comma is left hanging after the
    // last one; the text that closes a list begins with the final line break.
    out += first ? "\n" : ",\n";
}

}  // namespace

std::optional<ReportFormat> report_format_named(std::string_view name) {
    if (name.empty()) {
        return ReportFormat::table;
    }
    if (name == "csv") {
        return ReportFormat::csv;
    }
    if (name == "json") {
        return ReportFormat::json;
    }
    return std::nullopt;
}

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
    // The enumerators all return above, so only a value outside them gets here, and it yields an
    // empty word.
    return {};
}

void append_csv_field(std::string& out, std::string_view field) {
    // Spaces, tabs and semicolons do not call for quotes, so a name holding only those passes as
    // it is.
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
    // The first comma ends the status and the last is followed by an empty field, which makes five
    // empty counts and seven fields in all.
    out += ",,,,,\n";
}

void append_csv_totals(std::string& out, const FileCounts& totals) {
    // A comma with nothing before it is the empty name field.
    out += ',';
    out += totals_status;
    append_csv_counts(out, totals);
    out += '\n';
}

bool is_valid_utf8(std::string_view bytes) {
    // Stops at the first ill-formed sequence; empty input is valid.
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Sequence sequence = next_sequence(bytes, at);
        if (!sequence.valid) {
            return false;
        }
        at += sequence.length;
    }
    return true;
}

void append_json_string(std::string& out, std::string_view bytes) {
    constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Sequence sequence = next_sequence(bytes, at);
        if (!sequence.valid) {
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

void append_json_document_start(std::string& out) {
    // No line break here: the separator of the first record, or the closing text when there are no
    // records, supplies it.
    out += "{\"files\":[";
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

// The failures go in verbatim, so they must already be finished JSON records, the first of them
// appended with first set to true whatever the files did. An empty string gives an empty list.
void append_json_document_end(std::string& out, std::string_view failures,
                              const FileCounts& totals) {
    out += "\n],\n\"failures\":[";
    out += failures;
    out += "\n],\n\"totals\":{";
    append_json_counts(out, totals);
    out += "}}\n";
}
