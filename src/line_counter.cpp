#include "line_counter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform.h"

// QUESK_NO_VECTOR_SCAN builds the plain scan alone, as on other processors; QUESK_NO_AVX2 leaves
// out the AVX2 scan, as a processor without AVX2 would run the program. Both serve to measure.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(QUESK_NO_VECTOR_SCAN)
#include <immintrin.h>
#define QUESK_SSE2 1
#if defined(__GNUC__) && !defined(QUESK_NO_AVX2)
// The AVX2 scan is compiled for that instruction set (and the bit counting that comes with it)
// alone and chosen at run time, so the program still runs on processors without it.
#define QUESK_AVX2 1
#define QUESK_TARGET_AVX2 __attribute__((target("avx2,popcnt,bmi")))
#endif
#endif

// The scan and the count are written once and compiled into each kind of scan, with that kind's
// instructions; the compiler must put them in line for that to happen.
#if defined(__GNUC__)
#define QUESK_IN_LINE [[gnu::always_inline]] inline
#define QUESK_ALL_IN_LINE [[gnu::flatten]]
#else
#define QUESK_IN_LINE inline
#define QUESK_ALL_IN_LINE
#endif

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

void set_total(FileCounts& counts) {
    counts.total = counts.code + counts.comment + counts.blank;
}

// Counting the whole pieces of a text where they lie, without copying them: the text begins a
// piece, and counting stops before the piece that the text ends within, or before the first piece
// that holds a carriage return or a Ctrl-Z.
struct InPlaceCount {
    // Bytes counted: up to the start of the piece that was not whole.
    std::size_t used;
    // That piece holds a carriage return or a Ctrl-Z.
    bool stopped_at_special;
};

// The plain way, on every platform: each piece's line feed is found with memchr, and the piece is
// sorted by the rules as they are written.
InPlaceCount count_in_place_portable(CountState& state, const unsigned char* text, std::size_t size,
                                     const Delimiters& delimiters) {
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
        classify_piece(text + used, piece_size, delimiters, state.in_comment, state.counts);
        used += piece_size;
    }
    return {used, limit < size};
}

#ifdef QUESK_SSE2

// ---- Scanning a stretch of text for the bytes that matter ----

// A stretch is scanned in chunks of 64 bytes; bit i of word w of a mask stands for byte 64 w + i.
constexpr std::size_t chunk_length = 64;
constexpr std::size_t stretch_words = 128;
constexpr std::size_t stretch_length = stretch_words * chunk_length;
static_assert(stretch_length > max_piece_length, "a stretch must hold at least one whole piece");

// Where the bytes that the counting rules look at stand in one stretch of text.
struct StretchMasks {
    std::uint64_t line_feed[stretch_words];
    std::uint64_t significant[stretch_words];
    // Where a delimiter may begin: its first byte, followed by its second when it has one.
    std::uint64_t start_candidate[stretch_words];
    std::uint64_t end_candidate[stretch_words];
    std::uint64_t nul[stretch_words];
    // The number of bytes the masks stand for: up to the end of the text, the stretch's length,
    // or the first carriage return or Ctrl-Z, whichever comes first.
    std::size_t length = 0;
    bool has_nul = false;
    // A carriage return or a Ctrl-Z stands at `length`.
    bool stopped_at_special = false;
};

// The first two bytes of a delimiter; a delimiter of one byte matches whatever follows it.
struct DelimiterHead {
    unsigned char first = 0;
    unsigned char second = 0;
    bool any_second = true;
};

DelimiterHead head_of(const std::string& delimiter) {
    DelimiterHead head;
    if (!delimiter.empty()) {
        head.first = static_cast<unsigned char>(delimiter[0]);
    }
    if (delimiter.size() > 1) {
        head.second = static_cast<unsigned char>(delimiter[1]);
        head.any_second = false;
    }
    return head;
}

struct Needles {
    DelimiterHead start;
    DelimiterHead end;
};

struct ChunkBits {
    std::uint64_t line_feed = 0;
    std::uint64_t significant = 0;
    std::uint64_t start_candidate = 0;
    std::uint64_t end_candidate = 0;
    std::uint64_t nul = 0;
    // Carriage returns and Ctrl-Z, which the stretch must end before.
    std::uint64_t special = 0;
};

