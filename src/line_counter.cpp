#include "line_counter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "byte_scan.h"
#include "comment_rule.h"
#include "line_bytes.h"
#include "line_counter_testing.h"
#include "platform.h"

namespace {

// Where the delimiters occur in a line's text proper (no NUL, no line feed at its end), searched
// for in the text itself, each pair's on its own.
struct TextLine {
    static constexpr std::size_t none = std::string_view::npos;

    std::string_view text;
    const CommentSyntax& syntax;
    std::size_t first;

    std::size_t pair_count() const { return syntax.count; }
    std::size_t find_start(std::size_t pair, std::size_t) const {
        return text.find(syntax.pairs[pair].start, first);
    }
    std::size_t find_end(std::size_t pair) const {
        return text.find(syntax.pairs[pair].end, first);
    }
};

// The bytes of a piece as the text that `classify_line` takes.
std::string_view as_text(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// ---- The block driver ----

// The plain way, on every platform, as an `InPlaceCounter`: each piece's line feed is found with
// memchr, and the piece is sorted by the rules as they are written.
InPlaceCount count_in_place_portable(const unsigned char* text, std::size_t size,
                                     const CommentSyntax& syntax, OpenComment& in_comment,
                                     FileCounts& counts) {
    std::size_t limit = size;
    if (const void* found = std::memchr(text, carriage_return, limit)) {
        limit = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - text);
    }
    if (const void* found = std::memchr(text, end_of_text, limit)) {
        limit = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - text);
    }
    std::size_t used = 0;
    for (;;) {
        const std::size_t window = std::min(limit - used, max_piece_length);
        const void* feed = std::memchr(text + used, line_feed, window);
        std::size_t piece_size = window;
        if (feed != nullptr) {
            piece_size =
                static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - text) + 1 - used;
        } else if (window < max_piece_length) {
            break;
        }
        classify_line(as_text(text + used, piece_size), syntax, in_comment, counts);
        used += piece_size;
    }
    return {used, limit < size};
}

// Counts the whole pieces of `text`, which begins a piece, where they lie: up to the piece that
// the text ends within, or to the first piece that holds a Ctrl-Z or a carriage return that has to
// be dropped first.
InPlaceCount count_in_place(CountState& state, const unsigned char* text, std::size_t size,
                            const CommentSyntax& syntax) {
    if (const InPlaceCounter scan = chosen_byte_scan()) {
        return scan(text, size, syntax, state.in_comment, state.counts);
    }
    return count_in_place_portable(text, size, syntax, state.in_comment, state.counts);
}

// The start of a piece that the next block (or the next byte) finishes.
void keep_open_piece(CountState& state, const unsigned char* bytes, std::size_t length) {
    std::memcpy(state.piece, bytes, length);
    state.piece_length = length;
}

// Counts from `data`, whose first piece holds a Ctrl-Z or a carriage return that has to be dropped
// first: carriage returns vanish wherever they stand, so the text is counted from a copy without
// them, up to the first Ctrl-Z or as far as the copy reaches, and the piece that the copy ends
// within is kept open. Gives the number of bytes of `data` used.
std::size_t count_without_carriage_returns(CountState& state, const unsigned char* data,
                                           std::size_t size, const CommentSyntax& syntax) {
    // On the stack, not in the state: a state is a plain value, and the copy lives only here.
    // Small, since a stack may be small; the copies are rare.
    unsigned char copy[1 << 12];
    const CarriageReturnsDropped dropped = drop_carriage_returns(data, size, copy, sizeof copy);
    state.ended = dropped.reached_end_of_text;
    const InPlaceCount counted = count_in_place(state, copy, dropped.produced, syntax);
    keep_open_piece(state, copy + counted.used, dropped.produced - counted.used);
    return dropped.used;
}

// Carries on with the piece that an earlier block or copy left open, a byte at a time, until the
// piece is whole, the block runs out or a Ctrl-Z ends the text. Gives the number of bytes used.
std::size_t continue_piece(CountState& state, const unsigned char* data, std::size_t size,
                           const CommentSyntax& syntax) {
    std::size_t used = 0;
    while (used < size) {
        const unsigned char byte = data[used++];
        if (byte == end_of_text) {
            state.ended = true;
            return used;
        }
        if (byte == carriage_return) {
            continue;
        }
        state.piece[state.piece_length++] = byte;
        if (byte == line_feed || state.piece_length == max_piece_length) {
            classify_line(as_text(state.piece, state.piece_length), syntax, state.in_comment,
                          state.counts);
            state.piece_length = 0;
            return used;
        }
    }
    return used;
}

}  // namespace

