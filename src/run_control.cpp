// The run: banner and dialogue, the loop over names and their files, report rows and totals.
// Only this file writes to standard output or reads standard input.
#include "run_control.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "line_counter.h"
#include "name_expansion.h"
#include "platform.h"
#include "text_encoding.h"

namespace {

constexpr std::string_view banner = "QUESK - Lines of Code counter, by Tobrack";
// "delimeter" is the program's own spelling, kept on purpose: the prompts stay byte for byte as
// they have always been.
constexpr std::string_view start_prompt = "START of comment delimeter string ?";
constexpr std::string_view start_hint =
    "[RETURN only to count all non-blank lines as program code.]";
constexpr std::string_view end_prompt = "END of comment delimeter string ?";
constexpr std::string_view end_hint = "[RETURN only of comments terminate at end of line.]";
constexpr std::string_view name_prompt = "Program source filename to count QUESK ? ";
constexpr std::string_view totals_label = "Totals:";
// An argument that stands for an empty delimiter, which the command line cannot carry.
constexpr std::string_view empty_delimiter_argument = "()";

// The report goes out through one buffer. Every line feed leaves as carriage return and line
// feed, on a terminal and in a file alike.
char output_buffer[1 << 16];
std::size_t output_used = 0;
bool output_failed = false;
bool output_is_terminal = false;

void flush_output() {
    if (output_used > 0 && !output_failed) {
        output_failed = !write_standard_output(std::string_view(output_buffer, output_used));
    }
    output_used = 0;
}

void put_bytes(const char* bytes, std::size_t size) {
    while (size > 0) {
        if (output_used == sizeof output_buffer) {
            flush_output();
        }
        const std::size_t room = sizeof output_buffer - output_used;
        std::size_t take = size < room ? size : room;
        const void* feed = std::memchr(bytes, '\n', take);
        if (feed) {
            take = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes);
        }
        std::memcpy(output_buffer + output_used, bytes, take);
        output_used += take;
        bytes += take;
        size -= take;
        if (feed) {
            if (sizeof output_buffer - output_used < 2) {
                flush_output();
            }
            output_buffer[output_used++] = '\r';
            output_buffer[output_used++] = '\n';
            ++bytes;
            --size;
        }
    }
}

void put(std::string_view text) {
    put_bytes(text.data(), text.size());
}

void put_line(std::string_view text) {
    put(text);
    put("\n");
}

// Answers are read as text: carriage returns vanish, the first Ctrl-Z ends the input for good,
// and once the input has ended every answer is empty.
bool input_ended = false;
unsigned char input_buffer[4096];
std::size_t input_at = 0;
std::size_t input_end = 0;

// The next byte of standard input, or none once it has ended or failed.
std::optional<unsigned char> next_input_byte() {
    if (input_at == input_end) {
        const std::ptrdiff_t got = read_standard_input(input_buffer, sizeof input_buffer);
        if (got <= 0) {
            return std::nullopt;
        }
        input_at = 0;
        input_end = static_cast<std::size_t>(got);
    }
    return input_buffer[input_at++];
}

// Reads one answer, of which only the first `longest` characters are kept; the rest of its line is
// read and dropped. A NUL byte ends the answer, as it ends a string.
std::string read_answer(std::size_t longest, bool& too_long) {
    flush_output();
    std::string answer;
    too_long = false;
    bool answer_ended = false;
    while (!input_ended) {
        const auto byte = next_input_byte();
        if (!byte || *byte == 0x1A) {
            input_ended = true;
        } else if (*byte == '\n') {
            break;
        } else if (*byte == '\0') {
            answer_ended = true;
        } else if (*byte != '\r' && !answer_ended) {
            if (answer.size() < longest) {
                answer.push_back(static_cast<char>(*byte));
            } else {
                too_long = true;
            }
        }
    }
    return answer;
}

std::string delimiter_from_argument(std::string_view argument) {
    if (argument == empty_delimiter_argument) {
        return {};
    }
    return std::string(argument.substr(0, max_delimiter_length));
}

std::string ask_delimiter(std::string_view prompt, std::string_view hint) {
    put_line(prompt);
    put_line(hint);
    bool too_long = false;
    return read_answer(max_delimiter_length, too_long);
}

// No system opens a path this long, so a longer typed name matches nothing; cutting it could
// name another file.
constexpr std::size_t longest_name_answer = 1 << 16;

std::string ask_name() {
    put(name_prompt);
    bool too_long = false;
    std::string name = read_answer(longest_name_answer, too_long);
    if (too_long) {
        name.clear();
    }
    return name;
}

void print_row(std::string_view label, const FileCounts& counts) {
    char row[max_row_length];
    put_bytes(row, format_row(label, counts, row));
}

void add_into(FileCounts& totals, const FileCounts& counts) {
    totals.code += counts.code;
    totals.comment += counts.comment;
    totals.blank += counts.blank;
    totals.commented += counts.commented;
    totals.total += counts.total;
}

struct Run {
    Delimiters delimiters;
    FileCounts totals;
    std::uint64_t files_counted = 0;
};

void count_matches(Run& run, std::string_view pattern) {
    while (!output_failed) {
        const auto match = next_match(pattern);
        if (!match) {
            break;
        }
        const auto counts = count_file(match->path, run.delimiters);
        if (!counts) {
            put("Cannot open file ");
            put(match->full_name);
            put_line(" for read.");
        } else {
            ++run.files_counted;
            print_row(match->full_name, *counts);
            add_into(run.totals, *counts);
        }
        // Someone watching should see each file's line as soon as it is counted.
        if (output_is_terminal) {
            flush_output();
        }
    }
}

