/*
 * Buffers what the program writes to standard output, writes text to standard error, and reads
 * answers from standard input. Text and data share the one output buffer, so they leave in the
 * order they were put. That buffer is written out when more comes than it can hold, before an
 * answer is read, and before error text when standard output is a terminal. Whatever was put last
 * stays in it until `flush_output` is called.
 */
#include "console.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform.h"

void open_console(Console& console) {
    prepare_standard_streams();
    console.output_is_terminal = standard_output_is_terminal();
    console.error_lines_end_in_crlf = system_conventions() == Conventions::windows;
}

void flush_output(Console& console) {
    if (console.output_used > 0 && !console.output_failed) {
        console.output_failed =
            !write_standard_output(std::string_view(console.output, console.output_used));
    }
    // Emptied after a failed write too, so that the loops of `put` and `put_data` find room again
    // and come to an end.
    console.output_used = 0;
}

namespace {

constexpr std::size_t output_size = sizeof Console::output;

}  // namespace

void put(Console& console, std::string_view text) {
    const char* bytes = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        // Emptied only when more bytes are to come, so `room` below is at least 1 and each pass
        // moves forward.
        if (console.output_used == output_size) {
            flush_output(console);
        }
        const std::size_t room = output_size - console.output_used;
        std::size_t take = size < room ? size : room;
        // Copies as far as the next line feed, which may be no bytes at all: "a\nb" goes in as
        // "a", then CR LF, then "b". A carriage return already before the feed stays, and the line
        // then ends in CR CR LF.
        const void* feed = std::memchr(bytes, '\n', take);
        if (feed) {
            take = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes);
        }
        std::memcpy(console.output + console.output_used, bytes, take);
        console.output_used += take;
        bytes += take;
        size -= take;
        if (feed) {
            // The pair goes in whole: with 65535 of the 65536 bytes used, one place is left, and
            // the buffer is written first.
            if (output_size - console.output_used < 2) {
                flush_output(console);
            }
            console.output[console.output_used++] = '\r';
            console.output[console.output_used++] = '\n';
            ++bytes;
            --size;
        }
    }
}

void put_line(Console& console, std::string_view text) {
    put(console, text);
    put(console, "\n");
}

void put_data(Console& console, std::string_view data) {
    while (!data.empty()) {
        if (console.output_used == output_size) {
            flush_output(console);
        }
        const std::size_t take = std::min(data.size(), output_size - console.output_used);
        std::memcpy(console.output + console.output_used, data.data(), take);
        console.output_used += take;
        data.remove_prefix(take);
    }
}

void put_error(Console& console, std::string_view text) {
    // On a terminal that shows both streams, what standard output holds so far comes first.
    if (console.output_is_terminal) {
        flush_output(console);
    }
    if (!console.error_lines_end_in_crlf) {
        write_standard_error(text);
        return;
    }
    console.error_text.clear();
    for (const char character : text) {
        if (character == '\n') {
            console.error_text += '\r';
        }
        console.error_text += character;
    }
    write_standard_error(console.error_text);
}

void put_prompt(Console& console, std::string_view text) {
    if (console.prompts_to_error) {
        put_error(console, text);
    } else {
        put(console, text);
    }
}

void put_prompt_line(Console& console, std::string_view text) {
    if (console.prompts_to_error) {
        // Joined first, since each call of `put_error` makes a write of its own.
        put_error(console, std::string(text) + '\n');
    } else {
        put_line(console, text);
    }
}

namespace {

// The next byte of standard input, or none once it has ended or failed.
std::optional<unsigned char> next_input_byte(Console& console) {
    if (console.input_at == console.input_end) {
        const std::ptrdiff_t got = read_standard_input(console.input, sizeof console.input);
        if (got <= 0) {
            return std::nullopt;
        }
        console.input_at = 0;
        console.input_end = static_cast<std::size_t>(got);
    }
    return console.input[console.input_at++];
}

}  // namespace

std::string read_answer(Console& console, std::size_t longest, bool& too_long) {
    flush_output(console);
    std::string answer;
    too_long = false;
    bool answer_ended = false;
    // Every byte of the line but its line feed, carriage returns and NULs too, so that input
    // without a line feed (/dev/zero) cannot keep the dialogue waiting for ever.
    std::size_t line_length = 0;
    while (!console.input_ended) {
        const auto byte = next_input_byte(console);
        if (!byte || *byte == 0x1A) {
            console.input_ended = true;
        } else if (*byte == '\n') {
            // Bytes after the line feed stay in the input buffer for the next answer.
            break;
        } else if (++line_length > longest + longest_dropped_rest) {
            // Whatever comes after so much is no answer to the next prompt.
            console.input_ended = true;
        } else if (*byte == '\0') {
            // The loop still reads on to the line feed, so that the rest of this line is not taken
            // for the next answer.
            answer_ended = true;
        } else if (*byte != '\r' && !answer_ended) {
            // With `longest` 3, "abc" fits, while "abcd" gives "abc" and sets `too_long`.
            if (answer.size() < longest) {
                answer.push_back(static_cast<char>(*byte));
            } else {
                too_long = true;
            }
        }
    }
    return answer;
}
