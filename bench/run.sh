#!/usr/bin/env bash
# How fast QUESK counts, next to `wc -l` on the same input, and how its memory and time grow with
# the number of files. The corpus is built from the C headers under /usr/include, which every
# Debian machine has; cloc on the same headers is timed as a reference point. The tree of
# /usr/include itself is counted by one pattern, '**/*.h', against the same files by name, and a
# tree of ten copies of /usr/include, hot and cold, against ripgrep and the read floor (a small
# program of the bench, bench/read_floor.cpp, that reads the same files from a ready list on N
# threads and counts their line feeds). The large file, the header list and 50,000 small files
# are timed at 1, 2, 4 and 8 threads and at QUESK's own choice (QUESK_THREADS unset), and again on
# two cores (taskset), and the large file with CR LF line ends against the same with LF. The large
# file and the header list are timed with two pairs of delimiters, '//' '()' and
# QUESK_COMMENTS='/* */', against '/*' '*/' alone, on one thread and on all; on one thread, each
# pair and the two pairs take the large file against `wc -l`.
#
# Usage: bash bench/run.sh [--tiny] [--work DIR] [--quesk PATH] [--baseline PATH] [--rounds N]
#                          [--runs N]
#   --tiny      a corpus of a few megabytes and a few hundred files (the tree of copies: three
#               of /usr/include/linux), one round of two runs: checks that the benchmark works,
#               its figures mean nothing (CI uses it)
#   --work DIR  where the corpus and the build go (default: $TMPDIR/quesk-bench, or
#               /tmp/quesk-bench); it must lie outside the repository, and is kept for the next
#               run, which rebuilds the corpus only when the header list has changed
#   --quesk P   the QUESK program to time (default: a Release build of this checkout, made in
#               the work directory)
#   --baseline P  another QUESK program (say, a build of an earlier commit) that QUESK with one
#               thread is timed against on the large file, the header list and the small files
#   --rounds N  how many times hyperfine is run over each case (default 3)
#   --runs N    runs of each command per round (default 5)
#
# Every case is timed hot: hyperfine warms the cache before it measures. The trees are also timed
# cold, the page cache emptied before each run, where that is allowed (root); elsewhere the bench
# says so and skips those rows. Within a round hyperfine runs QUESK's runs and then the reference
# command's; the rounds alternate the two, so that a change in the machine's load falls on both.
# The median is taken over all runs of all rounds. Each bound is marked "within" or "OVER"; the
# exit status says only whether the benchmark ran.
# This script builds the corpus; bench/measure.py times the cases and prints the table.
#
# Needs: hyperfine, GNU time (/usr/bin/time), python3, a C++20 compiler ($CXX, or c++) for the read
# floor, and cmake (unless --quesk is given). Uses when installed: cloc (reference timings),
# valgrind (heap allocation counts), taskset (the rows for two cores), ripgrep (rg, the rows
# against it).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${TMPDIR:-/tmp}/quesk-bench
tiny=no
quesk=
baseline=
rounds=3
runs=5
rounds_given=no
runs_given=no

usage() {
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'
}

while (($#)); do
    case $1 in
        --tiny) tiny=yes ;;
        --work) work=${2:?--work needs a directory}; shift ;;
        --quesk) quesk=${2:?--quesk needs a program}; shift ;;
        --baseline) baseline=${2:?--baseline needs a program}; shift ;;
        --rounds) rounds=${2:?--rounds needs a number}; rounds_given=yes; shift ;;
        --runs) runs=${2:?--runs needs a number}; runs_given=yes; shift ;;
        -h | --help) usage; exit 0 ;;
        *) echo "bench/run.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
    esac
    shift
done

fail() {
    echo "bench/run.sh: $*" >&2
    exit 1
}

