// The masks of a window of text: where the bytes that the counting rules look at stand, built 64
// bytes at a time with one instruction set's vector operations. The recipe is written once here,
// and the counting from the masks once in byte_scan_count.h, over a thin set of those operations,
// `Ops`:
//
//   Ops::Vector                      a register of Ops::width bytes
//   Ops::Mask                        what a comparison gives: a Vector with all ones in the lanes
//                                    where it holds, or (AVX-512) one bit for each lane
//   load(at), splat(byte)            Ops::width bytes from `at` (unaligned); `byte` in every lane
//   equal, less_signed, add          lane by lane, on the bytes as signed; add gives a Vector,
//                                    the comparisons a Mask
//   both, either, and_not            on Masks: a & b, a | b, a & ~b
//   uniform(holds)                   the Mask that holds in every lane, or in none
//   lanes(compared)                  bit i set where lane i of a comparison holds
//   count_bits(bits)                 the number of bits set
//   pairs                            the number of pairs the scan is built for (see PrefixVectors)
//
// and each instruction set's sources (byte_scan_sse2*.cpp, byte_scan_avx2*.cpp) include them and
// are compiled with that set's flags. Everything in both headers has internal linkage, so that each
// of those sources gets a copy of its own, compiled for its set: no copy built with one set's
// instructions can stand in for another's when the program is linked. (The standard library's
// inline functions that it calls are in line in an optimised build; an unoptimised one may keep an
// AVX2-compiled copy of one for the whole program.) The functions that the scan's loops call are
// marked inline: put in line, they keep the loops as fast as one function written out by hand.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "line_bytes.h"
#include "records.h"

namespace {

// ---- Scanning a window of text for the bytes that matter ----

// A window is scanned in chunks of 64 bytes; bit i of element c of a mask stands for byte
// 64 c + i, the byte i of chunk c.
constexpr std::size_t chunk_length = 64;
constexpr std::size_t window_chunks = 128;
constexpr std::size_t window_length = window_chunks * chunk_length;
static_assert(window_length > max_piece_length, "a window must hold at least one whole piece");
// A set of chunks is kept one bit for each, in words of 64 bits.
constexpr std::size_t chunks_per_word = 64;

// Where the bytes that the counting rules look at stand in one window of text.
struct WindowMasks {
    std::uint64_t line_feed[window_chunks];
    std::uint64_t significant[window_chunks];
    // Where a delimiter may begin: its prefix stands there (that of any pair's start, or of any
    // pair's end that can close a comment, under several pairs). A NUL is marked in both as well,
    // so that one mask tells which lines need a search; the text of a piece ends at its first NUL,
    // so no search for a delimiter reaches that mark. The end delimiter matters only inside a
    // comment and on the lines that hold a start, and most text holds few of either: after a
    // window counted mostly outside comments, the end candidates of the next are found only for
    // the chunks that counting asks for, the first time it does. A bit of `end_candidates_found`
    // is set for each chunk whose end candidates have been found.
    std::uint64_t start_candidate[window_chunks];
    std::uint64_t end_candidate[window_chunks];
    std::uint64_t end_candidates_found[window_chunks / chunks_per_word];
    // Where NULs stand; read only where `has_nul`.
    std::uint64_t nul[window_chunks];
    // The number of bytes the masks stand for: up to the end of the text, the window's length,
    // or the first Ctrl-Z or carriage return not followed by a line feed, whichever comes first.
    std::size_t length = 0;
    bool has_nul = false;
    // Whether the window holds a carriage return, which is then just before a line feed: the
    // masks reach past no other.
    bool has_carriage_return = false;
    // A Ctrl-Z or a carriage return that has to be dropped stands at `length`.
    bool stopped_at_cr_or_eot = false;
};

// The first two bytes of a delimiter, which the scan looks for; a delimiter of one byte has no
// second, and its prefix stands wherever its byte does.
struct DelimiterPrefix {
    unsigned char first = 0;
    unsigned char second = 0;
    bool any_second = true;
};

DelimiterPrefix prefix_of(const std::string& delimiter) {
    DelimiterPrefix prefix;
    if (!delimiter.empty()) {
        prefix.first = static_cast<unsigned char>(delimiter[0]);
    }
    if (delimiter.size() > 1) {
        prefix.second = static_cast<unsigned char>(delimiter[1]);
        prefix.any_second = false;
    }
    return prefix;
}

// The prefixes of several delimiters, each once: a place where any of them stands is a candidate.
struct PrefixSet {
    DelimiterPrefix prefixes[most_comment_pairs];
    std::size_t count = 0;