std::optional<std::size_t> first_significant(std::string_view text) {
    for (std::size_t position = 0; position < text.size(); ++position) {
        const auto byte = static_cast<unsigned char>(text[position]);
        if (byte == 0) {
            return std::nullopt;
        }
        if (is_significant(byte)) {
            return position;
        }
    }
    return std::nullopt;
}

void classify_line(std::string_view piece, const CommentSyntax& syntax, OpenComment& in_comment,
                   FileCounts& counts) {
    // An empty piece may come without any storage behind it: it is never searched.
    std::string_view text = piece.substr(0, piece.find('\0'));
    if (!text.empty() && static_cast<unsigned char>(text.back()) == line_feed) {
        text.remove_suffix(1);
    }
    const TextLine line{text, syntax, first_significant(text).value_or(TextLine::none)};
    count_by_comment_rule(line, syntax, in_comment, counts);
}

void classify_line(std::string_view piece, const Delimiters& delimiters, bool& in_comment,
                   FileCounts& counts) {
    OpenComment open = in_comment ? 1 : 0;
    classify_line(piece, CommentSyntax(delimiters), open, counts);
    in_comment = open != 0;
}

void count_block(CountState& state, const unsigned char* data, std::size_t size,
                 const CommentSyntax& syntax) {
    while (size > 0 && !state.ended) {
        std::size_t used;
        if (state.piece_length > 0) {
            // The piece that the last block or copy left open is finished first.
            used = continue_piece(state, data, size, syntax);
        } else {
            // In place up to the first piece with a carriage return or a Ctrl-Z, or to the
            // unfinished piece at the end of the block.
            const InPlaceCount counted = count_in_place(state, data, size, syntax);
            if (!counted.stopped_before_cr_or_eot) {
                keep_open_piece(state, data + counted.used, size - counted.used);
                return;
            }
            used = counted.used + count_without_carriage_returns(state, data + counted.used,
                                                                 size - counted.used, syntax);
        }
        data += used;
        size -= used;
    }
}

FileCounts finish_count(CountState& state, const CommentSyntax& syntax) {
    if (state.piece_length > 0) {
        classify_line(as_text(state.piece, state.piece_length), syntax, state.in_comment,
                      state.counts);
        state.piece_length = 0;
    }
    set_total(state.counts);
    return state.counts;
}

FileCounts count_text_by_pieces(std::string_view bytes, const CommentSyntax& syntax,
                                OpenComment& in_comment) {
    FileCounts counts;
    std::string piece;
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte == end_of_text) {
            break;
        }
        if (byte == carriage_return) {
            continue;
        }
        piece.push_back(character);
        if (byte == line_feed || piece.size() == max_piece_length) {
            classify_line(piece, syntax, in_comment, counts);
            piece.clear();
        }
    }
    if (!piece.empty()) {
        classify_line(piece, syntax, in_comment, counts);
    }
    set_total(counts);
    return counts;
}

FileCounts count_text_by_pieces(std::string_view bytes, const Delimiters& delimiters,
                                bool& in_comment) {
    OpenComment open = in_comment ? 1 : 0;
    const FileCounts counts = count_text_by_pieces(bytes, CommentSyntax(delimiters), open);
    in_comment = open != 0;
    return counts;
}

std::unique_ptr<ReadBlock> allocate_read_block() {
    return std::unique_ptr<ReadBlock>(new (std::nothrow) ReadBlock);
}

namespace {

// For tests: below 0 as the system says, else 0 or 1 for in many pieces or in one.
std::atomic<int> windows_taken_as{-1};

}  // namespace

bool map_next_window(MappingPace& pace) {
    unsigned left = pace.windows_to_read.load();
    while (left > 0) {
        if (pace.windows_to_read.compare_exchange_weak(left, left - 1)) {
            return false;
        }
    }
    return true;
}

