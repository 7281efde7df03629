// Sorting the lines of one source file into code, comment, blank and commented code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "line_bytes.h"
#include "platform.h"
#include "records.h"

// Position of the first character of `text` that is printable ASCII other than a digit or the
// blank, or none. The text ends at its first NUL byte.
std::optional<std::size_t> first_significant(std::string_view text);

// Sorts one piece, as read (it may end in its line feed and may hold NUL bytes), into `counts`,
// and opens or closes the comment that carries from line to line. Does not touch `counts.total`.
void classify_line(std::string_view piece, const CommentSyntax& syntax, OpenComment& in_comment,
                   FileCounts& counts);
// The same under one pair, whose comment is open or not.
void classify_line(std::string_view piece, const Delimiters& delimiters, bool& in_comment,
                   FileCounts& counts);

// Where one file's counting stands between the blocks fed to it.
struct CountState {
    FileCounts counts;
    OpenComment in_comment = 0;
    // A Ctrl-Z was seen: nothing after it belongs to the text.
    bool ended = false;
    // The piece still open at the end of the last block; its bytes have no carriage returns.
    std::size_t piece_length = 0;
    unsigned char piece[max_piece_length];
};

// Feeds the next block of a file's raw bytes: carriage returns are dropped, the first Ctrl-Z ends
// the text, and every finished piece is classified. On x86-64 each window of a block is scanned
// once, many bytes at a time, for line feeds, significant characters and the first bytes of every
// pair's delimiters, and most lines are counted from the bits that this gives, without a search.
// Bytes are copied only around a carriage return that does not stand just before a line feed, on a
// long line with a carriage return, or for the piece left open at the end of the block. It
// allocates nothing.
void count_block(CountState& state, const unsigned char* data, std::size_t size,
                 const CommentSyntax& syntax);

// Counts the piece left open by the last block, if any, and sets `total`.
FileCounts finish_count(CountState& state, const CommentSyntax& syntax);

// The plainest statement of the counting rules over a whole file's bytes in memory: one piece at a
// time through `classify_line`. The block-wise counter must always agree with it. `in_comment`
// says which comment is open where `bytes` begin (none at a file's start), and is left as the
// last piece leaves it.
FileCounts count_text_by_pieces(std::string_view bytes, const CommentSyntax& syntax,
                                OpenComment& in_comment);
// The same under one pair, whose comment is open or not.
FileCounts count_text_by_pieces(std::string_view bytes, const Delimiters& delimiters,
                                bool& in_comment);

// The system copies file data into a buffer that begins just past a page boundary, or from an
// offset within a page into one that begins on it, several times slower.
inline constexpr std::size_t page_size = 4096;

// The block that a file is read into, one for each thread that counts, aligned to a page.
struct alignas(page_size) ReadBlock {
    unsigned char bytes[1 << 18];
};

// A block, or none when there is not the memory for one.
std::unique_ptr<ReadBlock> allocate_read_block();

// Files from this size on that one thread counts alone (`count_file`) are read in place from
// mappings of them, where the platform maps files: the system then copies nothing, and the next
// bytes come from memory while the last are counted. Below it, making and dropping a mapping
// costs more than a read. Where threads count at once, each dropping a mapping would stop the
// others for it, so they read.
inline constexpr std::uint64_t smallest_mapped_file = std::uint64_t{1} << 20;

// What became of a file given to be counted. A file whose reading failed part way has no true
// counts: it is a failure of its own, not the end of the file.
enum class CountStatus { counted, cannot_open, cannot_read };

struct CountedFile {
    CountStatus status = CountStatus::cannot_open;
    // When counted.
    FileCounts counts;

    bool operator==(const CountedFile&) const = default;
};

// Opens the file at `path`, counts all its lines and closes it: a large file from mappings of it
// where it can, and else by reading it into `block`.
CountedFile count_file(std::string_view path, const CommentSyntax& syntax, ReadBlock& block);

// Counts an open file from where it has been read to its end, reading it into `block`; none when
// a read fails.
std::optional<FileCounts> count_open_file(FileHandle& file, const CommentSyntax& syntax,
                                          ReadBlock& block);