    void add(const DelimiterPrefix& prefix) {
        for (std::size_t index = 0; index < count; ++index) {
            const DelimiterPrefix& kept = prefixes[index];
            if (kept.first == prefix.first &&
                (kept.any_second || (!prefix.any_second && kept.second == prefix.second))) {
                return;
            }
        }
        prefixes[count++] = prefix;
    }
};

struct DelimiterPrefixes {
    PrefixSet start;
    PrefixSet end;
    // The start of the first pair that can leave a comment open, alone.
    PrefixSet start_with_end;
};

// The prefixes that the scan looks for under `syntax`. With one pair, its two prefixes, as they
// are. With several, the prefixes of every start that is not empty, and of every end that can
// close a comment; a set with none gets the prefix of an empty delimiter, which stands only where
// a NUL does, already a candidate of its own.
DelimiterPrefixes prefixes_of(const CommentSyntax& syntax) {
    DelimiterPrefixes prefixes;
    if (syntax.count == 1) {
        prefixes.start.add(prefix_of(syntax.pairs[0].start));
        prefixes.end.add(prefix_of(syntax.pairs[0].end));
        prefixes.start_with_end.add(prefix_of(syntax.pairs[0].start));
        return prefixes;
    }
    for (std::size_t index = 0; index < syntax.count; ++index) {
        const Delimiters& pair = syntax.pairs[index];
        if (!pair.start.empty()) {
            prefixes.start.add(prefix_of(pair.start));
        }
        if (can_leave_comment_open(pair)) {
            prefixes.end.add(prefix_of(pair.end));
            if (prefixes.start_with_end.count == 0) {
                prefixes.start_with_end.add(prefix_of(pair.start));
            }
        }
    }
    for (PrefixSet* set : {&prefixes.start, &prefixes.end, &prefixes.start_with_end}) {
        if (set->count == 0) {
            set->add(DelimiterPrefix{});
        }
    }
    return prefixes;
}

// What the prefixes of a syntax have in common, for a scan made for it (see ChunkScanner).
enum class PrefixShape { any, reversed_pair, line_and_reversed_pair };

// The bits of one chunk, bit i for its byte i.
struct ChunkBits {
    std::uint64_t line_feed = 0;
    std::uint64_t significant = 0;
    std::uint64_t start_candidate = 0;
    // Only where the chunk is scanned with its end candidates.
    std::uint64_t end_candidate = 0;
    // Only from a scan made for the prefixes' shape: the starts of the pair with an end.
    std::uint64_t start_with_end = 0;
    std::uint64_t nul = 0;
    std::uint64_t carriage_return = 0;
    // Ctrl-Z and the carriage returns not followed by a line feed, which the window must end
    // before. A carriage return just before a line feed changes nothing but the length of its
    // piece, so the text is counted in place across it.
    std::uint64_t cr_or_eot = 0;
};

// Every scan of a chunk reads its 64 bytes and the byte after them, to see a delimiter's second
// byte; `chunk_reach` bytes from the chunk's start must be readable.
constexpr std::size_t chunk_reach = chunk_length + 1;

// Puts the bits of chunk `chunk`, its end candidates among them, into the masks; `valid` of its
// bytes (1 to 64) belong to the text. A carriage return or a Ctrl-Z ends the window just before
// it. False when the window ends in this chunk.
inline bool store_chunk(WindowMasks& masks, std::size_t chunk, const ChunkBits& bits,
                        std::size_t valid) {
    std::uint64_t keep =
        valid == chunk_length ? ~std::uint64_t{0} : (std::uint64_t{1} << valid) - 1;
    const std::uint64_t cr_or_eot = bits.cr_or_eot & keep;
    std::size_t length = valid;
    if (cr_or_eot != 0) {
        length = static_cast<std::size_t>(std::countr_zero(cr_or_eot));
        keep = (std::uint64_t{1} << length) - 1;
    }
    masks.line_feed[chunk] = bits.line_feed & keep;
    masks.significant[chunk] = bits.significant & keep;
    masks.start_candidate[chunk] = bits.start_candidate & keep;
    masks.end_candidate[chunk] = bits.end_candidate & keep;
    masks.end_candidates_found[chunk / chunks_per_word] |= std::uint64_t{1}
                                                           << (chunk % chunks_per_word);
    masks.nul[chunk] = bits.nul & keep;
    masks.has_nul = masks.has_nul || masks.nul[chunk] != 0;
    masks.has_carriage_return = masks.has_carriage_return || (bits.carriage_return & keep) != 0;
    masks.length = chunk * chunk_length + length;
    masks.stopped_at_cr_or_eot = cr_or_eot != 0;
    return cr_or_eot == 0 && valid == chunk_length;
}

// With signed bytes, b + 0x5F lies below -34 exactly for 0x21 <= b <= 0x7E, and b + 0x50 below
// -118 exactly for the digits.
constexpr char printable_shift = 0x5F;
constexpr char printable_limit = -34;
constexpr char digit_shift = 0x50;
constexpr char digit_limit = -118;

// The delimiter prefixes in every lane, made once for all the chunks of a text. The scan is
// built for a syntax of `Ops::pairs` pairs (a constant; `most_comment_pairs` for any number up to
// it), whose sets hold at most that many prefixes: for one pair the scan for one prefix, as fast
// as if it were written for one alone; for two, two prefixes with no loop.
template <typename Ops>
struct PrefixVectors {
    static constexpr std::size_t most = Ops::pairs;
    typename Ops::Vector first[most];
    typename Ops::Vector second[most];
    // Holds in every lane when the delimiter has no second byte.
    typename Ops::Mask any_second[most];
    std::size_t count;

