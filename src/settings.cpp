/*
 * Turns the command line and the environment into one Settings record. `read_settings` takes the
 * flags, the format, the threads and the comment pairs in that order, and returns early with a
 * text to print or a problem to report. The number of threads is first cut to what the free
 * descriptors allow, and the later limits are worked out from that lowered number, so those steps
 * cannot change places. The functions for these limits take plain numbers, so they can be tried
 * for any machine without being on it.
 */
#include "settings.h"

#include <algorithm>
#include <cstdlib>

#include "platform.h"
#include "report.h"

namespace {

// `--help` and `--version` are flags only as the sole argument: beside others they are
// delimiters, like every other word. The short ones are the usual ways of asking for help, on
// Windows too.
constexpr std::string_view help_flags[] = {"--help", "-h", "-?", "/?"};
constexpr std::string_view version_flag = "--version";
// Ends with an empty line, as the examples do, so that the next piece begins a paragraph of its
// own; `help_settings` has none, and the closing pointers follow it directly.
constexpr std::string_view help_arguments =
    "Usage: quesk [START [END [NAME ...]]]\n"
    "Counts the lines of code, comment lines and blank lines of source files.\n"
    "\n"
    "  START  the comment start delimiter; () for none, which makes every\n"
    "         non-blank line code\n"
    "  END    the comment end delimiter; () for none, which ends every comment\n"
    "         at the end of its line\n"
    "  NAME   a file to count; * and ? match in its directories and its last\n"
    "         part, and a directory part ** matches any number of directories\n"
    "  @LIST  the names that the file LIST holds, one a line or separated by NUL;\n"
    "         @- reads them from standard input\n"
    "Whatever is not on the command line is asked for.\n"
    "\n";
constexpr std::string_view help_examples_posix =
    "In a POSIX shell, quote delimiters and names:\n"
    "  quesk '/*' '*/' 'src/*.c' 'src/*.h'\n"
    "To count a tree, in one report:\n"
    "  quesk '/*' '*/' 'src/**/*.c' 'src/**/*.h'\n"
    "C++, with both of its comment syntaxes:\n"
    "  QUESK_COMMENTS='/* */' quesk '//' '()' 'src/**/*.cpp' 'src/**/*.h'\n"
    "The files that git tracks, named on standard input:\n"
    "  git ls-files -z '*.c' | quesk '/*' '*/' @-\n"
    "A name that begins with @ is given as ./@NAME.\n"
    "\n";
// The `set` line has no quotes because cmd would make them part of the value.
constexpr std::string_view help_examples_windows =
    "In cmd.exe, quote a delimiter or name that holds a blank or < > | & ^ %:\n"
    "  quesk /* */ src\\*.c src\\*.h\n"
    "To count a tree, in one report:\n"
    "  quesk /* */ \"src\\**\\*.c\" \"src\\**\\*.h\"\n"
    "C++, with both of its comment syntaxes:\n"
    "  set QUESK_COMMENTS=/* */\n"
    "  quesk // () \"src\\**\\*.cpp\" \"src\\**\\*.h\"\n"
    "A name that begins with @ is given as .\\@NAME.\n"
    "\n";
// The 16 is `most_default_threads` written out; change the two together.
constexpr std::string_view help_settings =
    "QUESK_COMMENTS='START END ...': more pairs of delimiters, beside the first,\n"
    "for a language with several comment syntaxes; () for an empty one.\n"
    "QUESK_FORMAT=csv or QUESK_FORMAT=json: data for scripts instead of the table.\n"
    "QUESK_THREADS=N: count on N threads (0 or unset: one per processor, up to 16;\n"
    "1 counts one file at a time); the report is the same.\n"
    "Exit status: 0 when every name matched and every file was counted; 1 when a\n"
    "name matched nothing, a file got no row, a list of names could not be read or\n"
    "the report could not be written; 2 for a bad QUESK_FORMAT, QUESK_THREADS or\n"
    "QUESK_COMMENTS.\n"
    "quesk --help, quesk --version: this text, the version.\n";
constexpr std::string_view help_end_posix =
    "The manual: man quesk, or README.md with the sources.\n";
constexpr std::string_view help_end_windows =
    "A report redirected to a file is UTF-8: chcp 65001 to view it in cmd.\n"
    "More: README.md with the sources.\n";

// The usage, with the examples and pointers of the system it runs on.
std::string make_help_text() {
    const bool windows = system_conventions() == Conventions::windows;
    std::string text(help_arguments);
    text += windows ? help_examples_windows : help_examples_posix;
    text += help_settings;
    text += windows ? help_end_windows : help_end_posix;
    return text;
}

#ifndef QUESK_VERSION
#error "QUESK_VERSION must be defined by the build, from project() in CMakeLists.txt"
#endif
// Joined from adjacent literals at compile time, so QUESK_VERSION must itself be a quoted string.
// The text lasts as long as the program, as a view kept in `Settings` needs.
constexpr std::string_view version_text = "quesk " QUESK_VERSION "\n";

constexpr const char* format_variable = "QUESK_FORMAT";
constexpr const char* threads_variable = "QUESK_THREADS";
constexpr const char* comments_variable = "QUESK_COMMENTS";
// The 256 is spelled out to keep the message a constant; the assertion below stops the build if
// `most_threads` moves away from it.
constexpr std::string_view bad_threads_message =
    "quesk: QUESK_THREADS must be a number of threads from 0 to 256 (0 for one per processor), "
    "or empty\n";
static_assert(most_threads == 256, "the message names the most threads");

// Free descriptors left for the directories a walk holds and whatever the system's libraries
// open, so that a walk never finds none free for the next directory.
constexpr std::uint64_t open_files_kept = most_walk_directories + 4;

// What is kept free beside the directories a walk keeps ahead: a run with fewer descriptors than
// that keeps none ahead, and finds every directory as it comes.
constexpr std::uint64_t directories_ahead_margin = 32;

// The text that a lone `--help` or `--version` asks for, or none.
std::optional<std::string_view> flag_text(int argc, char** argv) {
    // `argc` counts the program's name too, so 2 means one argument; with fewer, `argv[1]` is not
    // looked at.
    if (argc != 2) {
        return std::nullopt;
    }
    const std::string_view argument = argv[1];
    for (const std::string_view help_flag : help_flags) {
        if (argument == help_flag) {
            // Static because the view returned here ends up in `Settings::flag_text` and must
            // outlive this call. It is built only when help is asked for.
            static const std::string help_text = make_help_text();
            return std::string_view(help_text);
        }
    }
    if (argument == version_flag) {
        return version_text;
    }
    return std::nullopt;
}

// "quesk: QUESK_FORMAT must be csv or json, or empty for the table", naming every data format.
std::string unknown_format_message() {
    std::string names;
    // Each name waits here until another follows, so that the final one can be joined with "or":
    // csv and json give "csv or json", and three names a, b, c would give "a, b or c".
    std::string_view last;
    for (const ReportFormat* format : report_formats()) {
        // The format without a name is the one the message offers as "empty for the table".
        if (format->name.empty()) {
            continue;
        }
        if (!last.empty()) {
            names += names.empty() ? "" : ", ";
            names += last;
        }
        last = format->name;
    }
    names += names.empty() ? "" : " or ";
    names += last;
    return "quesk: QUESK_FORMAT must be " + names + ", or empty for the table\n";
}

// The string is a temporary at each call in `read_settings`. That is long enough for the two
// parsers below, which take it as a view but keep only numbers and copies.
std::string environment(const char* name) {
    return environment_value(name);
}

// An argument, or a word of QUESK_COMMENTS, that stands for an empty delimiter.
constexpr std::string_view empty_delimiter_word = "()";

// A line feed is not a blank here, so it would become part of a word.
constexpr bool is_blank(char character) {
    return character == ' ' || character == '\t';
}

}  // namespace