// Every scan of a chunk reads its 64 bytes and the byte after them, to see a delimiter's second
// byte; `chunk_reach` bytes from the chunk's start must be readable.
constexpr std::size_t chunk_reach = chunk_length + 1;

// Puts the bits of the chunk at `word` into the masks; `valid` of its bytes (1 to 64) belong to
// the text. A carriage return or a Ctrl-Z ends the stretch just before it. False when the stretch
// ends in this chunk.
inline bool store_chunk(StretchMasks& masks, std::size_t word, const ChunkBits& bits,
                        std::size_t valid) {
    std::uint64_t keep =
        valid == chunk_length ? ~std::uint64_t{0} : (std::uint64_t{1} << valid) - 1;
    const std::uint64_t special = bits.special & keep;
    std::size_t length = valid;
    if (special != 0) {
        length = static_cast<std::size_t>(std::countr_zero(special));
        keep = (std::uint64_t{1} << length) - 1;
    }
    masks.line_feed[word] = bits.line_feed & keep;
    masks.significant[word] = bits.significant & keep;
    masks.start_candidate[word] = bits.start_candidate & keep;
    masks.end_candidate[word] = bits.end_candidate & keep;
    masks.nul[word] = bits.nul & keep;
    masks.has_nul = masks.has_nul || masks.nul[word] != 0;
    masks.length = word * chunk_length + length;
    masks.stopped_at_special = special != 0;
    return special == 0 && valid == chunk_length;
}

bool begins_delimiter(const unsigned char* at, const DelimiterHead& head) {
    return at[0] == head.first && (head.any_second || at[1] == head.second);
}

ChunkBits scan_chunk_portable(const unsigned char* chunk, const Needles& needles) {
    ChunkBits bits;
    for (std::size_t at = 0; at < chunk_length; ++at) {
        const unsigned char byte = chunk[at];
        const std::uint64_t bit = std::uint64_t{1} << at;
        bits.line_feed |= byte == line_feed ? bit : 0;
        bits.significant |= is_significant(byte) ? bit : 0;
        bits.start_candidate |= begins_delimiter(chunk + at, needles.start) ? bit : 0;
        bits.end_candidate |= begins_delimiter(chunk + at, needles.end) ? bit : 0;
        bits.nul |= byte == 0 ? bit : 0;
        bits.special |= (byte == carriage_return || byte == end_of_text) ? bit : 0;
    }
    return bits;
}

// The masks of the stretch at the start of `text`, `size` bytes long, chunk by chunk with
// `Scan::scan_chunk`. Chunks that the text does not reach past are scanned from a copy, so that no
// byte beyond the text is read.
template <typename Scan>
QUESK_IN_LINE void build_masks(const unsigned char* text, std::size_t size, const Needles& needles,
                               StretchMasks& masks) {
    const std::size_t limit = std::min(size, stretch_length);
    masks.length = 0;
    masks.has_nul = false;
    masks.stopped_at_special = false;
    std::size_t word = 0;
    for (; word * chunk_length + chunk_reach <= size && (word + 1) * chunk_length <= limit;
         ++word) {
        if (!store_chunk(masks, word, Scan::scan_chunk(text + word * chunk_length, needles),
                         chunk_length)) {
            return;
        }
    }
    for (; word * chunk_length < limit; ++word) {
        unsigned char padded[chunk_reach + chunk_length] = {};
        const std::size_t offset = word * chunk_length;
        std::memcpy(padded, text + offset, std::min(size - offset, chunk_reach));
        if (!store_chunk(masks, word, Scan::scan_chunk(padded, needles),
                         std::min(limit - offset, chunk_length))) {
            return;
        }
    }
}

std::uint64_t bits_of(__m128i compared) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(compared));
}

// With signed bytes, b + 0x5F lies below -34 exactly for 0x21 <= b <= 0x7E, and b + 0x50 below
// -118 exactly for the digits.
constexpr char printable_shift = 0x5F;
constexpr char printable_limit = -34;
constexpr char digit_shift = 0x50;
constexpr char digit_limit = -118;

struct Sse2Scan {
    static ChunkBits scan_chunk(const unsigned char* chunk, const Needles& needles);