std::optional<FileMapping> map_window(const FileHandle& file, std::uint64_t offset,
                                      std::size_t size, MappingPace& pace) {
    std::optional<FileMapping> window = map_file(file, offset, size);
    // Only whole windows tell: the last of a file is mapped a page at a time.
    if (window && size % mapped_window == 0) {
        const int taken_as = windows_taken_as;
        const bool in_one_piece =
            taken_as >= 0 ? taken_as == 1
                          : window->faults >= 0 &&
                                static_cast<std::size_t>(window->faults) <= size / mapped_window;
        if (in_one_piece) {
            pace.in_pieces_in_a_row = 0;
        } else {
            // Kept below the width of a shift.
            const unsigned in_a_row = std::min(++pace.in_pieces_in_a_row, 7u);
            pace.windows_to_read =
                std::min(1u << (in_a_row - 1), most_windows_read_between_mappings);
        }
    }
    return window;
}

void take_windows_as_in_one_piece_for_testing(std::optional<bool> in_one_piece) {
    windows_taken_as = in_one_piece ? (*in_one_piece ? 1 : 0) : -1;
}

namespace {

// Counts `size` bytes from `offset` with positioned reads: the bytes counted, fewer where the
// file ended before, below 0 on an error.
std::ptrdiff_t count_read_window(const FileHandle& file, std::uint64_t offset, std::size_t size,
                                 CountState& state, const CommentSyntax& syntax, ReadBlock& block) {
    std::size_t counted = 0;
    while (counted < size && !state.ended) {
        const std::ptrdiff_t got = read_file_at(file, offset + counted, block.bytes,
                                                std::min(size - counted, sizeof block.bytes));
        if (got <= 0) {
            return got < 0 ? got : static_cast<std::ptrdiff_t>(counted);
        }
        count_block(state, block.bytes, static_cast<std::size_t>(got), syntax);
        counted += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(counted);
}

// Counts a whole file from mappings of it, a window at a time, but for the windows to be read
// (see `MappingPace`); none when the mappings did not give all of it, for the file to be read
// instead.
std::optional<FileCounts> count_mapped_file(const FileHandle& file, const CommentSyntax& syntax,
                                            ReadBlock& block) {
    forget_files_cut_short();
    MappingPace pace;
    CountState state;
    for (std::uint64_t offset = 0; offset < file.size_at_open && !state.ended;
         offset += mapped_window) {
        const auto size = static_cast<std::size_t>(
            std::min<std::uint64_t>(file.size_at_open - offset, mapped_window));
        if (!map_next_window(pace)) {
            const std::ptrdiff_t counted =
                count_read_window(file, offset, size, state, syntax, block);
            if (counted < 0) {
                return std::nullopt;
            }
            if (static_cast<std::size_t>(counted) < size) {
                break;
            }
            continue;
        }
        const std::optional<FileMapping> window = map_window(file, offset, size, pace);
        if (!window) {
            return std::nullopt;
        }
        count_block(state, window->bytes, window->size, syntax);
        unmap_file(*window);
        // A file cut short shows in the window read last: nothing more is worth reading.
        if (mapping_found_file_cut_short()) {
            return std::nullopt;
        }
    }
    return finish_count(state, syntax);
}

}  // namespace

CountedFile count_file(std::string_view path, const CommentSyntax& syntax, ReadBlock& block) {
    std::optional<FileHandle> file = open_file(path).file;
    if (!file) {
        return {};
    }
    std::optional<FileCounts> counts;
    if (file->size_at_open >= smallest_mapped_file) {
        counts = count_mapped_file(*file, syntax, block);
    }
    if (!counts) {
        counts = count_open_file(*file, syntax, block);
    }
    close_file(*file);
    if (!counts) {
        return {CountStatus::cannot_read, {}};
    }
    return {CountStatus::counted, *counts};
}

std::optional<FileCounts> count_open_file(FileHandle& file, const CommentSyntax& syntax,
                                          ReadBlock& block) {
    CountState state;
    for (;;) {
        const std::ptrdiff_t got = read_file(file, block.bytes, sizeof block.bytes);
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        count_block(state, block.bytes, static_cast<std::size_t>(got), syntax);
        if (state.ended) {
            break;
        }
    }
    return finish_count(state, syntax);
}
