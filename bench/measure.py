#!/usr/bin/env python3
"""Times QUESK and its reference commands on the corpus that bench/run.sh builds, and prints the
table of medians, ratios and bounds. bench/run.sh runs it; its options are described there.

Every command is an argument list. hyperfine takes a command as one string, which it splits into
words itself (-N: no shell); shlex.join quotes the words so that they come back unchanged.

To add a row: build its input in bench/run.sh with the rest of the corpus, then in main() time
its commands with measure.medians() and add it with table.add_timed(), giving its bound.
"""

import argparse
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

# Runs that hyperfine makes before it measures, so that every case is timed with the cache hot.
WARMUP_RUNS = 1

# What empties the page cache before each cold run (root only), so that every file and directory
# is read from the disk.
DROP_CACHES = "sync; echo 3 > /proc/sys/vm/drop_caches"

# The margin left for the environment when one command line holds every name.
ENVIRONMENT_ROOM = 4096

# The most a walk of the tree of copies may take, in KiB of peak resident set.
COPIES_PEAK_LIMIT_KIB = 16384

# Threads for the read floor's cold row beyond the cores: with the files on the disk, reads in
# flight count more than processors.
COLD_READ_THREADS = 64

# The thread counts timed: a number for QUESK_THREADS, or None for the program's own choice, one
# thread for each processor it may run on, up to DEFAULT_THREAD_LIMIT.
THREAD_COUNTS = (1, 2, 4, 8, None)
DEFAULT_THREAD_LIMIT = 16


def with_threads(threads, command):
    """The command run with QUESK_THREADS set to `threads`, or unset for None. Every command goes
    through env, the references too, so that each pays for the same one exec more."""
    setting = ["-u", "QUESK_THREADS"] if threads is None else [f"QUESK_THREADS={threads}"]
    return ["env", *setting, *command]


def threads_label(threads, default):
    if threads is None:
        return f"all {default} threads"
    return "1 thread" if threads == 1 else f"{threads} threads"


def fail(message):
    sys.exit(f"bench/measure.py: {message}")


def seconds(value):
    return f"{value:.3f} s"


def ratio(numerator, denominator):
    return "%.3g" % (numerator / denominator)


def mib(size):
    return "%.0f MiB" % (size / 1048576)


@dataclass
class Bound:
    text: str  # as the table shows it: "<= 3.0", "about 10"
    limit: float  # the largest value that is within


class Table:
    """The rows of the report, each five cells: case, QUESK, reference, ratio, bound."""

    def __init__(self, tiny):
        self.tiny = tiny
        self.rows = []

    def add(self, case, quesk, reference, ratio_cell, bound_cell):
        self.rows.append("| " + " | ".join((case, quesk, reference, ratio_cell, bound_cell)) + " |")

    def add_timed(self, case, quesk_seconds, reference, reference_seconds, bound=None):
        """A row of QUESK's time against the reference's; without a bound the row only informs."""
        quotient = ratio(quesk_seconds, reference_seconds)
        self.add(case, seconds(quesk_seconds), f"{reference} {seconds(reference_seconds)}",
                 quotient, self.judged(bound, float(quotient)) if bound else "-")

    def judged(self, bound, value):
        """The bound cell. The value is judged as the row shows it, so that the verdict agrees
        with the figure beside it."""
        if self.tiny:
            verdict = "(tiny corpus: no bound)"
        elif value <= bound.limit:
            verdict = "within"
        else:
            verdict = "OVER"
        return f"{bound.text}: {verdict}"