    // A processor without AVX2 may lack the instruction that counts bits: they are counted in
    // halves, quarters and bytes instead.
    static std::uint64_t count_bits(std::uint64_t bits) {
        bits -= (bits >> 1) & 0x5555555555555555u;
        bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
        bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        return (bits * 0x0101010101010101u) >> 56;
    }
};

ChunkBits Sse2Scan::scan_chunk(const unsigned char* chunk, const Needles& needles) {
    const __m128i line_feeds = _mm_set1_epi8(line_feed);
    const __m128i start_first = _mm_set1_epi8(static_cast<char>(needles.start.first));
    const __m128i start_second = _mm_set1_epi8(static_cast<char>(needles.start.second));
    const __m128i start_any = _mm_set1_epi8(needles.start.any_second ? -1 : 0);
    const __m128i end_first = _mm_set1_epi8(static_cast<char>(needles.end.first));
    const __m128i end_second = _mm_set1_epi8(static_cast<char>(needles.end.second));
    const __m128i end_any = _mm_set1_epi8(needles.end.any_second ? -1 : 0);
    ChunkBits bits;
    std::uint64_t odd = 0;
    for (int part = 0; part < 4; ++part) {
        const unsigned char* at = chunk + 16 * part;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const int shift = 16 * part;
        const __m128i printable = _mm_cmplt_epi8(
            _mm_add_epi8(bytes, _mm_set1_epi8(printable_shift)), _mm_set1_epi8(printable_limit));
        const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(digit_shift)),
                                             _mm_set1_epi8(digit_limit));
        const __m128i starts =
            _mm_and_si128(_mm_cmpeq_epi8(bytes, start_first),
                          _mm_or_si128(_mm_cmpeq_epi8(next, start_second), start_any));
        const __m128i ends = _mm_and_si128(_mm_cmpeq_epi8(bytes, end_first),
                                           _mm_or_si128(_mm_cmpeq_epi8(next, end_second), end_any));
        const __m128i odd_bytes =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(carriage_return)),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(end_of_text))));
        bits.line_feed |= bits_of(_mm_cmpeq_epi8(bytes, line_feeds)) << shift;
        bits.significant |= bits_of(_mm_andnot_si128(digit, printable)) << shift;
        bits.start_candidate |= bits_of(starts) << shift;
        bits.end_candidate |= bits_of(ends) << shift;
        odd |= bits_of(odd_bytes) << shift;
    }
    // NUL, carriage return and Ctrl-Z are rare: a chunk that holds one is scanned again a byte at
    // a time.
    return odd == 0 ? bits : scan_chunk_portable(chunk, needles);
}

#ifdef QUESK_AVX2

QUESK_TARGET_AVX2 std::uint64_t bits_of(__m256i compared) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(compared));
}

struct Avx2Scan {
    QUESK_TARGET_AVX2 static ChunkBits scan_chunk(const unsigned char* chunk,
                                                  const Needles& needles);

    QUESK_TARGET_AVX2 static std::uint64_t count_bits(std::uint64_t bits) {
        return static_cast<std::uint64_t>(std::popcount(bits));
    }
};

