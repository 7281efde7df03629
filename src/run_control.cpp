// The run: the banner and the dialogue, the loop over names and their files, and the report from
// its start to its finish, in that order. Only this file and the console it owns write to
// standard output and standard error, or read standard input.
#include "run_control.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console.h"
#include "count_ahead.h"
#include "line_counter.h"
#include "name_expansion.h"
#include "name_list.h"
#include "platform.h"
#include "progress.h"
#include "report.h"
#include "settings.h"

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
// A name argument that begins with this names a list of names; "-" after it, standard input.
constexpr char list_mark = '@';
constexpr std::string_view standard_input_list = "-";

// Status 1: the report is not the whole of what was asked for (a name matched nothing, a file got
// no row, or the report could not be written). Status 2: the run could not start (a setting in
// the environment is wrong, or there is not the memory to read files with), which a script must
// not take for an empty report.
constexpr int incomplete_report_status = 1;
constexpr int cannot_start_status = 2;
constexpr std::string_view no_memory_message = "quesk: not enough memory to read files\n";

std::string ask_delimiter(Console& console, std::string_view prompt, std::string_view hint) {
    put_prompt_line(console, prompt);
    put_prompt_line(console, hint);
    bool too_long = false;
    return read_answer(console, max_delimiter_length, too_long);
}

// No system opens a path this long, so a longer typed name matches nothing; cutting it could
// name another file.
constexpr std::size_t longest_name_answer = 1 << 16;

std::string ask_name(Console& console) {
    put_prompt(console, name_prompt);
    bool too_long = false;
    std::string name = read_answer(console, longest_name_answer, too_long);
    if (too_long) {
        name.clear();
    }
    return name;
}

struct Run {
    Console& console;
    // The first pair from the arguments or the answers, the others from QUESK_COMMENTS.
    CommentSyntax syntax;
    Report report;
    // Each part of the report is formatted here, then written; its room is kept from part to part.
    std::string part;
    // Something asked for is missing from the report: a name that matched nothing, a file that
    // got no row, a list of names that could not be read, or the report itself, which could not be
    // written.
    bool incomplete = false;
    Progress progress;
    // The block that the files are read into: one after another with one thread; with more, by
    // the giving thread among the files counted ahead of the report.
    std::unique_ptr<ReadBlock> block;
    std::unique_ptr<CountAhead> ahead;

    explicit Run(Console& console) : console(console) {}
};

// Writes the part of the report that `run.part` holds, as text or as data.
void put_part(Run& run) {
    if (run.report.format->is_data) {
        put_data(run.console, run.part);
    } else {
        put(run.console, run.part);
    }
    run.part.clear();
}

// A note must not run on from the progress line: the line is erased first, and shown again with
// the next file.
void erase_progress(Run& run) {
    const std::string_view erasure = progress_erasure(run.progress);
    if (!erasure.empty()) {
        put_error(run.console, erasure);
    }
}

void note_no_match(Console& console, std::string_view name) {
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
    put_error(console, note);
}

// A file's row or message in the table, or its record in a data format.
void report_file(Run& run, const Match& match, const CountedFile& counted) {
    if (counted.status == CountStatus::counted) {
        report_counted_file(run.report, match.full_name, match.path, counted.counts, run.part);
    } else {
        // A file that could not be read to its end has no counts either.
        const RecordStatus failure = counted.status == CountStatus::cannot_read
                                         ? RecordStatus::cannot_read
                                         : RecordStatus::cannot_open;
        run.incomplete = true;
        report_failed_file(run.report, match.full_name, match.path, failure, run.part);
    }
    put_part(run);
    // Someone watching should see each file's line as soon as it is counted.
    if (run.console.output_is_terminal) {
        flush_output(run.console);
    }
    if (counted.status == CountStatus::counted &&
        add_to_progress(run.progress, counted.counts.total)) {
        put_error(run.console, progress_line(run.progress));
    }
}