class Measure:
    """Runs commands, each in a directory given with it, and measures them."""

    def __init__(self, work, rounds, runs):
        self.work = work
        self.rounds = rounds
        self.runs = runs
        self.log = work / "hyperfine.log"
        self.log.write_text("")

    def run(self, directory, command, **redirections):
        done = subprocess.run(command, cwd=directory, stdout=subprocess.DEVNULL, **redirections)
        if done.returncode != 0:
            fail(f"failed in {directory} (status {done.returncode}): {shlex.join(command)}")

    def medians(self, directory, *commands, cold=False, output="null"):
        """Runs hyperfine `rounds` times over the commands and gives, for each command in order,
        the median in seconds of all its runs. Cold, the page cache is emptied before each run
        (see drop_caches_allowed), hot, warmed. The output goes to /dev/null, or with "pipe"
        through a pipe, for commands that do less when they write to /dev/null (ripgrep stops
        at the first match)."""
        round_json = self.work / "round.json"
        times = [[] for _ in commands]
        # hyperfine -N runs the preparation without a shell too.
        warming = (["--prepare", shlex.join(["sh", "-c", DROP_CACHES])] if cold
                   else ["-w", str(WARMUP_RUNS)])
        for _ in range(self.rounds):
            with self.log.open("a") as log:
                done = subprocess.run(
                    ["hyperfine", "-N", "--style", "basic", "--output", output, *warming,
                     "-r", str(self.runs), "--export-json", str(round_json),
                     *(shlex.join(command) for command in commands)],
                    cwd=directory, stdout=log, stderr=subprocess.STDOUT)
            if done.returncode != 0:
                sys.stderr.write(self.log.read_text())
                fail(f"hyperfine failed in {directory}")
            results = json.loads(round_json.read_text())["results"]
            if len(results) != len(commands):
                fail(f"no timings for: {[shlex.join(command) for command in commands]}")
            for command_times, result in zip(times, results):
                command_times.extend(result["times"])
        return [statistics.median(command_times) for command_times in times]

    @staticmethod
    def drop_caches_allowed():
        """Whether the page cache can be emptied here: as root, where the system lets it."""
        return subprocess.run(["sh", "-c", DROP_CACHES], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def gnu_time(self, report_format, directory, command, **redirections):
        """What GNU time reports for one run of the command, in its own format (%M, %e)."""
        report = self.work / "time.out"
        self.run(directory, ["/usr/bin/time", "-f", report_format, "-o", str(report), *command],
                 **redirections)
        return report.read_text().splitlines()[-1]

    def peak_kib(self, directory, command):
        """The largest resident set in KiB over three runs of the command."""
        return max(int(self.gnu_time("%M", directory, command)) for _ in range(3))

    def valgrind(self, quesk):
        """The words that run QUESK under valgrind, for allocations()."""
        return ["valgrind", f"--log-file={self.work / 'valgrind.log'}", quesk]

    def allocations(self, directory, command):
        """Heap allocations that the command, which runs QUESK with valgrind(), makes."""
        self.run(directory, command)
        found = re.search(r"total heap usage: ([\d,]+) allocs",
                          (self.work / "valgrind.log").read_text())
        if not found:
            fail(f"valgrind gave no heap usage for: {shlex.join(command)}")
        return int(found.group(1).replace(",", ""))


def argument_room():
    """How long one command line may be, by xargs: the system's limit less a margin, or 128 KiB
    when xargs does not say."""
    limits = subprocess.run(["xargs", "--show-limits"], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True)
    found = re.search(r"Maximum length of command we could actually use: *(\d+)",
                      limits.stdout + limits.stderr)
    room = int(found.group(1)) if found else 131072
    return room - ENVIRONMENT_ROOM


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quesk", required=True, help="the QUESK program, an absolute path")
    parser.add_argument("--corpus", required=True, type=Path, help="the corpus bench/run.sh built")
    parser.add_argument("--work", required=True, type=Path, help="where the logs go")
    parser.add_argument("--rounds", required=True, type=int)
    parser.add_argument("--runs", required=True, type=int)
    parser.add_argument("--few-files", required=True, type=int)
    parser.add_argument("--many-files", required=True, type=int)
    parser.add_argument("--pattern-files", required=True, type=int)
    parser.add_argument("--tree", required=True, type=Path,
                        help="the tree to count by '**/*.h'; its headers are in tree.list0")
    parser.add_argument("--copies", required=True, type=Path,
                        help="the tree of copies to count by '**/*.h'; its headers, relative to"
                        " it, are in copies.list0")
    parser.add_argument("--copies-of", required=True, help="what the tree of copies copies")
    parser.add_argument("--read-floor", required=True, help="the read floor program, an absolute"
                        " path")
    parser.add_argument("--baseline", help="another QUESK program, an absolute path, that one"
                        " thread is timed against")
    parser.add_argument("--tiny", action="store_true", help="judge no bound")
    return parser.parse_args()


def time_copies(settings, measure, table, default_threads, cold):
    """The rows of the tree of copies, counted by '**/*.h' from within it, against its anchors:
    the read floor on the same files from a ready list, ripgrep where it is installed, and
    `wc -l` by name; hot, on two cores, and cold when `cold` (the page cache can be emptied).
    Every output goes through a pipe, QUESK's too, so that ripgrep does all its work and each
    pays the same for its output."""
    copies = settings.copies
    copies_list = settings.corpus / "copies.list0"
    header_count = copies_list.read_bytes().count(b"\0")
    copies_made = sum(1 for _ in copies.iterdir())
    case = f"{copies_made} copies of {settings.copies_of} by '**/*.h', {header_count} headers"
    quesk_walk = [settings.quesk, "//", "()", "**/*.h"]

    def read_floor(threads):
        return ["env", settings.read_floor, str(copies_list), str(threads)]

    ripgrep = None
    if shutil.which("rg"):
        # The path given, so that ripgrep never searches its standard input instead.
        ripgrep = ["env", "rg", "-c", "--no-ignore", "-g", "*.h", "", "."]
    else:
        print("ripgrep (rg) is not installed: the rows against it are skipped"
              " (Debian: apt-get install ripgrep)")
    # As many runs of wc as the command line needs.
    wc_by_name = ["env", "xargs", "-0", "-a", str(copies_list), "wc", "-l"]
    all_threads = f"all {default_threads} threads"

    print(f"Timing the tree of copies, {case} ...")
    commands = {
        "walk": with_threads(None, quesk_walk),
        "walk, 1 thread": with_threads(1, quesk_walk),
        "floor": read_floor(default_threads),
        "floor, 1 thread": read_floor(1),
        "wc": wc_by_name,
    }
    if ripgrep:
        commands["ripgrep"] = ripgrep
    if settings.baseline:
        baseline_walk = [settings.baseline, *quesk_walk[1:]]
        commands["baseline"] = with_threads(None, baseline_walk)
        commands["baseline, 1 thread"] = with_threads(1, baseline_walk)
    hot = dict(zip(commands, measure.medians(copies, *commands.values(), output="pipe")))
    table.add_timed(f"{case}, {all_threads}", hot["walk"], f"read floor, {default_threads} threads",
                    hot["floor"], Bound("<= 1.05", 1.05))
    if ripgrep:
        table.add_timed(f"{case}, {all_threads}", hot["walk"], "ripgrep", hot["ripgrep"],
                        Bound("<= 0.35", 0.35))
    table.add_timed(f"{case}, {all_threads}", hot["walk"], "wc -l by name", hot["wc"])
    table.add_timed(f"{case}, 1 thread", hot["walk, 1 thread"], "read floor, 1 thread",
                    hot["floor, 1 thread"])
    if settings.baseline:
        table.add_timed(f"{case}, 1 thread", hot["walk, 1 thread"], "baseline",
                        hot["baseline, 1 thread"], Bound("about 1 (<= 1.05)", 1.05))
        table.add_timed(f"{case}, {all_threads}", hot["walk"], "baseline", hot["baseline"])

    cores = sorted(os.sched_getaffinity(0))
    if len(cores) >= 2 and shutil.which("taskset"):
        two_cores = ["taskset", "-c", f"{cores[0]},{cores[1]}"]
        print(f"Timing the tree of copies on two cores ({' '.join(two_cores)}) ...")
        commands = [[*two_cores, *with_threads(None, quesk_walk)], [*two_cores, *read_floor(2)]]
        if ripgrep:
            commands.append([*two_cores, *ripgrep])
        walk_time, floor_time, *ripgrep_time = measure.medians(copies, *commands, output="pipe")
        table.add_timed(f"2 cores: {case}, all 2 threads", walk_time, "read floor, 2 threads",
                        floor_time, Bound("<= 1.2", 1.2))
        if ripgrep:
            table.add_timed(f"2 cores: {case}, all 2 threads", walk_time, "ripgrep",
                            ripgrep_time[0])
    else:
        print("fewer than two cores, or no taskset: no rows for the tree of copies on two cores")

    if cold:
        print(f"Timing the tree of copies cold, {case} ...")
        commands = {
            "walk": with_threads(None, quesk_walk),
            "walk, 1 thread": with_threads(1, quesk_walk),
            "floor": read_floor(default_threads),
            "floor, more threads": read_floor(COLD_READ_THREADS),
        }
        if ripgrep:
            commands["ripgrep"] = ripgrep
        cold_times = dict(zip(commands, measure.medians(copies, *commands.values(), cold=True,
                                                         output="pipe")))
        if ripgrep:
            table.add_timed(f"cold: {case}, {all_threads}", cold_times["walk"], "ripgrep",
                            cold_times["ripgrep"], Bound("<= 0.75", 0.75))
        for floor, threads in (("floor", default_threads),
                               ("floor, more threads", COLD_READ_THREADS)):
            table.add_timed(f"cold: {case}, {all_threads}", cold_times["walk"],
                            f"read floor, {threads} threads", cold_times[floor])
        table.add_timed(f"cold: {case}, {all_threads} against 1", cold_times["walk"], "1 thread:",
                        cold_times["walk, 1 thread"])
    else:
        print("The page cache cannot be emptied here (root only): the cold rows of the tree of"
              " copies are skipped")

    print("Measuring the peak memory of the tree of copies ...")
    all_peak = measure.peak_kib(copies, with_threads(None, quesk_walk))
    one_peak = measure.peak_kib(copies, with_threads(1, quesk_walk))
    table.add(f"peak memory: {case}, {all_threads} / 1 thread", f"{all_peak} / {one_peak} KiB",
              "", "", table.judged(Bound(f"<= {COPIES_PEAK_LIMIT_KIB} KiB", COPIES_PEAK_LIMIT_KIB),
                                   max(all_peak, one_peak)))


def main():
    settings = parse_arguments()
    sys.stdout.reconfigure(line_buffering=True)
    # The rows that name no thread count time the program's own choice; the pairs are one unless a
    # row sets more.
    os.environ.pop("QUESK_THREADS", None)
    os.environ.pop("QUESK_COMMENTS", None)
    measure = Measure(settings.work, settings.rounds, settings.runs)
    table = Table(settings.tiny)
    quesk = settings.quesk
    corpus = settings.corpus
    few, many = corpus / "few", corpus / "many"
    few_files, many_files = settings.few_files, settings.many_files
    headers_list = corpus / "headers.list0"
    header_names = headers_list.read_bytes().split(b"\0")[:-1]
    header_count = len(header_names)
    big = corpus / "big.h"
    big_size = mib(big.stat().st_size)
    comments = ["/*", "*/"]

    # One command line holds every name: xargs -x fails rather than split the list.
    all_names = ["xargs", "-0", "-x", "-s", str(argument_room()), "-a"]

    big_crlf = corpus / "big_crlf.h"
    many_names_list = corpus / "many.list0"
    cores = sorted(os.sched_getaffinity(0))
    default_threads = min(len(cores), DEFAULT_THREAD_LIMIT)

    def by_threads(case, directory, quesk_command, reference, reference_command, bound):
        """Times QUESK at every thread count and the reference, all in the same rounds; the bound
        is the one for the program's own choice of threads. Gives QUESK's times by thread
        count."""
        commands = [with_threads(threads, quesk_command) for threads in THREAD_COUNTS]
        *quesk_times, reference_time = measure.medians(
            directory, *commands, ["env", *reference_command])
        for threads, quesk_time in zip(THREAD_COUNTS, quesk_times):
            table.add_timed(f"{case}, {threads_label(threads, default_threads)}", quesk_time,
                            reference, reference_time, bound if threads is None else None)
        return dict(zip(THREAD_COUNTS, quesk_times))

    print(f"Timing the large file ({big_size}) at every thread count ...")
    by_threads(f"{big_size} file, '/*' '*/'", corpus, [quesk, *comments, str(big)], "wc -l",
               ["wc", "-l", str(big)], Bound("<= 0.35", 0.35))
    for start, end in (("//", "()"), ("()", "()")):
        quesk_time, wc_time = measure.medians(
            corpus, with_threads(None, [quesk, start, end, str(big)]),
            ["env", "wc", "-l", str(big)])
        table.add_timed(f"{big_size} file, '{start}' '{end}', all {default_threads} threads",
                        quesk_time, "wc -l", wc_time, Bound("<= 0.35", 0.35))

    print("Timing the large file with CR LF line ends ...")
    for threads in (1, None):
        crlf_time, lf_time = measure.medians(
            corpus, with_threads(threads, [quesk, *comments, str(big_crlf)]),
            with_threads(threads, [quesk, *comments, str(big)]))
        table.add_timed(f"{mib(big_crlf.stat().st_size)} file with CR LF, '/*' '*/',"
                        f" {threads_label(threads, default_threads)}", crlf_time,
                        "the same with LF", lf_time, Bound("<= 1.15", 1.15))

    print(f"Timing the {header_count} headers as arguments at every thread count ...")
    header_times = by_threads(f"{header_count} headers as arguments, '/*' '*/'", corpus,
                              [*all_names, str(headers_list), quesk, *comments], "wc -l",
                              [*all_names, str(headers_list), "wc", "-l"], Bound("<= 0.25", 0.25))

    print("Timing two pairs, '//' '()' with QUESK_COMMENTS='/* */', against '/*' '*/' alone ...")
    # Both through one more env, so that each pays for the same execs.
    two_pairs = ["env", "QUESK_COMMENTS=/* */", quesk, "//", "()"]
    one_pair = ["env", "QUESK_COMMENTS=", quesk, *comments]
    for case, names, files in ((f"{big_size} file", [], [str(big)]),
                               (f"{header_count} headers as arguments",
                                [*all_names, str(headers_list)], [])):
        for threads in (1, None):
            two_time, one_time = measure.medians(
                corpus, with_threads(threads, [*names, *two_pairs, *files]),
                with_threads(threads, [*names, *one_pair, *files]))
            table.add_timed(f"{case}, '//' '()' and '/* */', {threads_label(threads, default_threads)}",
                            two_time, "'/*' '*/' alone", one_time, Bound("<= 1.3", 1.3))

    print("Timing one thread against wc -l on the large file, each pair and two pairs ...")
    one_core_cases = [
        ("'/*' '*/'", [quesk, *comments, str(big)], Bound("<= 1.5", 1.5)),
        ("'//' '()'", [quesk, "//", "()", str(big)], Bound("<= 1.3", 1.3)),
        ("'()' '()'", [quesk, "()", "()", str(big)], Bound("<= 1.3", 1.3)),
        ("'//' '()' and '/* */'", [*two_pairs, str(big)], Bound("<= 1.7", 1.7)),
    ]
    for pairs, quesk_command, bound in one_core_cases:
        quesk_time, wc_time = measure.medians(corpus, with_threads(1, quesk_command),
                                              ["env", "wc", "-l", str(big)])
        table.add_timed(f"one core: {big_size} file, {pairs}, 1 thread", quesk_time, "wc -l",
                        wc_time, bound)

    print(f"Timing the {many_files} small files by '*.c' at every thread count ...")
    by_threads(f"{many_files} files by '*.c'", many, [quesk, *comments, "*.c"], "wc -l by name",
               [*all_names, str(many_names_list), "wc", "-l"], Bound("<= 0.15", 0.15))

    if len(cores) >= 2 and shutil.which("taskset"):
        two = cores[:2]
        two_cores = ["taskset", "-c", f"{two[0]},{two[1]}"]
        print(f"Timing on two cores ({' '.join(two_cores)} before every command) ...")
        two_core_cases = [
            (f"{big_size} file, '/*' '*/'", corpus, [quesk, *comments, str(big)],
             ["wc", "-l", str(big)], "wc -l", Bound("<= 0.85", 0.85)),
            (f"{big_size} file, '//' '()'", corpus, [quesk, "//", "()", str(big)],
             ["wc", "-l", str(big)], "wc -l", Bound("<= 0.85", 0.85)),
            (f"{big_size} file, '()' '()'", corpus, [quesk, "()", "()", str(big)],
             ["wc", "-l", str(big)], "wc -l", Bound("<= 0.85", 0.85)),
            (f"{big_size} file, '//' '()' and '/* */'", corpus, [*two_pairs, str(big)],
             ["wc", "-l", str(big)], "wc -l", Bound("<= 0.85", 0.85)),
            (f"{header_count} headers as arguments", corpus,
             [*all_names, str(headers_list), quesk, *comments],
             [*all_names, str(headers_list), "wc", "-l"], "wc -l", Bound("<= 0.6", 0.6)),
            (f"{many_files} files by '*.c'", many, [quesk, *comments, "*.c"],
             [*all_names, str(many_names_list), "wc", "-l"], "wc -l by name",
             Bound("<= 0.35", 0.35)),
        ]
        for case, directory, quesk_command, reference_command, reference, bound in two_core_cases:
            both, one, reference_time = measure.medians(
                directory, [*two_cores, *with_threads(None, quesk_command)],
                [*two_cores, *with_threads(1, quesk_command)],
                [*two_cores, "env", *reference_command])
            table.add_timed(f"2 cores: {case}, all 2 threads", both, reference, reference_time,
                            bound)
            table.add_timed(f"2 cores: {case}, all 2 threads", both, "1 thread", one,
                            Bound("<= 1.0", 1.0))
    else:
        print("fewer than two cores, or no taskset: no rows for two cores")

    if settings.baseline:
        print(f"Timing one thread against {settings.baseline} ...")
        # Each case as a function of the program to run.
        baseline_cases = [
            (f"{big_size} file, '/*' '*/'", corpus,
             lambda program: [program, *comments, str(big)]),
            (f"{big_size} file, '//' '()'", corpus,
             lambda program: [program, "//", "()", str(big)]),
            (f"{header_count} headers as arguments", corpus,
             lambda program: [*all_names, str(headers_list), program, *comments]),
            (f"{many_files} files by '*.c'", many, lambda program: [program, *comments, "*.c"]),
        ]
        for case, directory, command in baseline_cases:
            one, baseline_time = measure.medians(
                directory, with_threads(1, command(quesk)),
                with_threads(1, command(settings.baseline)))
            table.add_timed(f"{case}, 1 thread", one, "baseline", baseline_time,
                            Bound("about 1 (<= 1.05)", 1.05))

    print(f"Timing {few_files} and {many_files} small files ...")
    few_names, few_pattern = measure.medians(
        few, [*all_names, str(corpus / "few.list0"), quesk, *comments], [quesk, *comments, "*.c"])
    many_names, many_pattern = measure.medians(
        many, [*all_names, str(corpus / "many.list0"), quesk, *comments],
        [quesk, *comments, "*.c"])
    table.add_timed(f"{many_files} vs {few_files} files, exact names", many_names,
                    f"{few_files}:", few_names, Bound("about 10", 11))
    table.add_timed(f"{many_files} vs {few_files} files, one pattern '*.c'", many_pattern,
                    f"{few_files}:", few_pattern, Bound("about 10", 11))

    tree = settings.tree
    tree_pattern = f"{tree}/**/*.h"
    tree_list = corpus / "tree.list0"
    tree_count = tree_list.read_bytes().count(b"\0")
    print(f"Timing the tree {tree_pattern} ({tree_count} headers) ...")
    # As counted by a tree of other tools: find hands the names to wc -l in as many runs as the
    # command line needs.
    find_wc = ["sh", "-c", 'find "$0" -name "*.h" -print0 | xargs -0 wc -l', str(tree)]
    walk_time, by_name_time, find_wc_time = measure.medians(
        corpus, [quesk, *comments, tree_pattern],
        [*all_names, str(tree_list), quesk, *comments], find_wc)
    table.add_timed(f"tree '{tree_pattern}', {tree_count} headers", walk_time,
                    "the same by name", by_name_time, Bound("<= 1.0", 1.0))
    table.add_timed(f"tree '{tree_pattern}', against find and xargs", walk_time,
                    "find, xargs wc -l", find_wc_time)
    # Cold: each directory and file read from the disk, as in a tree not read lately.
    cold = measure.drop_caches_allowed()
    if cold:
        print(f"Timing the tree {tree_pattern} cold ...")
        one_walk = with_threads(1, [quesk, *comments, tree_pattern])
        cold_walk, cold_one, cold_find_wc = measure.medians(
            corpus, [quesk, *comments, tree_pattern], one_walk, find_wc, cold=True)
        table.add_timed(f"tree '{tree_pattern}' cold, against find and xargs", cold_walk,
                        "find, xargs wc -l", cold_find_wc)
        table.add_timed(f"tree '{tree_pattern}' cold, all threads against 1", cold_walk,
                        "1 thread:", cold_one)
    else:
        print("The page cache cannot be emptied here (root only): the cold tree rows are skipped")

    time_copies(settings, measure, table, default_threads, cold)

    print("Measuring peak memory ...")
    one_thread = with_threads(1, [quesk, *comments])
    peaks = [measure.peak_kib(corpus, [*one_thread, "two.c"]),
             measure.peak_kib(corpus, [*one_thread, "big.h"]),
             measure.peak_kib(many, [*one_thread, "a*.c"]),
             measure.peak_kib(corpus, [*one_thread, tree_pattern])]
    spread = max(peaks) - min(peaks)
    table.add(f"peak memory, 1 thread: 2-line file / {big_size} file / {settings.pattern_files}"
              f" files by 'a*.c' / {tree_count} by '{tree_pattern}'",
              " / ".join(map(str, peaks)) + " KiB", "", f"spread {spread} KiB",
              table.judged(Bound("<= 2048 KiB", 2048), spread))
    all_threads = with_threads(None, [quesk, *comments])
    for case, directory, name, one_peak in ((f"{big_size} file", corpus, "big.h", peaks[1]),
                                            (f"{many_files} files by '*.c'", many, "*.c", None)):
        if one_peak is None:
            one_peak = measure.peak_kib(directory, [*one_thread, name])
        all_peak = measure.peak_kib(directory, [*all_threads, name])
        table.add(f"peak memory, all {default_threads} threads against 1: {case}",
                  f"{all_peak} / {one_peak} KiB", "", f"{all_peak - one_peak} KiB more",
                  table.judged(Bound("<= 8192 KiB more", 8192), all_peak - one_peak))

    if shutil.which("valgrind"):
        print("Counting heap allocations ...")
        tenth = header_count // 10
        tenth_list = settings.work / "tenth.list0"
        tenth_list.write_bytes(b"".join(name + b"\0" for name in header_names[:tenth]))
        under_valgrind = [*measure.valgrind(quesk), *comments]
        tenth_allocations = measure.allocations(corpus,
                                                [*all_names, str(tenth_list), *under_valgrind])
        all_allocations = measure.allocations(corpus,
                                              [*all_names, str(headers_list), *under_valgrind])
        few_allocations = measure.allocations(few, [*under_valgrind, "*.c"])
        many_allocations = measure.allocations(many, [*under_valgrind, "*.c"])
        table.add(f"heap allocations: {tenth} vs {header_count} header names",
                  f"{tenth_allocations} / {all_allocations}", "", "", "none per file")
        table.add(f"heap allocations: {few_files} vs {many_files} files by '*.c'",
                  f"{few_allocations} / {many_allocations}", "", "", "none per file")
        # The C library's opendir allocates its buffer, and a walk opens each directory once, for
        # its files and its subdirectories together.
        tree_allocations = measure.allocations(corpus, [*under_valgrind, tree_pattern])
        directories = sum(1 for _ in os.walk(tree))
        table.add(f"heap allocations: {tree_count} headers by '{tree_pattern}',"
                  f" {directories} directories", str(tree_allocations), "", "",
                  "none per file, one per directory")
    else:
        print("valgrind is not installed: heap allocations not counted")

    if shutil.which("cloc"):
        print("Timing cloc (one run each) ...")
        once = corpus / "once.h"
        (once_quesk,) = measure.medians(corpus, [quesk, *comments, str(once)])
        # cloc takes seconds where QUESK takes milliseconds: one run each is enough.
        cloc_once = float(measure.gnu_time("%e", corpus, ["cloc", "once.h"],
                                           stderr=subprocess.DEVNULL))
        cloc_list = float(measure.gnu_time("%e", corpus, ["cloc", "--list-file=headers.list"],
                                           stderr=subprocess.DEVNULL))
        table.add_timed(f"reference: headers once ({mib(once.stat().st_size)}), '/*' '*/'",
                        once_quesk, "cloc", cloc_once)
        table.add_timed(f"reference: {header_count} headers as arguments", header_times[None], "cloc",
                        cloc_list)
    else:
        print("cloc is not installed: no reference timings")

    print()
    print(f"QUESK benchmark, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())},"
          f" {len(os.sched_getaffinity(0))} cores, {os.uname().machine}, hot cache,"
          f" medians of {settings.rounds} round(s) x {settings.runs} run(s)")
    print(f"QUESK: {quesk}")
    print()
    print("| case | QUESK | reference | ratio | bound |")
    print("|---|---|---|---|---|")
    for row in table.rows:
        print(row)


if __name__ == "__main__":
    main()