QUESK_TARGET_AVX2 ChunkBits Avx2Scan::scan_chunk(const unsigned char* chunk,
                                                 const Needles& needles) {
    const __m256i line_feeds = _mm256_set1_epi8(line_feed);
    const __m256i start_first = _mm256_set1_epi8(static_cast<char>(needles.start.first));
    const __m256i start_second = _mm256_set1_epi8(static_cast<char>(needles.start.second));
    const __m256i start_any = _mm256_set1_epi8(needles.start.any_second ? -1 : 0);
    const __m256i end_first = _mm256_set1_epi8(static_cast<char>(needles.end.first));
    const __m256i end_second = _mm256_set1_epi8(static_cast<char>(needles.end.second));
    const __m256i end_any = _mm256_set1_epi8(needles.end.any_second ? -1 : 0);
    ChunkBits bits;
    std::uint64_t odd = 0;
    for (int part = 0; part < 2; ++part) {
        const unsigned char* at = chunk + 32 * part;
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
        const int shift = 32 * part;
        // The same signed-byte range tests as in the SSE2 scan, with the limit on the greater side.
        const __m256i printable =
            _mm256_cmpgt_epi8(_mm256_set1_epi8(printable_limit),
                              _mm256_add_epi8(bytes, _mm256_set1_epi8(printable_shift)));
        const __m256i digit = _mm256_cmpgt_epi8(
            _mm256_set1_epi8(digit_limit), _mm256_add_epi8(bytes, _mm256_set1_epi8(digit_shift)));
        const __m256i starts =
            _mm256_and_si256(_mm256_cmpeq_epi8(bytes, start_first),
                             _mm256_or_si256(_mm256_cmpeq_epi8(next, start_second), start_any));
        const __m256i ends =
            _mm256_and_si256(_mm256_cmpeq_epi8(bytes, end_first),
                             _mm256_or_si256(_mm256_cmpeq_epi8(next, end_second), end_any));
        const __m256i odd_bytes = _mm256_or_si256(
            _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()),
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(carriage_return)),
                            _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(end_of_text))));
        bits.line_feed |= bits_of(_mm256_cmpeq_epi8(bytes, line_feeds)) << shift;
        bits.significant |= bits_of(_mm256_andnot_si256(digit, printable)) << shift;
        bits.start_candidate |= bits_of(starts) << shift;
        bits.end_candidate |= bits_of(ends) << shift;
        odd |= bits_of(odd_bytes) << shift;
    }
    return odd == 0 ? bits : scan_chunk_portable(chunk, needles);
}

#endif

// ---- Counting whole pieces where they lie ----

// The position of the first bit set in `mask` from `from` up to `to`, or `to` when there is none.
inline std::size_t first_bit(const std::uint64_t* mask, std::size_t from, std::size_t to) {
    if (from >= to) {
        return to;
    }
    std::size_t word = from / chunk_length;
    const std::size_t last_word = (to - 1) / chunk_length;
    std::uint64_t bits = mask[word] & (~std::uint64_t{0} << (from % chunk_length));
    while (bits == 0) {
        if (word == last_word) {
            return to;
        }
        bits = mask[++word];
    }
    const std::size_t found =
        word * chunk_length + static_cast<std::size_t>(std::countr_zero(bits));
    return std::min(found, to);
}

// Where `delimiter` first occurs whole in text[from, to), or `to` when it does not. The bits of
// `candidates` mark where its first two bytes stand (its one byte, if it has only one), so only
// the rest of a longer one is compared.
inline std::size_t find_delimiter(const unsigned char* text, const std::uint64_t* candidates,
                                  const std::string& delimiter, std::size_t from, std::size_t to) {
    const std::size_t length = delimiter.size();
    if (to - from < length) {
        return to;
    }
    const std::size_t candidates_end = to - length + 1;
    for (std::size_t at = from;; ++at) {
        at = first_bit(candidates, at, candidates_end);
        if (at == candidates_end) {
            return to;
        }
        if (length <= 2 || std::memcmp(text + at + 2, delimiter.data() + 2, length - 2) == 0) {
            return at;
        }
    }
}

// The counting rules of `classify_text`, worked out from the masks for text[from, to), the text of
// one piece. A position equal to `to` means none.
inline void classify_from_masks(const unsigned char* text, const StretchMasks& masks,
                                std::size_t from, std::size_t to, const Delimiters& delimiters,
                                bool& in_comment, FileCounts& counts) {
    const std::size_t first = first_bit(masks.significant, from, to);
    if (first == to) {
        ++counts.blank;
        return;
    }
    if (delimiters.start.empty()) {
        ++counts.code;
        return;
    }
    const bool has_end = !delimiters.end.empty();
    if (in_comment) {
        ++counts.comment;
        in_comment =
            !has_end || find_delimiter(text, masks.end_candidate, delimiters.end, first, to) == to;
        return;
    }
    const std::size_t start_at =
        find_delimiter(text, masks.start_candidate, delimiters.start, first, to);
    if (start_at == to) {
        ++counts.code;
        return;
    }
    const std::size_t end_at =
        has_end ? find_delimiter(text, masks.end_candidate, delimiters.end, first, to) : to;
    const bool end_found = end_at != to;
    if (start_at == first) {
        ++counts.comment;
        in_comment = has_end && (!end_found || end_at == start_at);
    } else {
        ++counts.code;
        ++counts.commented;
        in_comment = has_end && (!end_found || end_at < start_at);
    }
}