    explicit PrefixVectors(const PrefixSet& set) : count(std::min(set.count, most)) {
        for (std::size_t index = 0; index < most; ++index) {
            const DelimiterPrefix& prefix = set.prefixes[index < count ? index : 0];
            first[index] = Ops::splat(static_cast<char>(prefix.first));
            second[index] = Ops::splat(static_cast<char>(prefix.second));
            any_second[index] = Ops::uniform(prefix.any_second);
        }
    }

    // Holds in the lanes of `here` where a prefix stands; `next` is `here` one byte on.
    typename Ops::Mask found(typename Ops::Vector here, typename Ops::Vector next) const {
        typename Ops::Mask found = found_one(0, here, next);
        if (most == 2 && count == 1) {
            return found;
        }
        for (std::size_t index = 1; index < (most <= 2 ? most : count); ++index) {
            found = Ops::either(found, found_one(index, here, next));
        }
        return found;
    }

    typename Ops::Mask found_one(std::size_t index, typename Ops::Vector here,
                                 typename Ops::Vector next) const {
        return Ops::both(Ops::equal(here, first[index]),
                         Ops::either(Ops::equal(next, second[index]), any_second[index]));
    }
};

// Scans chunks with `Ops`; the delimiter prefixes are put in vectors once for a whole text.
template <typename Ops>
struct ChunkScanner {
    PrefixVectors<Ops> start;
    PrefixVectors<Ops> end;
    PrefixVectors<Ops> start_with_end;

    // Where every prefix is of two bytes, x and y, turned round from one another (`shape` is not
    // `any`), a pair's start xy stands where x is followed by y and its end yx where y is
    // followed by x: both are found from where the two bytes stand, with no look at the bytes one
    // on. So too a second pair's start xx, a line comment's (`'//'` with `'/*' '*/'`).
    PrefixShape shape = PrefixShape::any;
    unsigned char first_byte = 0;
    unsigned char second_byte = 0;

