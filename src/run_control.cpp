// The run: banner and dialogue, the loop over names and their files, report rows and totals.
// Only this file writes to standard output and standard error, or reads standard input.
#include "run_control.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "count_ahead.h"
#include "data_format.h"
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

// `--help` and `--version` are flags only as the sole argument: beside others they are
// delimiters, like every other word.
constexpr std::string_view help_flag = "--help";
constexpr std::string_view version_flag = "--version";
constexpr std::string_view help_text =
    "Usage: quesk [START [END [NAME ...]]]\n"
    "Counts the lines of code, comment lines and blank lines of source files.\n"
    "\n"
    "  START  the comment start delimiter; () for none, which makes every\n"
    "         non-blank line code\n"
    "  END    the comment end delimiter; () for none, which ends every comment\n"
    "         at the end of its line\n"
    "  NAME   a file to count; * and ? match in its directories and its last\n"
    "         part, and a directory part ** matches any number of directories\n"
    "Whatever is not on the command line is asked for.\n"
    "\n"
    "In a POSIX shell, quote delimiters and names:\n"
    "  quesk '/*' '*/' 'src/*.c' 'src/*.h'\n"
    "To count a tree, in one report:\n"
    "  quesk '/*' '*/' 'src/**/*.c' 'src/**/*.h'\n"
    "\n"
    "QUESK_FORMAT=csv or QUESK_FORMAT=json: data for scripts instead of the table.\n"
    "QUESK_THREADS=N: count on N threads (by default one per processor, up to 16;\n"
    "1 counts one file at a time); the report is the same.\n"
    "quesk --help, quesk --version: this text, the version.\n"
    "The manual: man quesk, or README.md with the sources.\n";
#ifndef QUESK_VERSION
#error "QUESK_VERSION must be defined by the build, from project() in CMakeLists.txt"
#endif
constexpr std::string_view version_text = "quesk " QUESK_VERSION "\n";

constexpr const char* threads_variable = "QUESK_THREADS";
constexpr std::string_view bad_threads_message =
    "quesk: QUESK_THREADS must be a number of threads from 1 to 256, or empty\n";
static_assert(most_threads == 256, "the message names the most threads");

constexpr const char* format_variable = "QUESK_FORMAT";
constexpr std::string_view unknown_format_message =
    "quesk: QUESK_FORMAT must be csv or json, or empty for the table\n";
// Status 2: the run could not start (a setting in the environment is wrong, or there is not the
// memory to read files with), which a script must not take for an empty report.
constexpr int cannot_start_status = 2;
constexpr std::string_view no_memory_message = "quesk: not enough memory to read files\n";
// Status 1: the report is not whole, because it could not be written or a file could not be read
// to its end.
constexpr int incomplete_report_status = 1;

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

// Data goes out as it is, its line feeds plain.
void put_data(std::string_view data) {
    while (!data.empty()) {
        if (output_used == sizeof output_buffer) {
            flush_output();
        }
        const std::size_t take = std::min(data.size(), sizeof output_buffer - output_used);
        std::memcpy(output_buffer + output_used, data.data(), take);
        output_used += take;
        data.remove_prefix(take);
    }
}

// Standard error carries the prompts of a data report and the notes for someone at a terminal.
// Its line feeds leave as CR LF, like those of the table; each text goes out in one write.
std::string error_text;

void put_error(std::string_view text) {
    // On a terminal that shows both streams, what standard output holds so far comes first.
    if (output_is_terminal) {
        flush_output();
    }
    error_text.clear();
    for (const char character : text) {
        if (character == '\n') {
            error_text += '\r';
        }
        error_text += character;
    }
    write_standard_error(error_text);
}

// With data on standard output the prompts go to standard error, so that the data stays data.
bool prompts_to_error = false;

void put_prompt(std::string_view text) {
    if (prompts_to_error) {
        put_error(text);
    } else {
        put(text);
    }
}

void put_prompt_line(std::string_view text) {
    if (prompts_to_error) {
        put_error(std::string(text) + '\n');
    } else {
        put_line(text);
    }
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
    put_prompt_line(prompt);
    put_prompt_line(hint);
    bool too_long = false;
    return read_answer(max_delimiter_length, too_long);
}

// No system opens a path this long, so a longer typed name matches nothing; cutting it could
// name another file.
constexpr std::size_t longest_name_answer = 1 << 16;