// Counts the piece that begins at `from` and ends within the stretch; the end of its text is found
// from the masks. Gives where the next piece begins, or `from` when the piece is not whole within
// the stretch.
struct PieceEnd {
    std::size_t next;
    bool whole;
    bool ends_line;
};

inline PieceEnd count_one_piece(FileCounts& counts, bool& in_comment, const unsigned char* text,
                                const StretchMasks& masks, std::size_t from,
                                const Delimiters& delimiters) {
    const std::size_t window_end = std::min(from + max_piece_length, masks.length);
    const std::size_t feed = first_bit(masks.line_feed, from, window_end);
    std::size_t piece_end = from + max_piece_length;
    std::size_t text_end = piece_end;
    if (feed < window_end) {
        piece_end = feed + 1;
        text_end = feed;
    } else if (piece_end > masks.length) {
        return {from, false, false};
    }
    if (masks.has_nul) {
        text_end = first_bit(masks.nul, from, text_end);
    }
    classify_from_masks(text, masks, from, text_end, delimiters, in_comment, counts);
    return {piece_end, true, feed < window_end};
}

// Marks the line feeds in `feeds` whose line holds a bit of `marks` (which has none where a line
// feed is). `carry` says that the line open before bit 0 holds one already; it is set to whether
// the line left open after the last line feed does. One addition carries a bit of `marks` up
// through the run of non-feed bits to the feed that ends its line.
inline std::uint64_t feeds_of_lines_holding(std::uint64_t feeds, std::uint64_t marks, bool& carry) {
    const std::uint64_t gaps = ~feeds;
    const std::uint64_t sum = gaps + marks;
    const std::uint64_t with_carry = sum + (carry ? 1 : 0);
    carry = sum < gaps || with_carry < sum;
    return with_carry & feeds;
}

// Counts the whole pieces of a stretch whose first byte begins a piece. Gives where the first
// piece that is not whole within the stretch begins.
//
// Most lines need no search: a line with no byte that may begin the delimiter that matters (the
// start outside a comment, the end inside one) and no NUL is blank, or else code outside a comment
// and comment inside one, and it leaves `in_comment` as it is. Such lines are counted a chunk at a
// time from the masks; only the others are looked at one by one.
template <typename Scan>
QUESK_IN_LINE std::size_t count_stretch_into(FileCounts& counts, bool& in_comment,
                                             const unsigned char* text, const StretchMasks& masks,
                                             const Delimiters& delimiters) {
    const bool counts_comments = !delimiters.start.empty();
    const std::size_t words = (masks.length + chunk_length - 1) / chunk_length;
    std::size_t line_start = 0;
    // What the line open at the start of `word` holds before it, when it began in an earlier one.
    bool open_significant = false;
    bool open_needs_search = false;
    std::size_t word = 0;
    while (word < words) {
        const std::size_t word_start = word * chunk_length;
        const bool line_begins_here = line_start >= word_start;
        const std::uint64_t from =
            line_begins_here ? ~std::uint64_t{0} << (line_start - word_start) : ~std::uint64_t{0};
        const std::uint64_t feeds = masks.line_feed[word] & from;
        const std::size_t reach =
            word_start +
            (feeds != 0 ? static_cast<std::size_t>(std::countr_zero(feeds)) : chunk_length);
        if (reach - line_start >= max_piece_length) {
            // A line too long for one piece: its pieces are counted one by one.
            PieceEnd piece;
            do {
                piece = count_one_piece(counts, in_comment, text, masks, line_start, delimiters);
                if (!piece.whole) {
                    return line_start;
                }
                line_start = piece.next;
            } while (!piece.ends_line);
            word = line_start / chunk_length;
            open_significant = false;
            open_needs_search = false;
            continue;
        }
        const std::uint64_t* candidates = !counts_comments ? nullptr
                                          : in_comment     ? masks.end_candidate
                                                           : masks.start_candidate;
        const std::uint64_t search_marks =
            ((candidates != nullptr ? candidates[word] : 0) | masks.nul[word]) & from & ~feeds;
        bool needs_search = !line_begins_here && open_needs_search;
        const std::uint64_t searched = feeds_of_lines_holding(feeds, search_marks, needs_search);
        bool significant = !line_begins_here && open_significant;
        const std::uint64_t non_blank =
            feeds_of_lines_holding(feeds, masks.significant[word] & from, significant);
        // The lines before the first one that needs a search, or all of them.
        const std::uint64_t plain =
            searched == 0 ? feeds : feeds & ((searched & (0 - searched)) - 1);
        const std::uint64_t plain_lines = Scan::count_bits(plain);
        const std::uint64_t non_blank_lines = Scan::count_bits(non_blank & plain);
        counts.blank += plain_lines - non_blank_lines;
        (in_comment ? counts.comment : counts.code) += non_blank_lines;
        if (plain != 0) {
            line_start =
                word_start + chunk_length - static_cast<std::size_t>(std::countl_zero(plain));
        }
        if (searched == 0) {
            open_significant = significant;
            open_needs_search = needs_search;
            ++word;
            continue;
        }
        const std::size_t feed = word_start + static_cast<std::size_t>(std::countr_zero(searched));
        std::size_t text_end = feed;
        if (masks.has_nul) {
            text_end = first_bit(masks.nul, line_start, text_end);
        }
        classify_from_masks(text, masks, line_start, text_end, delimiters, in_comment, counts);
        line_start = feed + 1;
        word = line_start / chunk_length;
        open_significant = false;
        open_needs_search = false;
    }
    return line_start;
}