// After an early return the fields not yet reached keep their defaults, so `flag_text` and
// `problem` have to be looked at before the rest.
Settings read_settings(int argc, char** argv) {
    Settings settings;
    settings.flag_text = flag_text(argc, argv);
    if (settings.flag_text) {
        return settings;
    }
    settings.format = report_format_named(environment(format_variable));
    if (!settings.format) {
        settings.problem = unknown_format_message();
        return settings;
    }
    const auto threads = threads_from_setting(environment(threads_variable));
    if (!threads) {
        settings.problem = bad_threads_message;
        return settings;
    }
    // Asked once, so that all the limits rest on the same number. With 8 threads wanted and 20
    // descriptors free, 4 threads are left; directories ahead would need 58, so they are off and
    // no listings are held open, though `directories_read_ahead` still says 2.
    const std::uint64_t free = open_files_free();
    settings.threads = threads_within_open_files(*threads, free);
    settings.directories_ahead = directories_ahead_within_open_files(settings.threads, free);
    settings.directories_read_ahead = directories_read_ahead(settings.threads);
    settings.readers_wait_awake = readers_wait_awake(settings.threads, processors_available());
    settings.listings_held_open = listings_held_open_within(settings.threads, free);
    // An empty result is no problem, so this assignment also settles that the run may start.
    settings.problem =
        comment_pairs_from_setting(environment(comments_variable), settings.comments);
    return settings;
}

// The comparison is with the whole word, so (* or (*) stays a delimiter as it is. An empty
// argument gives an empty delimiter too.
std::string delimiter_from_word(std::string_view word) {
    if (word == empty_delimiter_word) {
        return {};
    }
    return std::string(word.substr(0, max_delimiter_length));
}