std::string ask_name() {
    put_prompt(name_prompt);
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

struct Run {
    Delimiters delimiters;
    FileCounts totals;
    std::uint64_t files_counted = 0;
    // A file whose reading failed part way: it has no counts, and the run ends with status 1.
    bool read_failed = false;
    ReportFormat format = ReportFormat::table;
    // One data record at a time is built here; its room is kept from record to record.
    std::string record;
    // The failures of a JSON report, which come after all the files in the document.
    std::string held_failures;
    // Someone at a terminal is told of names that find nothing.
    bool note_names_without_match = false;
    // With one thread, the block that the files are read into one after another; with more, the
    // files counted ahead of the report.
    std::unique_ptr<ReadBlock> block;
    std::unique_ptr<CountAhead> ahead;
};

// A file's row or message in the table, or its record in a data format. A data record names the
// file by the path it was opened by, not by its label.
void report_file(Run& run, const Match& match, const CountedFile& counted) {
    const std::optional<FileCounts> counts =
        counted.status == CountStatus::counted ? std::optional(counted.counts) : std::nullopt;
    const RecordStatus failure = counted.status == CountStatus::cannot_read
                                     ? RecordStatus::cannot_read
                                     : RecordStatus::cannot_open;
    run.read_failed = run.read_failed || counted.status == CountStatus::cannot_read;
    if (counts) {
        ++run.files_counted;
        add_counts(run.totals, *counts);
    }
    run.record.clear();
    switch (run.format) {
        case ReportFormat::table:
            // A file that could not be read to its end gets the message of one that cannot be
            // opened: it has no counts either.
            if (counts) {
                print_row(match.full_name, *counts);
            } else {
                put("Cannot open file ");
                put(match.full_name);
                put_line(" for read.");
            }
            return;
        case ReportFormat::csv:
            if (counts) {
                append_csv_counted(run.record, match.path, *counts);
            } else {
                append_csv_failure(run.record, match.path, failure);
            }
            break;
        case ReportFormat::json:
            if (counts) {
                const bool first_file = run.files_counted == 1;
                append_json_counted(run.record, match.path, *counts, first_file);
            } else {
                append_json_failure(run.held_failures, match.path, failure,
                                    run.held_failures.empty());
            }
            break;
    }
    put_data(run.record);
}

// A control character of a name would act on the terminal, and a line feed would split the note.
void append_shown(std::string& text, std::string_view name) {
    for (const char character : name) {
        const auto byte = static_cast<unsigned char>(character);
        text += byte < 0x20 || byte == 0x7F ? '?' : character;
    }
}

void note_no_match(std::string_view name) {
    std::string note = "quesk: ";
    append_shown(note, name);
    if (is_directory(name)) {
        std::string directory;
        append_shown(directory, name);
        if (directory.back() != '/' && directory.back() != '\\') {
            const bool backslashes = directory.find('\\') != std::string::npos &&
                                     directory.find('/') == std::string::npos;
            directory += backslashes ? '\\' : '/';
        }
        const char separator = directory.back();
        note += ": is a directory, not a file; try " + directory + "* or " + directory + "**" +
                separator + "*.EXT\n";
    } else {
        note += ": no file matches\n";
    }
    put_error(note);
}

// A name that matched no file: silence in the table, a record in a data format, so that a script
// sees every name it passed.
void report_no_match(Run& run, std::string_view name) {
    if (run.note_names_without_match) {
        note_no_match(name);
    }
    run.record.clear();
    switch (run.format) {
        case ReportFormat::table:
            return;
        case ReportFormat::csv:
            append_csv_failure(run.record, name, RecordStatus::no_match);
            break;
        case ReportFormat::json:
            append_json_failure(run.held_failures, name, RecordStatus::no_match,
                                run.held_failures.empty());
            break;
    }
    put_data(run.record);
}

void report_counted_file(Run& run, const Match& match, const CountedFile& counted) {
    report_file(run, match, counted);
    // Someone watching should see each file's line as soon as it is counted.
    if (output_is_terminal) {
        flush_output();
    }
}

enum class Waiting { no, for_room, for_all };

// Reports the entries counted ahead that are ready, oldest first, each when every one before it
// has been: waiting, as `waiting` says, until there is room for another entry or until all are
// reported. Stops when the report fails.
void report_counted_ahead(Run& run, Waiting waiting) {
    CountAhead& ahead = *run.ahead;
    while (!output_failed) {
        const bool wait =
            waiting == Waiting::for_all || (waiting == Waiting::for_room && !has_room(ahead));
        const std::size_t ready = oldest_ready(ahead, wait);
        if (ready == 0) {
            return;
        }
        for (std::size_t place = 0; place < ready && !output_failed; ++place) {
            const QueuedEntry& entry = ready_entry(ahead, place);
            if (entry.is_file) {
                report_counted_file(run, Match{entry.name, entry.path, entry.system_path},
                                    entry.counted);
            } else {
                report_no_match(run, entry.name);
            }
        }
        drop_oldest(ahead, ready);
        if (waiting == Waiting::no) {
            return;
        }
    }
}

void count_matches(Run& run, std::string_view pattern) {
    bool matched = false;
    while (!output_failed) {
        // Room for whatever the next match brings, made before it is asked for, so that nothing
        // comes between the match and its copy.
        if (run.ahead && (output_is_terminal || !has_room(*run.ahead))) {
            // On a terminal every row is shown before the search goes on, however long it takes
            // to find the next match: someone is watching the walk. So there the threads share
            // only the stretches of a large file.
            report_counted_ahead(run, output_is_terminal ? Waiting::for_all : Waiting::for_room);
            if (output_failed) {
                break;
            }
        }
        if (run.ahead && !matched) {
            // A plain name: whether it names a file is asked by the thread that counts it, so
            // that a long list of names is not given at the pace of one lookup after another.
            if (const auto match = match_to_look_up(pattern)) {
                if (queue_file_to_look_up(*run.ahead, pattern, match->full_name, match->path,
                                          match->system_path)) {
                    report_counted_ahead(run, Waiting::no);
                }
                break;
            }
        }
        const auto match = next_match(pattern);
        if (!match) {
            if (!matched && run.ahead) {
                queue_no_match(*run.ahead, pattern);
            } else if (!matched) {
                report_no_match(run, pattern);
            }
            break;
        }
        matched = true;
        if (run.ahead) {
            // The match's names and paths are copied: they last only until the next call.
            if (queue_file(*run.ahead, match->full_name, match->path, match->system_path)) {
                report_counted_ahead(run, Waiting::no);
            }
        } else {
            report_counted_file(run, *match,
                                count_file(match->system_path, run.delimiters, *run.block));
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

// The table's heading, or the start of a data report.
void start_report(Run& run) {
    run.record.clear();
    switch (run.format) {
        case ReportFormat::table:
            put_line(heading_line_1);
            put_line(heading_line_2);
            put_line(separator_line);
            return;
        case ReportFormat::csv:
            append_csv_header(run.record);
            break;
        case ReportFormat::json:
            append_json_document_start(run.record);
            break;
    }
    put_data(run.record);
}

// The table's totals section, or the end of a data report, which has its totals even for one
// file or none.
void finish_report(Run& run) {
    run.record.clear();
    switch (run.format) {
        case ReportFormat::table:
            print_totals(run);
            return;
        case ReportFormat::csv:
            append_csv_totals(run.record, run.totals);
            break;
        case ReportFormat::json:
            append_json_document_end(run.record, run.held_failures, run.totals);
            break;
    }
    put_data(run.record);
}

// The text that a lone `--help` or `--version` asks for, or none.
std::optional<std::string_view> flag_text(int argc, char** argv) {
    if (argc != 2) {
        return std::nullopt;
    }
    const std::string_view argument = argv[1];
    if (argument == help_flag) {
        return help_text;
    }
    if (argument == version_flag) {
        return version_text;
    }
    return std::nullopt;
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
// `text` takes `columns` columns on screen.
char* put_right_aligned(char* out, std::string_view text, std::size_t columns, std::size_t width) {
    for (std::size_t pad = columns; pad < width; ++pad) {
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
    const std::string_view text(digits + start, sizeof digits - start);
    return put_right_aligned(out, text, text.size(), width);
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
    char* out = put_right_aligned(row, label, columns, label_width);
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

    if (const auto text = flag_text(argc, argv)) {
        put(*text);
        flush_output();
        return output_failed ? 1 : 0;
    }
    const char* format_name = std::getenv(format_variable);
    const auto format = report_format_named(format_name ? format_name : "");
    if (!format) {
        put_error(unknown_format_message);
        return cannot_start_status;
    }
    const char* threads_setting = std::getenv(threads_variable);
    const auto threads = threads_from_setting(threads_setting ? threads_setting : "");
    if (!threads) {
        put_error(bad_threads_message);
        return cannot_start_status;
    }

    Run run;
    // The block that files are read into is had before anything is asked or counted.
    run.block = allocate_read_block();
    if (!run.block) {
        put_error(no_memory_message);
        return cannot_start_status;
    }
    run.format = *format;
    prompts_to_error = run.format != ReportFormat::table;
    run.note_names_without_match = standard_error_is_terminal();
    if (run.format == ReportFormat::table) {
        put_line(banner);
    }
    run.delimiters.start =
        argc > 1 ? delimiter_from_argument(argv[1]) : ask_delimiter(start_prompt, start_hint);
    run.delimiters.end =
        argc > 2 ? delimiter_from_argument(argv[2]) : ask_delimiter(end_prompt, end_hint);
    start_report(run);

    // One thread counts the files one after another, as they come; more count them ahead of the
    // report, which still gives every file's line in the order of the names.
    // Without the memory to count ahead, one thread counts.
    const unsigned counting_threads = threads_within_open_files(*threads, open_files_free());
    if (counting_threads > 1) {
        run.ahead.reset(new (std::nothrow) CountAhead);
        if (run.ahead && !start_counting_ahead(*run.ahead, counting_threads, run.delimiters,
                                               std::move(run.block))) {
            run.block = std::move(run.ahead->giver_block);
            run.ahead.reset();
        }
    }
    if (argc > 3) {
        for (int index = 3; index < argc && !output_failed; ++index) {
            count_matches(run, argv[index]);
        }
    } else {
        count_matches(run, ask_name());
    }
    if (run.ahead) {
        report_counted_ahead(run, Waiting::for_all);
        stop_counting_ahead(*run.ahead);
    }
    finish_report(run);
    flush_output();
    return output_failed || run.read_failed ? incomplete_report_status : 0;
}