// The same, on copies of the counts and the flag that the compiler can keep in registers.
template <typename Scan>
QUESK_IN_LINE std::size_t count_stretch(CountState& state, const unsigned char* text,
                                        const StretchMasks& masks, const Delimiters& delimiters) {
    FileCounts counts = state.counts;
    bool in_comment = state.in_comment;
    const std::size_t next = count_stretch_into<Scan>(counts, in_comment, text, masks, delimiters);
    state.counts = counts;
    state.in_comment = in_comment;
    return next;
}

// Counts the whole pieces of `text`, which begins a piece, without copying them. Stops before the
// piece that the text ends within, or before the first piece that holds a carriage return or a
// Ctrl-Z.
template <typename Scan>
QUESK_IN_LINE InPlaceCount count_in_place_with(CountState& state, const unsigned char* text,
                                               std::size_t size, const Delimiters& delimiters) {
    const Needles needles{head_of(delimiters.start), head_of(delimiters.end)};
    StretchMasks masks;
    std::size_t used = 0;
    while (used < size) {
        const std::size_t left = size - used;
        build_masks<Scan>(text + used, left, needles, masks);
        used += count_stretch<Scan>(state, text + used, masks, delimiters);
        if (masks.stopped_at_special) {
            return {used, true};
        }
        if (masks.length == left) {
            break;
        }
    }
    return {used, false};
}

QUESK_ALL_IN_LINE InPlaceCount count_in_place_sse2(CountState& state, const unsigned char* text,
                                                   std::size_t size, const Delimiters& delimiters) {
    return count_in_place_with<Sse2Scan>(state, text, size, delimiters);
}

#ifdef QUESK_AVX2
QUESK_ALL_IN_LINE QUESK_TARGET_AVX2 InPlaceCount count_in_place_avx2(CountState& state,
                                                                     const unsigned char* text,
                                                                     std::size_t size,
                                                                     const Delimiters& delimiters) {
    return count_in_place_with<Avx2Scan>(state, text, size, delimiters);
}
#endif

#endif  // QUESK_SSE2

using InPlaceCounter = InPlaceCount (*)(CountState& state, const unsigned char* text,
                                        std::size_t size, const Delimiters& delimiters);

#ifdef QUESK_AVX2
bool processor_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi");
}
#endif

InPlaceCounter fastest_in_place_counter() {
#ifdef QUESK_AVX2
    if (processor_has_avx2()) {
        return count_in_place_avx2;
    }
#endif
#ifdef QUESK_SSE2
    return count_in_place_sse2;
#else
    return count_in_place_portable;
#endif
}

InPlaceCounter chosen_in_place_counter = nullptr;

InPlaceCount count_in_place(CountState& state, const unsigned char* text, std::size_t size,
                            const Delimiters& delimiters) {
    if (chosen_in_place_counter == nullptr) {
        chosen_in_place_counter = fastest_in_place_counter();
    }
    return chosen_in_place_counter(state, text, size, delimiters);
}

// ---- Text that needs its carriage returns dropped ----