    explicit ChunkScanner(const DelimiterPrefixes& prefixes)
        : start(prefixes.start), end(prefixes.end), start_with_end(prefixes.start_with_end) {
        const DelimiterPrefix& opening = prefixes.start_with_end.prefixes[0];
        const DelimiterPrefix& closing = prefixes.end.prefixes[0];
        first_byte = opening.first;
        second_byte = opening.second;
        const auto is = [](const DelimiterPrefix& prefix, unsigned char first,
                           unsigned char second) {
            return !prefix.any_second && prefix.first == first && prefix.second == second;
        };
        if (prefixes.start_with_end.count != 1 || prefixes.end.count != 1 ||
            first_byte == second_byte || !is(opening, first_byte, second_byte) ||
            !is(closing, second_byte, first_byte)) {
            return;
        }
        const PrefixSet& starts = prefixes.start;
        if (Ops::pairs == 1 && starts.count == 1) {
            shape = PrefixShape::reversed_pair;
        } else if (Ops::pairs == 2 && starts.count == 2 &&
                   ((is(starts.prefixes[0], first_byte, first_byte) &&
                     is(starts.prefixes[1], first_byte, second_byte)) ||
                    (is(starts.prefixes[1], first_byte, first_byte) &&
                     is(starts.prefixes[0], first_byte, second_byte)))) {
            shape = PrefixShape::line_and_reversed_pair;
        }
    }

    // The bits of the 64 bytes at `data`, `chunk_reach` of which must be readable. With
    // `returns_expected` (CR LF text) the carriage returns are found with the rest, with no branch:
    // in such text most chunks hold one and some do not, with no pattern a branch could learn.
    // Elsewhere they are rare, as NUL and Ctrl-Z are, and a chunk that holds any of the three gets
    // their lanes in a second pass.
    // With a `shaped` scan (only where the prefixes have that `shape`), the end candidates and
    // the starts of the pair with an end are found too.
    template <bool returns_expected = false, PrefixShape shaped = PrefixShape::any>
    ChunkBits scan(const unsigned char* data) const {
        constexpr bool reversed = shaped != PrefixShape::any;
        using Vector = typename Ops::Vector;
        using Mask = typename Ops::Mask;
        // Plain words, put into the chunk's bits only at the end: the compiler keeps them in
        // registers, where it kept the bits as a record in memory.
        std::uint64_t line_feeds = 0;
        std::uint64_t carriage_returns = 0;
        std::uint64_t significant = 0;
        std::uint64_t start_candidates = 0;
        std::uint64_t rare = 0;
        std::uint64_t first_bytes = 0;
        std::uint64_t second_bytes = 0;
        for (std::size_t part = 0; part < chunk_length; part += Ops::width) {
            const Vector here = Ops::load(data + part);
            const Mask printable = Ops::less_signed(Ops::add(here, Ops::splat(printable_shift)),
                                                    Ops::splat(printable_limit));
            const Mask digit =
                Ops::less_signed(Ops::add(here, Ops::splat(digit_shift)), Ops::splat(digit_limit));
            const Mask returns = Ops::equal(here, Ops::splat(static_cast<char>(carriage_return)));
            Mask rare_lanes =
                Ops::either(Ops::equal(here, Ops::splat(0)),
                            Ops::equal(here, Ops::splat(static_cast<char>(end_of_text))));
            if constexpr (returns_expected) {
                carriage_returns |= Ops::lanes(returns) << part;
            } else {
                rare_lanes = Ops::either(rare_lanes, returns);
            }
            line_feeds |= Ops::lanes(Ops::equal(here, Ops::splat(static_cast<char>(line_feed))))
                          << part;
            significant |= Ops::lanes(Ops::and_not(printable, digit)) << part;
            if constexpr (reversed) {
                first_bytes |= Ops::lanes(Ops::equal(here, start_with_end.first[0])) << part;
                second_bytes |= Ops::lanes(Ops::equal(here, start_with_end.second[0])) << part;
            } else {
                start_candidates |= Ops::lanes(start.found(here, Ops::load(data + part + 1)))
                                    << part;
            }
            rare |= Ops::lanes(rare_lanes) << part;
        }
        std::uint64_t end_candidates = 0;
        std::uint64_t starts_with_end = 0;
        if constexpr (reversed) {
            const auto followed_by = [&](std::uint64_t bytes, unsigned char byte) {
                return (bytes >> 1) |
                       (std::uint64_t{data[chunk_length] == byte} << (chunk_length - 1));
            };
            const std::uint64_t first_follows = followed_by(first_bytes, first_byte);
            starts_with_end = first_bytes & followed_by(second_bytes, second_byte);
            end_candidates = second_bytes & first_follows;
            start_candidates = starts_with_end;
            if constexpr (shaped == PrefixShape::line_and_reversed_pair) {
                start_candidates |= first_bytes & first_follows;
            }
        }
        ChunkBits bits;
        bits.line_feed = line_feeds;
        bits.significant = significant;
        bits.start_candidate = start_candidates;
        if constexpr (returns_expected) {
            add_returns(data, carriage_returns, bits);
        }
        if (rare != 0) {
            add_rare_bytes(data, bits);
        }
        if constexpr (reversed) {
            bits.end_candidate = end_candidates | bits.nul;
            bits.start_with_end = starts_with_end;
        }
        return bits;
    }

