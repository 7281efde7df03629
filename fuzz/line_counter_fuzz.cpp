// The line counter over any bytes and any delimiters, one pair or several.
//
// Input: the start delimiters up to a NUL, the end delimiters up to a NUL, two bytes that choose a
// block size from 1 to 1024, then the file's bytes. Within each of the first two fields a byte
// 0x01 parts the delimiters of one pair from the next (up to 8 pairs; a pair given no end has an
// empty one), and each is cut to 79 bytes, as run control cuts them. Checks that the counts add
// up, that the block-wise counter agrees with the piece-by-piece one whatever the block size, and
// that every piece of the text was counted as one line. Then cuts the text into stretches at every
// line feed in turn, and at all of them at once: each stretch, begun outside a comment and inside
// that of each pair that can leave one open, must count as its bytes alone count piece by piece
// from that state, and the stretches joined in order as the whole text.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "line_counter.h"
#include "stretch_counter.h"

namespace {

// The number of pieces in a file's bytes: carriage returns dropped, the first Ctrl-Z ends the
// text, a piece ends after its line feed or at 318 characters.
std::uint64_t pieces_in(std::string_view bytes) {
    std::uint64_t pieces = 0;
    std::size_t open_length = 0;
    for (const char character : bytes) {
        if (character == '\x1a') {
            break;
        }
        if (character == '\r') {
            continue;
        }
        ++open_length;
        if (character == '\n' || open_length == 318) {
            ++pieces;
            open_length = 0;
        }
    }
    return pieces + (open_length > 0 ? 1 : 0);
}

// Hands `text` to `feed` in blocks of `block_size`, each in storage of its own size, so that a read
// past a block's end is caught.
template <typename Feed>
void in_blocks(std::string_view text, std::size_t block_size, Feed feed) {
    for (std::size_t offset = 0; offset < text.size(); offset += block_size) {
        const std::size_t length = std::min(block_size, text.size() - offset);
        const auto block = std::make_unique<unsigned char[]>(length);
        std::copy_n(text.data() + offset, length, block.get());
        feed(block.get(), length);
    }
}

// One stretch counted in blocks of `block_size`, each in storage of its own size; checked against
// the piece-by-piece count of its bytes alone from each state it may begin in.
StretchCount counted_stretch(std::string_view stretch, std::size_t block_size,
                             const CommentSyntax& syntax) {
    auto counter = std::make_unique<StretchCounter>();
    start_stretch_count(*counter, syntax);
    in_blocks(stretch, block_size, [&](const unsigned char* block, std::size_t length) {
        count_stretch_block(*counter, block, length, syntax);
    });
    const StretchCount counted = finish_stretch_count(*counter, syntax);
    for (std::size_t state = 0; state <= syntax.count; ++state) {
        if (state > 0 &&
            (syntax.pairs[state - 1].start.empty() || syntax.pairs[state - 1].end.empty())) {
            continue;
        }
        auto in_comment = static_cast<OpenComment>(state);
        FUZZ_CHECK(count_text_by_pieces(stretch, syntax, in_comment) == counted.counts[state]);
        FUZZ_CHECK(in_comment == counted.leaves_comment_open[state]);
    }
    return counted;
}

// The pairs of the first two fields: their delimiters parted by 0x01, taken in order.
CommentSyntax syntax_from(std::string_view starts, std::string_view ends) {
    CommentSyntax syntax;
    syntax.count = 0;
    const auto take_part = [](std::string_view& field) {
        const std::size_t part_end = std::min(field.find('\x01'), field.size());
        const std::string_view part = field.substr(0, part_end);
        field.remove_prefix(std::min(part_end + 1, field.size()));
        return std::string(part.substr(0, max_delimiter_length));
    };
    do {
        Delimiters& pair = syntax.pairs[syntax.count++];
        pair.start = take_part(starts);
        pair.end = take_part(ends);
    } while (!starts.empty() && syntax.count < most_comment_pairs);
    return syntax;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input{data, size};
    const std::string starts = take_field(input);
    const std::string ends = take_field(input);
    const CommentSyntax delimiters = syntax_from(starts, ends);
    const unsigned low = take_byte(input);
    const unsigned high = take_byte(input);
    const std::size_t block_size = 1 + ((high << 8) | low) % 1024;
    const std::string_view text(reinterpret_cast<const char*>(input.data), input.size);

    OpenComment in_comment = 0;
    const FileCounts by_pieces = count_text_by_pieces(text, delimiters, in_comment);
    FUZZ_CHECK(by_pieces.total == by_pieces.code + by_pieces.comment + by_pieces.blank);
    FUZZ_CHECK(by_pieces.commented <= by_pieces.code);
    FUZZ_CHECK(by_pieces.total == pieces_in(text));
    bool any_start = false;
    for (std::size_t pair = 0; pair < delimiters.count; ++pair) {
        any_start = any_start || !delimiters.pairs[pair].start.empty();
    }
    if (!any_start) {
        FUZZ_CHECK(by_pieces.comment == 0 && by_pieces.commented == 0);
    }

    auto state = std::make_unique<CountState>();
    in_blocks(text, block_size, [&](const unsigned char* block, std::size_t length) {
        count_block(*state, block, length, delimiters);
    });
    const FileCounts by_blocks = finish_count(*state, delimiters);
    FUZZ_CHECK(by_blocks == by_pieces);

    // Cut in two at every line feed of a text of up to 16 lines, at every n-th of a longer one, so
    // that a long input costs no more than a few dozen counts of itself.
    const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t cut_every = feeds / 16 + 1;
    std::vector<StretchCount> every_line;
    std::size_t line_start = 0;
    std::size_t feed_number = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' || at + 1 == text.size()) {
            continue;
        }
        const std::size_t cut = at + 1;
        if (feed_number++ % cut_every == 0) {
            const StretchCount halves[] = {
                counted_stretch(text.substr(0, cut), block_size, delimiters),
                counted_stretch(text.substr(cut), block_size, delimiters)};
            FUZZ_CHECK(join_stretches(halves, 2) == by_pieces);
        }
        every_line.push_back(
            counted_stretch(text.substr(line_start, cut - line_start), block_size, delimiters));
        line_start = cut;
    }
    every_line.push_back(counted_stretch(text.substr(line_start), block_size, delimiters));
    FUZZ_CHECK(join_stretches(every_line.data(), every_line.size()) == by_pieces);
    return 0;
}