struct Cleaned {
    std::size_t used;
    std::size_t produced;
    bool reached_end_of_text;
};

// Copies `data` into `out` without its carriage returns, up to the first Ctrl-Z, until `data` or
// the room in `out` runs out.
Cleaned drop_carriage_returns(const unsigned char* data, std::size_t size, unsigned char* out,
                              std::size_t room) {
    std::size_t used = 0;
    std::size_t produced = 0;
#ifdef QUESK_SSE2
    // Sixteen bytes at a time. The runs between carriage returns go over in stores of sixteen
    // bytes each, every one of which overwrites what the one before it put past its own run, so
    // up to 32 bytes are read and written beyond where a chunk starts.
    const __m128i carriage_returns = _mm_set1_epi8(carriage_return);
    const __m128i ends_of_text = _mm_set1_epi8(end_of_text);
    const auto copy_16 = [data, out](std::size_t from, std::size_t to) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from)));
    };
    while (size - used >= 32 && room - produced >= 32) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + used));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ends_of_text)) != 0) {
            break;
        }
        auto returns =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, carriage_returns)));
        std::size_t run_start = used;
        while (returns != 0) {
            const std::size_t at = used + static_cast<std::size_t>(std::countr_zero(returns));
            copy_16(run_start, produced);
            produced += at - run_start;
            run_start = at + 1;
            returns &= returns - 1;
        }
        copy_16(run_start, produced);
        produced += used + 16 - run_start;
        used += 16;
    }
#endif
    for (; used < size && produced < room; ++used) {
        if (data[used] == end_of_text) {
            return {used, produced, true};
        }
        if (data[used] != carriage_return) {
            out[produced++] = data[used];
        }
    }
    return {used, produced, false};
}

// Carries on with the piece that an earlier stretch left open, a byte at a time, until the piece
// is whole, the block runs out or a Ctrl-Z ends the text. Gives the number of bytes used.
std::size_t continue_piece(CountState& state, const unsigned char* data, std::size_t size,
                           const Delimiters& delimiters) {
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
            classify_piece(state.piece, state.piece_length, delimiters, state.in_comment,
                           state.counts);
            state.piece_length = 0;
            return used;
        }
    }
    return used;
}

// Where text without its carriage returns is put to be counted.
unsigned char cleaned_text[1 << 16];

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

bool select_byte_scan(ByteScan scan) {
    switch (scan) {
        case ByteScan::fastest:
            chosen_in_place_counter = fastest_in_place_counter();
            return true;
        case ByteScan::portable:
            chosen_in_place_counter = count_in_place_portable;
            return true;
        case ByteScan::sse2:
#ifdef QUESK_SSE2
            chosen_in_place_counter = count_in_place_sse2;
            return true;
#else
            return false;
#endif
        case ByteScan::avx2:
#ifdef QUESK_AVX2
            if (processor_has_avx2()) {
                chosen_in_place_counter = count_in_place_avx2;
                return true;
            }
#endif
            return false;
    }
    return false;
}

void count_block(CountState& state, const unsigned char* data, std::size_t size,
                 const Delimiters& delimiters) {
    while (size > 0 && !state.ended) {
        std::size_t used;
        if (state.piece_length > 0) {
            used = continue_piece(state, data, size, delimiters);
        } else {
            const InPlaceCount counted = count_in_place(state, data, size, delimiters);
            used = counted.used;
            if (!counted.stopped_at_special) {
                // What is left is the start of a piece that the next block finishes.
                std::memcpy(state.piece, data + used, size - used);
                state.piece_length = size - used;
                return;
            }
            if (used == 0) {
                // Carriage returns vanish wherever they stand, so the text is counted from a copy
                // without them; the piece that the copy ends within is carried over.
                const Cleaned cleaned =
                    drop_carriage_returns(data, size, cleaned_text, sizeof cleaned_text);
                used = cleaned.used;
                state.ended = cleaned.reached_end_of_text;
                const InPlaceCount in_copy =
                    count_in_place(state, cleaned_text, cleaned.produced, delimiters);
                std::memcpy(state.piece, cleaned_text + in_copy.used,
                            cleaned.produced - in_copy.used);
                state.piece_length = cleaned.produced - in_copy.used;
            }
        }
        data += used;
        size -= used;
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
