// Sorting the lines of one source file into code, comment, blank and commented code.
#pragma once

#include <atomic>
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
// costs more than a read. Where threads count at once, each mapping dropped stops the others for
// a moment: only two threads sharing the stretches of one file map them (`count_file_stretch`),
// and the rest read.
inline constexpr std::uint64_t smallest_mapped_file = std::uint64_t{1} << 20;

// How much of a file is mapped at once. The page cache holds a file read ahead in folios of up to
// 2 MiB, which a mapping of 2 MiB at such an offset takes whole, each in one entry: 1 MiB at a time
// took half as long again, for the pages put in place one by one. More than 2 MiB gains nothing,
// and the pages mapped count in the program's resident size, which with one thread stays within
// 2 MiB of a small file's: each thread that maps has one window at a time.
inline constexpr std::size_t mapped_window = std::size_t{2} << 20;
static_assert(mapped_window % mapping_alignment == 0);

// Which windows of one file to map, shared by the threads that map it. Only where the page cache
// holds a window as one folio of 2 MiB does the system put it in place at once; a file just
// written or copied, or read back a page at a time, is held in smaller folios, and a window of it
// takes 20 to 40 times as long to map and drop, more than reading its bytes. A file may hold
// both. After a window that did not come in one piece the next is read, and twice as many after
// each more in a row, up to `most_windows_read_between_mappings`.
struct MappingPace {
    std::atomic<unsigned> in_pieces_in_a_row{0};
    std::atomic<unsigned> windows_to_read{0};
};
inline constexpr unsigned most_windows_read_between_mappings = 64;

// True when the next window of the file is to be mapped, false when it is to be read. Asked once
// for each window.
bool map_next_window(MappingPace& pace);

// Maps a window of `file` as `map_file` does, and notes whether it came in one piece.
std::optional<FileMapping> map_window(const FileHandle& file, std::uint64_t offset,
                                      std::size_t size, MappingPace& pace);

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