    // Puts the carriage returns `carriage_returns` of the 64 bytes at `data` into `bits`, which
    // holds their line feeds.
    static void add_returns(const unsigned char* data, std::uint64_t carriage_returns,
                            ChunkBits& bits) {
        const std::uint64_t feed_follows =
            (bits.line_feed >> 1) |
            (std::uint64_t{data[chunk_length] == line_feed} << (chunk_length - 1));
        bits.carriage_return = carriage_returns & feed_follows;
        bits.cr_or_eot = carriage_returns & ~feed_follows;
    }

    // Puts the NULs, Ctrl-Zs and carriage returns of the 64 bytes at `data` into `bits`, which
    // holds their line feeds.
    static void add_rare_bytes(const unsigned char* data, ChunkBits& bits) {
        std::uint64_t nul = 0;
        std::uint64_t end_of_text_bits = 0;
        std::uint64_t carriage_returns = 0;
        for (std::size_t part = 0; part < chunk_length; part += Ops::width) {
            const typename Ops::Vector here = Ops::load(data + part);
            nul |= Ops::lanes(Ops::equal(here, Ops::splat(0))) << part;
            end_of_text_bits |=
                Ops::lanes(Ops::equal(here, Ops::splat(static_cast<char>(end_of_text)))) << part;
            carriage_returns |=
                Ops::lanes(Ops::equal(here, Ops::splat(static_cast<char>(carriage_return))))
                << part;
        }
        add_returns(data, carriage_returns, bits);
        bits.start_candidate |= nul;
        bits.nul = nul;
        bits.cr_or_eot |= end_of_text_bits;
    }

    // The bits of the 64 bytes at `data` where the end delimiter's prefix stands, with the NULs
    // of `nul` marked too; `chunk_reach` of the bytes must be readable.
    std::uint64_t end_candidates(const unsigned char* data, std::uint64_t nul) const {
        std::uint64_t found = nul;
        for (std::size_t part = 0; part < chunk_length; part += Ops::width) {
            found |= Ops::lanes(end.found(Ops::load(data + part), Ops::load(data + part + 1)))
                     << part;
        }
        return found;
    }

    // The bits of the 64 bytes at `data` where the start of the first pair that can leave a
    // comment open stands; `chunk_reach` of the bytes must be readable.
    std::uint64_t starts_with_end(const unsigned char* data) const {
        std::uint64_t found = 0;
        for (std::size_t part = 0; part < chunk_length; part += Ops::width) {
            found |=
                Ops::lanes(start_with_end.found(Ops::load(data + part), Ops::load(data + part + 1)))
                << part;
        }
        return found;
    }