void print_totals(const Run& run) {
    if (run.files_counted < 2) {
        return;
    }
    put_line(separator_line);
    print_row(totals_label, run.totals);
    put_line(separator_line);
    put_line(heading_line_1);
    put_line(heading_line_2);
}

}  // namespace

int percent_of(std::uint64_t count, std::uint64_t total) {
    if (total == 0) {
        return 0;
    }
    constexpr std::uint64_t largest_exact_total = UINT64_MAX / 100;
    if (total <= largest_exact_total) {
        return static_cast<int>(count / total * 100 + count % total * 100 / total);
    }
    // count % total x 100 would overflow: add the remainder a hundred times over, modulo total,
    // and count how often the sum passes total.
    const std::uint64_t remainder = count % total;
    std::uint64_t sum = 0;
    std::uint64_t passes = 0;
    for (int step = 0; step < 100; ++step) {
        if (sum >= total - remainder) {
            sum -= total - remainder;
            ++passes;
        } else {
            sum += remainder;
        }
    }
    return static_cast<int>(count / total * 100 + passes);
}

Percentages percentages_of(const FileCounts& counts) {
    return {percent_of(counts.code, counts.total), percent_of(counts.comment, counts.total),
            percent_of(counts.blank, counts.total), percent_of(counts.commented, counts.total)};
}

namespace {

// `text` right-aligned in `width` columns, at `out`; gives the end of what was written.
char* put_right_aligned(char* out, std::string_view text, std::size_t width) {
    for (std::size_t pad = text.size(); pad < width; ++pad) {
        *out++ = ' ';
    }
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// In well-formed UTF-8 every character has exactly one byte that is not a continuation byte.
std::size_t characters_in(std::string_view utf8) {
    std::size_t characters = 0;
    for (const char byte : utf8) {
        characters += is_continuation_byte(byte) ? 0 : 1;
    }
    return characters;
}

// Where the last `count` characters of well-formed UTF-8 begin: 0 when it has no more.
std::size_t start_of_last_characters(std::string_view utf8, std::size_t count) {
    std::size_t start = utf8.size();
    while (start > 0 && count > 0) {
        --start;
        if (!is_continuation_byte(utf8[start])) {
            --count;
        }
    }
    return start;
}

char* put_number(char* out, std::uint64_t value, std::size_t width) {
    char digits[max_field_digits];
    std::size_t start = sizeof digits;
    do {
        digits[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return put_right_aligned(out, std::string_view(digits + start, sizeof digits - start), width);
}

}  // namespace

// "%26s %5lu %3d %5lu %3d %5lu %3d %5lu %3d %5lu\n", written out by hand: a run over thousands of
// small files spends much of its time here otherwise.
std::size_t format_row(std::string_view label, const FileCounts& counts, char* row) {
    // By characters the cut never splits one, and the padding keeps the columns in line on a
    // UTF-8 terminal. A name that is not UTF-8 (Linux allows any bytes) has no characters to go
    // by, and keeps the byte rule.
    const bool by_character = is_utf8(label);
    if (by_character) {
        label.remove_prefix(start_of_last_characters(label, label_width));
    } else if (label.size() > label_width) {
        label.remove_prefix(label.size() - label_width);
    }
    // The label is a string: a NUL would end it.
    label = label.substr(0, label.find('\0'));
    const std::size_t columns = by_character ? characters_in(label) : label.size();
    const Percentages shares = percentages_of(counts);
    char* out = row;
    for (std::size_t pad = columns; pad < label_width; ++pad) {
        *out++ = ' ';
    }
    std::memcpy(out, label.data(), label.size());
    out += label.size();
    const std::pair<std::uint64_t, int> fields[] = {{counts.code, shares.code},
                                                    {counts.comment, shares.comment},
                                                    {counts.blank, shares.blank},
                                                    {counts.commented, shares.commented}};
    static_assert(sizeof fields / sizeof fields[0] * 2 + 1 == row_fields);
    for (const auto& [count, share] : fields) {
        *out++ = ' ';
        out = put_number(out, count, count_width);
        *out++ = ' ';
        out = put_number(out, static_cast<std::uint64_t>(share), share_width);
    }
    *out++ = ' ';
    out = put_number(out, counts.total, count_width);
    *out++ = '\n';
    return static_cast<std::size_t>(out - row);
}

int run_quesk(int argc, char** argv) {
    prepare_standard_streams();
    output_is_terminal = standard_output_is_terminal();

    Run run;
    put_line(banner);
    run.delimiters.start =
        argc > 1 ? delimiter_from_argument(argv[1]) : ask_delimiter(start_prompt, start_hint);
    run.delimiters.end =
        argc > 2 ? delimiter_from_argument(argv[2]) : ask_delimiter(end_prompt, end_hint);
    put_line(heading_line_1);
    put_line(heading_line_2);
    put_line(separator_line);

    if (argc > 3) {
        for (int index = 3; index < argc && !output_failed; ++index) {
            count_matches(run, argv[index]);
        }
    } else {
        count_matches(run, ask_name());
    }
    print_totals(run);
    flush_output();
    return output_failed ? 1 : 0;
}
