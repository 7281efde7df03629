// The run's settings: the flags of the command line and the environment's QUESK_FORMAT,
// QUESK_THREADS and QUESK_COMMENTS, read once into one record before the run starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records.h"

struct ReportFormat;

// Threads a run may be given by its setting, and the most it takes by default.
inline constexpr unsigned most_threads = 256;
inline constexpr unsigned most_default_threads = 16;

struct Settings {
    // The text that a lone `--help` or `--version` asks for, printed instead of a run.
    std::optional<std::string_view> flag_text;
    // What is wrong with a setting in the environment, when one is: the run cannot start.
    std::string problem;
    const ReportFormat* format = nullptr;
    // The threads that count the files, one or more.
    unsigned threads = 1;
    // Whether a walk may keep directories open ahead of need, and how many it may read ahead at
    // once (see `allow_directories_ahead`): none with one thread, or unless descriptors are
    // plentiful.
    bool directories_ahead = false;
    unsigned directories_read_ahead = 0;
    // How many of the directories read ahead may stay open with their listings.
    unsigned listings_held_open = 0;
    // How long a reader of directories ahead waits awake for more before it sleeps.
    std::chrono::microseconds readers_wait_awake{0};
    // The pairs of delimiters that QUESK_COMMENTS adds, from pairs[1] on; pairs[0] is left for
    // run control to settle from the arguments or the answers.
    CommentSyntax comments;
};

// The settings of this run, from its arguments and its environment. The flags are looked at
// first: with one, the environment is not.
Settings read_settings(int argc, char** argv);

// The number of counting threads that a setting asks for: a whole number from 1 to
// `most_threads`, or 0 or empty for `default_threads()`. None for anything else.
std::optional<unsigned> threads_from_setting(std::string_view setting);

// Reads the pairs of delimiters that a QUESK_COMMENTS setting adds, from `syntax.pairs[1]` on, and
// sets `syntax.count`: the words between blanks (spaces or tabs) taken two by two as start and
// end, each cut to `max_delimiter_length` characters, "()" standing for an empty one. Gives what
// is wrong with the setting (one line, ended), or nothing; then `syntax.count` is 1.
std::string comment_pairs_from_setting(std::string_view setting, CommentSyntax& syntax);

// A delimiter as an argument or a word of QUESK_COMMENTS gives it: "()" for an empty one, others
// cut to `max_delimiter_length` characters.
std::string delimiter_from_word(std::string_view word);

// One for each processor this program may run on, up to `most_default_threads`.
unsigned default_threads();

// The threads a run takes when it may open `open_files_free` more files: each counting thread has
// one file open, and files counted in stretches stay open, at most one for each thread, while the
// search needs a few too. With few free, one thread: the run that opens one file at a time.
unsigned threads_within_open_files(unsigned threads, std::uint64_t open_files_free);

// Whether a run with `threads` threads may keep directories open ahead of need: when
// `open_files_free` leaves the threads their room and beside it one descriptor for each directory
// a walk may keep ahead (one a thread, and those read ahead at once); never with one thread.
bool directories_ahead_within_open_files(unsigned threads, std::uint64_t open_files_free);

// How many directories read ahead a run with `threads` threads may keep open with their listings
// when `open_files_free` more files may be opened: those descriptors beyond what keeping
// directories ahead needs (see `directories_ahead_within_open_files`), at most
// `most_listings_held_open`; none where no directories are kept ahead.
unsigned listings_held_open_within(unsigned threads, std::uint64_t open_files_free);

// How many directories a walk of a run with `threads` threads reads ahead at once, where it may
// keep directories ahead: up to `most_directories_read_at_once`, and none with fewer threads than
// `fewest_threads_to_read_ahead`, whose processors the readers would take from counting.
inline constexpr unsigned fewest_threads_to_read_ahead = 4;
unsigned directories_read_ahead(unsigned threads);

// How long a reader of directories ahead, in a run with `threads` threads on `processors`
// processors, waits awake for more to read before it sleeps: `readers_wait_awake_for` with
// `fewest_threads_for_readers_awake` or more of both, else not at all. Waking a sleeping reader
// costs the walk, which all the threads wait for, more than reading a directory in memory; with
// few of either, a reader awake takes a processor from counting.
inline constexpr unsigned fewest_threads_for_readers_awake = 8;
inline constexpr std::chrono::microseconds readers_wait_awake_for{300};
std::chrono::microseconds readers_wait_awake(unsigned threads, unsigned processors);
