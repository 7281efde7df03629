// What the unit tests share and the program does not need.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "records.h"

// Writes `bytes`, exactly, to a new file at `path` (a file there is replaced).
inline void write_scratch_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes `bytes` between double quotes, each on one line and readable: a backslash and a double
// quote get a backslash before them, and a byte outside the printable ASCII range is written as
// \xNN. Names and lines may hold any byte, and a table case should list by its content.
inline void print_quoted_bytes(std::string_view bytes, std::ostream& out) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    out << '"';
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '\\' || character == '"') {
            out << '\\' << character;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out << character;
        } else {
            out << "\\x" << hex_digits[byte >> 4] << hex_digits[byte & 0x0F];
        }
    }
    out << '"';
}

// Shows counts by their fields in test names and failure messages.
inline void PrintTo(const FileCounts& counts, std::ostream* out) {
    *out << "{code " << counts.code << ", comment " << counts.comment << ", blank " << counts.blank
         << ", commented " << counts.commented << ", total " << counts.total << "}";
}
