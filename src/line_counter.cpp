#include "line_counter.h"

#include <algorithm>
#include <cstring>

#include "platform.h"

namespace {

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char end_of_text = 0x1A;  // Ctrl-Z

bool is_significant(unsigned char byte) {
    return (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x7E);
}

// `text` is a line's text proper: no NUL, no line feed at its end.
void classify_text(std::string_view text, const Delimiters& delimiters, bool& in_comment,
                   FileCounts& counts) {
    const auto significant = first_significant(text);
    if (!significant) {
        ++counts.blank;
        return;
    }
    if (delimiters.start.empty()) {
        ++counts.code;
        return;
    }
    const std::string_view rest = text.substr(*significant);
    const bool has_end = !delimiters.end.empty();
    // Every position below is counted from the first significant character.
    const std::size_t end_at = has_end ? rest.find(delimiters.end) : std::string_view::npos;
    const bool end_found = end_at != std::string_view::npos;
    if (in_comment) {
        // Whatever follows the end delimiter is part of the comment line too.
        ++counts.comment;
        in_comment = !end_found;
        return;
    }
    const std::size_t start_at = rest.find(delimiters.start);
    if (start_at == 0) {
        // A comment line whatever follows; it stays open unless it closes after its own start.
        ++counts.comment;
        in_comment = has_end && (!end_found || end_at == 0);
        return;
    }
    if (start_at != std::string_view::npos) {
        ++counts.code;
        ++counts.commented;
        // Only the first end delimiter of the line counts: one standing before the start cannot
        // close the comment that this start opens.
        in_comment = has_end && (!end_found || end_at < start_at);
        return;
    }
    ++counts.code;
}

// A piece as read: it may end in its line feed and hold NUL bytes, and has no carriage return.
void classify_piece(const unsigned char* piece, std::size_t size, const Delimiters& delimiters,
                    bool& in_comment, FileCounts& counts) {
    // An empty piece may come without any storage behind it.
    const void* nul = size > 0 ? std::memchr(piece, 0, size) : nullptr;
    std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - piece) : size;
    if (length > 0 && piece[length - 1] == line_feed) {
        --length;
    }
    classify_text(std::string_view(reinterpret_cast<const char*>(piece), length), delimiters,
                  in_comment, counts);
}

// Counts a run of bytes that holds no carriage return and no Ctrl-Z. Whole pieces are classified
// where they lie; only a piece cut by the end of the run is copied, to be finished by the next.
void count_run(CountState& state, const unsigned char* run, std::size_t size,
               const Delimiters& delimiters) {
    while (size > 0) {
        if (state.piece_length > 0) {
            std::size_t take = std::min(size, max_piece_length - state.piece_length);
            const void* feed = std::memchr(run, line_feed, take);
            if (feed) {
                take = static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - run) + 1;
            }
            std::memcpy(state.piece + state.piece_length, run, take);
            state.piece_length += take;
            run += take;
            size -= take;
            if (feed || state.piece_length == max_piece_length) {
                classify_piece(state.piece, state.piece_length, delimiters, state.in_comment,
                               state.counts);
                state.piece_length = 0;
            }
            continue;
        }
        const std::size_t window = std::min(size, max_piece_length);
        const void* feed = std::memchr(run, line_feed, window);
        std::size_t piece_size = window;
        if (feed) {
            piece_size =
                static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - run) + 1;
        } else if (window < max_piece_length) {
            std::memcpy(state.piece, run, size);
            state.piece_length = size;
            return;
        }
        classify_piece(run, piece_size, delimiters, state.in_comment, state.counts);
        run += piece_size;
        size -= piece_size;
    }
}

void set_total(FileCounts& counts) {
    counts.total = counts.code + counts.comment + counts.blank;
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

void classify_line(std::string_view piece, const Delimiters& delimiters, bool& in_comment,
                   FileCounts& counts) {
    classify_piece(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(), delimiters,
                   in_comment, counts);
}

void count_block(CountState& state, const unsigned char* data, std::size_t size,
                 const Delimiters& delimiters) {
    if (state.ended || size == 0) {
        return;
    }
    if (const void* stop = std::memchr(data, end_of_text, size)) {
        size = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - data);
        state.ended = true;
    }
    // Carriage returns vanish wherever they stand, so the runs between them join up.
    while (size > 0) {
        const void* cr = std::memchr(data, carriage_return, size);
        const std::size_t run_size =
            cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - data) : size;
        count_run(state, data, run_size, delimiters);
        const std::size_t skipped = cr ? run_size + 1 : run_size;
        data += skipped;
        size -= skipped;
    }
}

FileCounts finish_count(CountState& state, const Delimiters& delimiters) {
    if (state.piece_length > 0) {
        classify_piece(state.piece, state.piece_length, delimiters, state.in_comment, state.counts);
        state.piece_length = 0;
    }
    set_total(state.counts);
    return state.counts;
}

FileCounts count_text_by_pieces(std::string_view bytes, const Delimiters& delimiters) {
    FileCounts counts;
    bool in_comment = false;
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
            classify_line(piece, delimiters, in_comment, counts);
            piece.clear();
        }
    }
    if (!piece.empty()) {
        classify_line(piece, delimiters, in_comment, counts);
    }
    set_total(counts);
    return counts;
}

std::optional<FileCounts> count_file(std::string_view path, const Delimiters& delimiters) {
    const auto file = open_file(path);
    if (!file) {
        return std::nullopt;
    }
    // One buffer for every file, so memory does not grow with the files counted.
    static unsigned char block[1 << 18];
    static CountState state;
    state = CountState{};
    for (;;) {
        const std::ptrdiff_t got = read_file(*file, block, sizeof block);
        if (got <= 0) {
            break;
        }
        count_block(state, block, static_cast<std::size_t>(got), delimiters);
        if (state.ended) {
            break;
        }
    }
    close_file(*file);
    return finish_count(state, delimiters);
}