    // All the bits of a chunk, the end delimiter's candidates among them.
    template <bool returns_expected = false, PrefixShape shaped = PrefixShape::any>
    ChunkBits scan_with_end(const unsigned char* data) const {
        if constexpr (shaped != PrefixShape::any) {
            return scan<returns_expected, shaped>(data);
        }
        ChunkBits bits = scan<returns_expected>(data);
        bits.end_candidate = end_candidates(data, bits.nul);
        return bits;
    }
};

// Asks for the text some way ahead of `data`. Text read in place from a mapping of a file comes
// from memory, a page at a time, where the processor's own fetching ahead stops at the end of
// each page.
constexpr std::size_t prefetch_distance = 2048;

inline void prefetch_ahead(const unsigned char* data) {
    __builtin_prefetch(data + prefetch_distance);
}

// The masks of the window at the start of `text`, `size` bytes long, chunk by chunk. Chunks that
// the text does not reach past are scanned from a copy, so that no byte beyond the text is read.
// Kept out of line: put in line with the counting, which sorting by bits made larger, it cost the
// scan of text without a delimiter 1.6 % more instructions.
template <typename Ops>
[[gnu::noinline]] void build_masks(const unsigned char* text, std::size_t size,
                                   const ChunkScanner<Ops>& scanner, bool with_end_candidates,
                                   bool returns_expected, WindowMasks& masks) {
    const std::size_t limit = std::min(size, window_length);
    // The chunks that are whole within the window and that the text reaches past.
    const std::size_t direct_chunks =
        size < chunk_reach
            ? 0
            : std::min((size - chunk_reach) / chunk_length + 1, limit / chunk_length);
    // Most chunks hold no carriage return that has to be dropped and no Ctrl-Z: theirs go into
    // the masks whole, and what they hold is gathered for the window once at the end. Only they
    // can be left without their end candidates, to be scanned again for them later (unless
    // `with_end_candidates`): the others are scanned with them at once.
    std::uint64_t nuls_seen = 0;
    std::uint64_t carriage_returns_seen = 0;
    masks.stopped_at_cr_or_eot = false;
    std::fill(std::begin(masks.end_candidates_found), std::end(masks.end_candidates_found), 0);
    std::size_t chunk = 0;
    // The NULs that a window holds at all are mostly none: their mask is kept only from the
    // first chunk that holds one on, once those before it are cleared, and read only where the
    // window has some.
    bool nuls_kept = false;
    const auto keep_nuls = [&] {
        if (!nuls_kept) {
            std::fill(masks.nul, masks.nul + chunk, 0);
            nuls_kept = true;
        }
    };
    // One loop for each way, so that neither tests which it is at every chunk. Without
    // `keeping_nuls` it stops at the first chunk with a NUL too, and outside CR LF text at the
    // first with a carriage return.
    const auto scan_direct_chunks = [&](auto with_end, auto returns, auto keeping_nuls,
                                        auto shaped) {
        for (; chunk < direct_chunks; ++chunk) {
            const unsigned char* const data = text + chunk * chunk_length;
            prefetch_ahead(data);
            const ChunkBits bits = with_end ? scanner.template scan_with_end<returns, shaped>(data)
                                            : scanner.template scan<returns>(data);
            // Outside CR LF text the loop that keeps the NULs gathers the carriage returns too.
            const std::uint64_t stops =
                keeping_nuls ? bits.cr_or_eot
                             : bits.cr_or_eot | bits.nul | (returns ? 0 : bits.carriage_return);
            if (stops != 0) {
                break;
            }
            masks.line_feed[chunk] = bits.line_feed;
            masks.significant[chunk] = bits.significant;
            masks.start_candidate[chunk] = bits.start_candidate;
            if (with_end) {
                masks.end_candidate[chunk] = bits.end_candidate;
            }
            if (returns || keeping_nuls) {
                carriage_returns_seen |= bits.carriage_return;
            }
            if (keeping_nuls) {
                masks.nul[chunk] = bits.nul;
                nuls_seen |= bits.nul;
            }
        }
    };
    const auto scan_all_direct_chunks = [&](auto with_end, auto shaped) {
        const auto scan_returns = [&](auto returns) {
            scan_direct_chunks(with_end, returns, std::false_type{}, shaped);
            if (chunk < direct_chunks) {
                keep_nuls();
                scan_direct_chunks(with_end, returns, std::true_type{}, shaped);
            }
        };
        if (returns_expected) {
            scan_returns(std::true_type{});
        } else {
            scan_returns(std::false_type{});
        }
    };
    using Any = std::integral_constant<PrefixShape, PrefixShape::any>;
    if (!with_end_candidates) {
        scan_all_direct_chunks(std::false_type{}, Any{});
    } else if (Ops::pairs == 1 && scanner.shape == PrefixShape::reversed_pair) {
        scan_all_direct_chunks(std::true_type{},
                               std::integral_constant<PrefixShape, PrefixShape::reversed_pair>{});
    } else if (Ops::pairs == 2 && scanner.shape == PrefixShape::line_and_reversed_pair) {
        scan_all_direct_chunks(
            std::true_type{},
            std::integral_constant<PrefixShape, PrefixShape::line_and_reversed_pair>{});
    } else {
        scan_all_direct_chunks(std::true_type{}, Any{});
    }
    masks.has_nul = nuls_seen != 0;
    masks.has_carriage_return = carriage_returns_seen != 0;
    masks.length = chunk * chunk_length;
    if (with_end_candidates) {
        // So that the masks say truly which chunks have theirs, whichever way they are read.
        for (std::size_t word = 0; word * chunks_per_word < chunk; ++word) {
            const std::size_t found = std::min(chunk - word * chunks_per_word, chunks_per_word);
            masks.end_candidates_found[word] =
                found == chunks_per_word ? ~std::uint64_t{0} : (std::uint64_t{1} << found) - 1;
        }
    }
    if (chunk * chunk_length < limit) {
        keep_nuls();
    }
    if (chunk < direct_chunks) {
        store_chunk(masks, chunk, scanner.scan_with_end(text + chunk * chunk_length), chunk_length);
        return;
    }
    // Chunks that the text does not reach past are scanned from a copy.
    for (; chunk * chunk_length < limit; ++chunk) {
        unsigned char padded[chunk_reach + chunk_length] = {};
        const std::size_t offset = chunk * chunk_length;
        std::memcpy(padded, text + offset, std::min(size - offset, chunk_reach));
        if (!store_chunk(masks, chunk, scanner.scan_with_end(padded),
                         std::min(limit - offset, chunk_length))) {
            return;
        }
    }
}

// ---- Reading the masks ----

// A window of text with its masks, and the scanner that finds its end candidates when asked;
// `all_found` when the masks hold them all already.
template <typename Ops, bool all_found>
struct Window {
    const unsigned char* text;
    // How many bytes from `text` on may be read.
    std::size_t readable;
    WindowMasks& masks;
    const ChunkScanner<Ops>& scanner;
    // How many times counting went on in a chunk inside a comment: about the chunks that lie
    // inside one, counting a chunk again after each line searched in it and not at all the
    // chunks of a line too long for one piece. It only decides how the next window is scanned.
    std::size_t chunks_in_comment = 0;