std::string comment_pairs_from_setting(std::string_view setting, CommentSyntax& syntax) {
    // Raised only at the very end, so that both error returns leave just the first pair in use,
    // even when later pairs have already been written.
    syntax.count = 1;
    std::size_t words = 0;
    std::size_t at = 0;
    for (;;) {
        while (at < setting.size() && is_blank(setting[at])) {
            ++at;
        }
        if (at == setting.size()) {
            break;
        }
        std::size_t word_end = at;
        while (word_end < setting.size() && !is_blank(setting[word_end])) {
            ++word_end;
        }
        const std::size_t pair = 1 + words / 2;
        // Words past the array are not stored but still counted, so that the message can tell how
        // many pairs there were.
        if (pair < most_comment_pairs) {
            std::string& delimiter =
                words % 2 == 0 ? syntax.pairs[pair].start : syntax.pairs[pair].end;
            delimiter = delimiter_from_word(setting.substr(at, word_end - at));
        }
        ++words;
        at = word_end;
    }
    // Checked before the limit, so an odd number of words is reported as such even when there are
    // also too many.
    if (words % 2 != 0) {
        return "quesk: QUESK_COMMENTS must hold delimiters in pairs, each start with its end"
               " (() for an empty one); it holds " +
               std::to_string(words) + "\n";
    }
    if (1 + words / 2 > most_comment_pairs) {
        return "quesk: QUESK_COMMENTS holds " + std::to_string(words / 2) +
               " pairs of delimiters; at most " + std::to_string(most_comment_pairs - 1) +
               " can be added to the first\n";
    }
    syntax.count = 1 + words / 2;
    return {};
}

std::optional<unsigned> threads_from_setting(std::string_view setting) {
    if (setting.empty()) {
        return default_threads();
    }
    unsigned threads = 0;
    for (const char character : setting) {
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        // The check after each digit keeps the value at 256 or less before the next
        // multiplication, so a long row of digits cannot overflow. Leading zeros do no harm: "08"
        // is 8.
        threads = threads * 10 + static_cast<unsigned>(character - '0');
        if (threads > most_threads) {
            return std::nullopt;
        }
    }
    // 0, as for other tools' thread settings, is the default.
    return threads == 0 ? default_threads() : threads;
}

unsigned default_threads() {
    return std::clamp(processors_available(), 1u, most_default_threads);
}

unsigned threads_within_open_files(unsigned threads, std::uint64_t open_files_free) {
    // Compared before subtracting, since the unsigned difference would wrap around. With 12 kept,
    // 44 free give room for 16 threads and 43 for 15.
    const std::uint64_t room =
        open_files_free > open_files_kept ? (open_files_free - open_files_kept) / 2 : 1;
    // Clamped in 64 bits, so the result fits when narrowed. `threads` must be at least 1, or the
    // bounds would be the wrong way round.
    return static_cast<unsigned>(std::clamp<std::uint64_t>(room, 1, threads));
}

namespace {

// What keeping directories ahead needs free: the threads' room and one descriptor for each
// directory a walk may keep ahead, with a margin beside them.
std::uint64_t open_files_for_directories_ahead(unsigned threads) {
    // Three for each thread: its two files and the directory kept ahead for it. For 8 threads that
    // is 12 + 24 + 2 + 32 = 70.
    return open_files_kept + std::uint64_t{3} * threads + most_directories_read_at_once +
           directories_ahead_margin;
}

}  // namespace

bool directories_ahead_within_open_files(unsigned threads, std::uint64_t open_files_free) {
    return threads > 1 && open_files_free >= open_files_for_directories_ahead(threads);
}

unsigned listings_held_open_within(unsigned threads, std::uint64_t open_files_free) {
    if (!directories_ahead_within_open_files(threads, open_files_free)) {
        return 0;
    }
    // The check above has shown that there are at least as many free as needed, so the difference
    // cannot wrap: 73 free with 8 threads leave 3.
    return static_cast<unsigned>(std::min<std::uint64_t>(
        open_files_free - open_files_for_directories_ahead(threads), most_listings_held_open));
}

std::chrono::microseconds readers_wait_awake(unsigned threads, unsigned processors) {
    // The smaller of the two decides, so 64 threads on 7 processors do not wait awake.
    return std::min(threads, processors) >= fewest_threads_for_readers_awake
               ? readers_wait_awake_for
               : std::chrono::microseconds{0};
}

unsigned directories_read_ahead(unsigned threads) {
    return threads < fewest_threads_to_read_ahead ? 0
                                                  : static_cast<unsigned>(std::min<std::uint64_t>(
                                                        threads, most_directories_read_at_once));
}