// A name that matched no file: silence in the table, a record in a data format, so that a script
// sees every name it passed, and a note on standard error wherever it goes.
void report_name_without_match(Run& run, std::string_view name) {
    run.incomplete = true;
    erase_progress(run);
    note_no_match(run.console, name);
    report_no_match(run.report, name, run.part);
    put_part(run);
}

enum class Waiting { no, for_room, for_all };

// A directory left out for want of a free descriptor: the names it would have given are unknown,
// so it is told of on standard error, and the report is incomplete.
void note_cannot_be_searched(Run& run, std::string_view directory) {
    run.incomplete = true;
    erase_progress(run);
    std::string note = "quesk: ";
    append_shown(note, directory);
    note += ": cannot be searched: too many files open\n";
    put_error(run.console, note);
}

// Reports the entries counted ahead that are ready, oldest first, each when every one before it
// has been: waiting, as `waiting` says, until there is room for another entry or until all are
// reported. Stops when the report fails.
void report_counted_ahead(Run& run, Waiting waiting) {
    CountAhead& ahead = *run.ahead;
    while (!run.console.output_failed) {
        const bool wait =
            waiting == Waiting::for_all || (waiting == Waiting::for_room && !has_room(ahead));
        const std::size_t ready = oldest_ready(ahead, wait);
        if (ready == 0) {
            return;
        }
        for (std::size_t place = 0; place < ready && !run.console.output_failed; ++place) {
            const QueuedEntry& entry = ready_entry(ahead, place);
            if (entry.is_file) {
                report_file(run, Match{entry.name, entry.path, entry.system_path}, entry.counted);
            } else {
                report_name_without_match(run, entry.name);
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
    while (!run.console.output_failed) {
        // Room for whatever the next match brings, made before it is asked for, so that nothing
        // comes between the match and its copy.
        if (run.ahead && (run.console.output_is_terminal || !has_room(*run.ahead))) {
            // On a terminal every row is shown before the search goes on, however long it takes
            // to find the next match: someone is watching the walk. So there the threads share
            // only the stretches of a large file.
            report_counted_ahead(
                run, run.console.output_is_terminal ? Waiting::for_all : Waiting::for_room);
            if (run.console.output_failed) {
                break;
            }
        }
        // With threads to count ahead, whether a plain name names a file is asked by the thread
        // that counts it, so that a long list of names is not given at the pace of one lookup
        // after another.
        const auto match =
            next_match(pattern, run.ahead ? PlainNames::look_up_later : PlainNames::search_now);
        if (!match) {
            if (!matched && run.ahead) {
                queue_no_match(*run.ahead, pattern);
            } else if (!matched) {
                report_name_without_match(run, pattern);
            }
            break;
        }
        // It is not known whether the directory held a match, so no name is said to match none.
        matched = true;
        if (match->cannot_be_searched) {
            if (run.ahead) {
                // The note follows what came before it.
                report_counted_ahead(run, Waiting::for_all);
            }
            note_cannot_be_searched(run, match->path);
            continue;
        }
        if (run.ahead) {
            // The match's names and paths are copied: they last only until the next call.
            if (queue_file(*run.ahead, *match, pattern)) {
                report_counted_ahead(run, Waiting::no);
            }
        } else {
            report_file(run, *match, count_file(match->system_path, run.syntax, *run.block));
        }
    }
}

// "quesk: @LIST: WHAT", on standard error; the report lacks what the list would have named.
void note_list_problem(Run& run, std::string_view argument, std::string_view what) {
    erase_progress(run);
    std::string note = "quesk: ";
    append_shown(note, argument);
    note += ": ";
    note += what;
    note += '\n';
    put_error(run.console, note);
    run.incomplete = true;
}

// The names that the list `argument` ("@FILE" or "@-") holds, each counted as if it were an
// argument in its place.
void count_listed_names(Run& run, std::string_view argument) {
    const std::string_view list_name = argument.substr(1);
    const bool from_standard_input = list_name == standard_input_list;
    std::optional<FileHandle> file;
    if (!from_standard_input) {
        file = open_to_read_through(list_name);
        if (!file) {
            note_list_problem(run, argument, "cannot read the list of names: " + last_error_text());
            return;
        }
    }
    // Taken when the read fails: counting the names read before it asks the system more.
    std::string read_error;
    ListSource source = [&](unsigned char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        const std::ptrdiff_t got = from_standard_input ? read_standard_input(buffer, capacity)
                                                       : read_file(*file, buffer, capacity);
        if (got < 0) {
            read_error = last_error_text();
        }
        return got;
    };
    NameList list;
    if (!open_name_list(list, std::move(source))) {
        note_list_problem(run, argument, "cannot read the list of names: out of memory");
    } else {
        std::string_view name;
        bool listing = true;
        while (listing && !run.console.output_failed) {
            switch (next_listed_name(list, name)) {
                case ListStep::name:
                    count_matches(run, name);
                    break;
                case ListStep::too_long:
                    note_list_problem(run, argument,
                                      "a name longer than " + std::to_string(longest_listed_name) +
                                          " bytes, passed over");
                    break;
                case ListStep::failed:
                    note_list_problem(run, argument,
                                      "cannot read the list of names: " + read_error);
                    break;
                case ListStep::end:
                    listing = false;
                    break;
            }
        }
    }
    if (file) {
        close_file(*file);
    }
}

}  // namespace

int run_quesk(int argc, char** argv) {
    // Its buffers are too large for a small stack: the console lives for the whole program.
    static Console console;
    open_console(console);

    const Settings settings = read_settings(argc, argv);
    if (settings.flag_text) {
        put(console, *settings.flag_text);
        flush_output(console);
        return console.output_failed ? 1 : 0;
    }
    if (!settings.problem.empty()) {
        put_error(console, settings.problem);
        return cannot_start_status;
    }

    Run run(console);
    // The block that files are read into is had before anything is asked or counted.
    run.block = allocate_read_block();
    if (!run.block) {
        put_error(console, no_memory_message);
        return cannot_start_status;
    }
    run.report.format = settings.format;
    console.prompts_to_error = settings.format->is_data;
    start_progress(run.progress, standard_error_is_terminal() && !console.output_is_terminal);
    if (!settings.format->is_data) {
        put_line(console, banner);
    }
    // "()" stands for an empty delimiter, which the command line cannot carry.
    run.syntax = settings.comments;
    Delimiters& first_pair = run.syntax.pairs[0];
    first_pair.start =
        argc > 1 ? delimiter_from_word(argv[1]) : ask_delimiter(console, start_prompt, start_hint);
    first_pair.end =
        argc > 2 ? delimiter_from_word(argv[2]) : ask_delimiter(console, end_prompt, end_hint);
    run.report.syntax = &run.syntax;
    start_report(run.report, run.part);
    put_part(run);

    // One thread counts the files one after another, as they come; more count them ahead of the
    // report, which still gives every file's line in the order of the names.
    // Without the memory to count ahead, one thread counts.
    allow_directories_ahead(settings.directories_ahead, settings.directories_read_ahead,
                            settings.listings_held_open, settings.readers_wait_awake);
    if (settings.threads > 1) {
        run.ahead.reset(new (std::nothrow) CountAhead);
        if (run.ahead &&
            !start_counting_ahead(*run.ahead, settings.threads, run.syntax, run.block.get())) {
            run.ahead.reset();
        }
    }
    if (argc > 3) {
        for (int index = 3; index < argc && !console.output_failed; ++index) {
            const std::string_view name = argv[index];
            if (!name.empty() && name.front() == list_mark) {
                count_listed_names(run, name);
            } else {
                count_matches(run, name);
            }
        }
    } else {
        count_matches(run, ask_name(console));
    }
    if (run.ahead) {
        report_counted_ahead(run, Waiting::for_all);
        stop_counting_ahead(*run.ahead);
    }
    // A walk left part way, when the report could not be written, still has directories being
    // read ahead: those threads end here, not in whatever order the program's statics go.
    stop_reading_ahead();
    finish_report(run.report, run.part);
    put_part(run);
    flush_output(console);
    erase_progress(run);
    if (console.output_failed) {
        run.incomplete = true;
    }
    return run.incomplete ? incomplete_report_status : 0;
}
