// The console: standard output, which carries the report, standard error, and the answers read
// from standard input. Run control owns the one console of a run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct Console {
    // The report goes out through one buffer.
    char output[1 << 16];
    std::size_t output_used = 0;
    // Once a write has failed, nothing more is written: the report is lost.
    bool output_failed = false;
    bool output_is_terminal = false;
    // On Windows the lines of standard error end in CR LF like those of the table; elsewhere in LF,
    // as other tools' do.
    bool error_lines_end_in_crlf = false;
    // With data on standard output the prompts go to standard error, so that the data stays data.
    bool prompts_to_error = false;
    // Each text for standard error is made here, then goes out in one write; its room is kept.
    std::string error_text;
    // Answers are read through this buffer; once the input has ended, every answer is empty.
    unsigned char input[4096];
    std::size_t input_at = 0;
    std::size_t input_end = 0;
    bool input_ended = false;

    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
};

// Readies the standard streams to carry bytes unchanged and finds whether standard output goes to
// a terminal.
void open_console(Console& console);

// Text: every line feed leaves as carriage return and line feed, on a terminal and in a file alike.
void put(Console& console, std::string_view text);
void put_line(Console& console, std::string_view text);

// Data goes out as it is, its line feeds plain.
void put_data(Console& console, std::string_view data);

// Writes what the buffer holds.
void flush_output(Console& console);

// Standard error carries the prompts of a data report and the notes for someone at a terminal.
// Its line feeds leave as `error_lines_end_in_crlf` says; each text goes out in one write.
void put_error(Console& console, std::string_view text);

// A prompt, on standard output or, as `prompts_to_error` says, on standard error.
void put_prompt(Console& console, std::string_view text);
void put_prompt_line(Console& console, std::string_view text);

// The most bytes of a line read and dropped after the `longest` of its answer.
inline constexpr std::size_t longest_dropped_rest = 1 << 20;

// Reads one answer, after writing all that the report holds so far, so that the question is
// seen. The answer is read as text: carriage returns vanish, the first Ctrl-Z ends the input for
// good, and a NUL byte ends the answer, as it ends a string. Only the first `longest` characters
// are kept, `too_long` telling whether there were more; the rest of the line is read and dropped,
// up to `longest_dropped_rest` bytes more: a line longer than that ends the input for good.
std::string read_answer(Console& console, std::size_t longest, bool& too_long);