compiler=${CXX:-c++}
for tool in hyperfine /usr/bin/time python3 xargs find sort awk split cp "$compiler"; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "$tool is needed (Debian: apt-get install hyperfine time python3 g++)"
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
case $work/ in
    "$repo"/*) fail "the work directory $work lies inside the repository; give --work elsewhere" ;;
esac

if [[ $tiny == yes ]]; then
    header_limit=100
    copies=2
    few_files=50
    many_files=500
    pattern_files=200
    [[ $rounds_given == yes ]] || rounds=1
    [[ $runs_given == yes ]] || runs=2
    corpus=$work/tiny
    tiny_flag=(--tiny)
    # A tree of a few hundred headers, where there is one.
    tree=/usr/include/linux
    [[ -d $tree ]] || tree=/usr/include
    copies_of=$tree
    tree_copies=3
else
    header_limit=
    copies=10
    few_files=5000
    many_files=50000
    pattern_files=20000
    corpus=$work/full
    tiny_flag=()
    tree=/usr/include
    copies_of=/usr/include
    tree_copies=10
fi

if [[ -z $quesk ]]; then
    echo "Building QUESK (Release) in $work/build ..."
    cmake -S "$repo" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DQUESK_TESTS=OFF >/dev/null
    cmake --build "$work/build" -j"$(nproc)" >/dev/null
    quesk=$work/build/quesk
fi
[[ -x $quesk ]] || fail "no QUESK program at $quesk"
quesk=$(cd "$(dirname "$quesk")" && pwd)/$(basename "$quesk")
baseline_flag=()
if [[ -n $baseline ]]; then
    [[ -x $baseline ]] || fail "no QUESK program at $baseline"
    baseline_flag=(--baseline "$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")")
fi

# The read floor, built again whenever its source has changed.
read_floor=$work/read_floor
if [[ ! -x $read_floor ]] || ! cmp -s "$repo/bench/read_floor.cpp" "$work/read_floor.cpp"; then
    echo "Building the read floor in $read_floor ..."
    "$compiler" -std=c++20 -O2 -pthread -o "$read_floor" "$repo/bench/read_floor.cpp"
    cp "$repo/bench/read_floor.cpp" "$work/read_floor.cpp"
fi

# ---- The corpus ----

headers_list=$corpus/headers.list0
mkdir -p "$corpus"
new_list=$corpus/headers.list0.new
find /usr/include -type f -name '*.h' -print0 | LC_ALL=C sort -z >"$new_list"
if [[ -n $header_limit ]]; then
    head -z -n "$header_limit" "$new_list" >"$new_list.part"
    mv "$new_list.part" "$new_list"
fi
if [[ -f $corpus/done ]] && cmp -s "$new_list" "$headers_list"; then
    rm "$new_list"
else
    echo "Building the corpus in $corpus ..."
    rm -f "$corpus/done"
    mv "$new_list" "$headers_list"
    tr '\0' '\n' <"$headers_list" >"$corpus/headers.list"
    xargs -0 cat <"$headers_list" >"$corpus/once.h"
    for ((copy = 0; copy < copies; copy++)); do cat "$corpus/once.h"; done >"$corpus/big.h"
    printf 'int x;\n/* y */\n' >"$corpus/two.c"

    # Small files of four lines: `few` in one directory, `many` in another, where the first
    # `pattern_files` names begin with 'a' and the rest with 'b'.
    rm -rf "$corpus/few" "$corpus/many"
    mkdir "$corpus/few" "$corpus/many"
    make_files() { # directory prefix first count
        awk -v count="$4" 'BEGIN {
            for (i = 0; i < count; i++)
                printf "/* a small file */\n#include <stdio.h>\n\nint main(void) { return 0; } // end\n"
        }' | (cd "$1" && split -l 4 -a 5 --numeric-suffixes="$3" --additional-suffix=.c - "$2")
    }
    make_files "$corpus/few" a 0 "$few_files"
    make_files "$corpus/many" a 0 "$pattern_files"
    make_files "$corpus/many" b "$pattern_files" "$((many_files - pattern_files))"
    (cd "$corpus/few" && find . -name '*.c' -printf '%f\0' | LC_ALL=C sort -z) >"$corpus/few.list0"
    (cd "$corpus/many" && find . -name '*.c' -printf '%f\0' | LC_ALL=C sort -z) >"$corpus/many.list0"
    touch "$corpus/done"
fi

# The large file with CR LF line ends: a carriage return before every line feed.
if [[ ! -f $corpus/big_crlf.h || $corpus/big_crlf.h -ot $corpus/big.h ]]; then
    echo "Building the large file with CR LF line ends ..."
    sed 's/$/\r/' "$corpus/once.h" >"$corpus/once_crlf.h"
    for ((copy = 0; copy < copies; copy++)); do cat "$corpus/once_crlf.h"; done >"$corpus/big_crlf.h"
    rm "$corpus/once_crlf.h"
fi

# The headers of the tree by name: the files that '**/*.h' finds too, since neither enters a
# symbolic link to a directory and both take a link to a file.
find "$tree" -name '*.h' -print0 | LC_ALL=C sort -z >"$corpus/tree.list0"

# The tree of copies: `tree_copies` copies of `copies_of`, side by side in one directory, made
# again when what is copied has changed. Its headers are listed as the walk names them, relative
# to that directory, for the read floor and `wc -l`.
copies=$corpus/copies
new_source=$corpus/copies.source.new
{
    echo "$tree_copies copies of $copies_of"
    find "$copies_of" -printf '%P %y %s %T@\n' | LC_ALL=C sort
} >"$new_source"
if [[ -f $corpus/copies.done ]] && cmp -s "$new_source" "$corpus/copies.source"; then
    rm "$new_source"
else
    echo "Building the tree of $tree_copies copies of $copies_of in $copies ..."
    rm -rf "$corpus/copies.done" "$copies"
    mkdir "$copies"
    for ((copy = 0; copy < tree_copies; copy++)); do cp -a "$copies_of" "$copies/copy$copy"; done
    mv "$new_source" "$corpus/copies.source"
    (cd "$copies" && find . -name '*.h' -printf '%P\0' | LC_ALL=C sort -z) >"$corpus/copies.list0"
    touch "$corpus/copies.done"
fi

exec python3 "$repo/bench/measure.py" --quesk "$quesk" --corpus "$corpus" --work "$work" \
    --rounds "$rounds" --runs "$runs" --few-files "$few_files" --many-files "$many_files" \
    --pattern-files "$pattern_files" --tree "$tree" --copies "$copies" --copies-of "$copies_of" \
    --read-floor "$read_floor" "${baseline_flag[@]}" "${tiny_flag[@]}"