    // The end candidates of the chunks `first_chunk` to `last_chunk`, found now for those whose
    // candidates have not been.
    const std::uint64_t* end_candidates(std::size_t first_chunk, std::size_t last_chunk) {
        if constexpr (all_found) {
            return masks.end_candidate;
        }
        for (std::size_t chunk = first_chunk; chunk <= last_chunk; ++chunk) {
            std::uint64_t& found = masks.end_candidates_found[chunk / chunks_per_word];
            const std::uint64_t bit = std::uint64_t{1} << (chunk % chunks_per_word);
            if ((found & bit) == 0) {
                masks.end_candidate[chunk] = scanner.end_candidates(
                    text + chunk * chunk_length, masks.has_nul ? masks.nul[chunk] : 0);
                found |= bit;
            }
        }
        return masks.end_candidate;
    }

    // Where the start of the first pair that can leave a comment open stands in chunk `chunk`,
    // found now; a chunk that the text does not reach past is scanned from a copy.
    std::uint64_t starts_with_end(std::size_t chunk) const {
        const std::size_t offset = chunk * chunk_length;
        if (readable - offset >= chunk_reach) {
            return scanner.starts_with_end(text + offset) & masks.start_candidate[chunk];
        }
        unsigned char padded[chunk_reach + chunk_length] = {};
        std::memcpy(padded, text + offset, readable - offset);
        return scanner.starts_with_end(padded) & masks.start_candidate[chunk];
    }
};

// The position of the first bit set in `mask` from `from` up to `to`, or `to` when there is none.
inline std::size_t first_bit(const std::uint64_t* mask, std::size_t from, std::size_t to) {
    if (from >= to) {
        return to;
    }
    std::size_t chunk = from / chunk_length;
    const std::size_t last_chunk = (to - 1) / chunk_length;
    std::uint64_t bits = mask[chunk] & (~std::uint64_t{0} << (from % chunk_length));
    while (bits == 0) {
        if (chunk == last_chunk) {
            return to;
        }
        bits = mask[++chunk];
    }
    const std::size_t found =
        chunk * chunk_length + static_cast<std::size_t>(std::countr_zero(bits));
    return std::min(found, to);
}

}  // namespace
