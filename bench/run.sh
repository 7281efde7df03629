#!/usr/bin/env bash
# How fast QUESK counts, next to `wc -l` on the same input, and how its memory and time grow with
# the number of files. The corpus is built from the C headers under /usr/include, which every
# Debian machine has; cloc on the same headers is timed as a reference point.
#
# Usage: bash bench/run.sh [--tiny] [--work DIR] [--quesk PATH] [--rounds N] [--runs N]
#   --tiny      a corpus of a few megabytes and a few hundred files, one round of two runs:
#               checks that the benchmark works, its figures mean nothing (CI uses it)
#   --work DIR  where the corpus and the build go (default: $TMPDIR/quesk-bench, or
#               /tmp/quesk-bench); it must lie outside the repository, and is kept for the next
#               run, which rebuilds the corpus only when the header list has changed
#   --quesk P   the QUESK program to time (default: a Release build of this checkout, made in
#               the work directory)
#   --rounds N  how many times hyperfine is run over each case (default 3)
#   --runs N    runs of each command per round (default 5)
#
# Every case is timed hot: hyperfine warms the cache before it measures. Within a round hyperfine
# runs QUESK's runs and then the reference command's; the rounds alternate the two, so that a
# change in the machine's load falls on both. The median is taken over all runs of all rounds.
# Each bound is marked "within" or "OVER"; the exit status says only whether the benchmark ran.
#
# Needs: hyperfine, GNU time (/usr/bin/time), cmake and a C++ compiler (unless --quesk is given).
# Uses when installed: cloc (reference timings), valgrind (heap allocation counts).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${TMPDIR:-/tmp}/quesk-bench
tiny=no
quesk=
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

for tool in hyperfine /usr/bin/time xargs find sort awk split; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is needed (Debian: apt-get install hyperfine time)"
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
else
    header_limit=
    copies=10
    few_files=5000
    many_files=50000
    pattern_files=20000
    corpus=$work/full
fi
warmup=1

if [[ -z $quesk ]]; then
    echo "Building QUESK (Release) in $work/build ..."
    cmake -S "$repo" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DQUESK_TESTS=OFF >/dev/null
    cmake --build "$work/build" -j"$(nproc)" >/dev/null
    quesk=$work/build/quesk
fi
[[ -x $quesk ]] || fail "no QUESK program at $quesk"
quesk=$(cd "$(dirname "$quesk")" && pwd)/$(basename "$quesk")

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

header_count=$(tr -cd '\0' <"$headers_list" | wc -c)
big_bytes=$(wc -c <"$corpus/big.h")
once_bytes=$(wc -c <"$corpus/once.h")

# One command line holds every name (xargs -x fails rather than split the list); the limit is the
# system's, less a margin for the environment.
argument_room=$(xargs --show-limits </dev/null 2>&1 |
    awk -F: '/Maximum length of command we could actually use/ { print $2 + 0 }')
[[ -n $argument_room ]] || argument_room=131072
argument_room=$((argument_room - 4096))
all_names="xargs -0 -x -s $argument_room -a"
all_names_words=(xargs -0 -x -s "$argument_room" -a)

# ---- Timing ----

log=$work/hyperfine.log
: >"$log"

# Runs hyperfine `rounds` times over the commands (in directory $1) and puts into the array
# `medians`, for each command in order, the median in seconds of all its runs.
median_times() {
    medians=()
    median_times_of "$@" >"$work/medians" || exit 1
    mapfile -t medians <"$work/medians"
    ((${#medians[@]} == $# - 1)) || fail "no timings for: ${*:2}"
}

median_times_of() {
    local directory=$1
    shift
    local times=$work/times
    : >"$times"
    local round
    for ((round = 0; round < rounds; round++)); do
        if ! (cd "$directory" &&
            hyperfine -N --style basic -w "$warmup" -r "$runs" --export-json "$work/round.json" \
                "$@" >>"$log" 2>&1); then
            cat "$log" >&2
            fail "hyperfine failed in $directory"
        fi
        # hyperfine writes each command's times one to a line inside "times": [ ... ].
        awk '/"command":/ { command++ }
             /"times": \[/ { inside = 1; next }
             inside && /\]/ { inside = 0 }
             inside { gsub(/[ ,]/, ""); print command, $0 }' "$work/round.json" >>"$times"
    done
    local command
    for ((command = 1; command <= $#; command++)); do
        awk -v command="$command" '$1 == command { print $2 }' "$times" | sort -g |
            awk '{ value[NR] = $1 }
                 END { if (NR % 2) print value[(NR + 1) / 2];
                       else printf "%.6f\n", (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
    done
}

# Largest resident set in KiB over three runs of the command (in directory $1).
peak_kib() {
    local directory=$1
    shift
    local peak=0 run kib
    for run in 1 2 3; do
        (cd "$directory" && /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null)
        kib=$(tail -n 1 "$work/peak")
        ((kib > peak)) && peak=$kib
    done
    echo "$peak"
}

# Heap allocations that the command (in directory $1) makes, by valgrind's count.
allocations() {
    local directory=$1
    shift
    (cd "$directory" && "$@" >/dev/null)
    awk '/total heap usage/ { gsub(/,/, "", $5); print $5 }' "$work/valgrind.log"
}

seconds() { awk -v s="$1" 'BEGIN { printf "%.3f s", s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3g", a / b }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%.0f MiB", b / 1048576 }'; }
verdict() { # value bound
    if [[ $tiny == yes ]]; then
        echo "(tiny corpus: no bound)"
    elif awk -v v="$1" -v b="$2" 'BEGIN { exit !(v <= b) }'; then
        echo "within"
    else
        echo "OVER"
    fi
}

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 |"); }

q="'$quesk'"
big="'$corpus/big.h'"
echo "Timing the large file ($(mib "$big_bytes")) ..."
for delimiters in "/* */" "// ()" "() ()"; do
    read -r -a pair <<<"$delimiters"
    median_times "$corpus" "$q ${pair[0]} ${pair[1]} $big" "wc -l $big"
    r=$(ratio "${medians[0]}" "${medians[1]}")
    row "$(mib "$big_bytes") file, '${pair[0]}' '${pair[1]}'" "$(seconds "${medians[0]}")" \
        "wc -l $(seconds "${medians[1]}")" "$r" "<= 3.0: $(verdict "$r" 3.0)"
done

echo "Timing the $header_count headers as arguments ..."
list="'$headers_list'"
median_times "$corpus" "$all_names $list $q /* */" "$all_names $list wc -l"
list_quesk=${medians[0]}
r=$(ratio "${medians[0]}" "${medians[1]}")
row "$header_count headers as arguments, '/*' '*/'" "$(seconds "${medians[0]}")" \
    "wc -l $(seconds "${medians[1]}")" "$r" "<= 1.0: $(verdict "$r" 1.0)"

echo "Timing $few_files and $many_files small files ..."
median_times "$corpus/few" "$all_names '$corpus/few.list0' $q /* */" "$q /* */ *.c"
few=("${medians[@]}")
median_times "$corpus/many" "$all_names '$corpus/many.list0' $q /* */" "$q /* */ *.c"
many=("${medians[@]}")
r=$(ratio "${many[0]}" "${few[0]}")
row "$many_files vs $few_files files, exact names" "$(seconds "${many[0]}")" \
    "$few_files: $(seconds "${few[0]}")" "$r" "about 10: $(verdict "$r" 11)"
r=$(ratio "${many[1]}" "${few[1]}")
row "$many_files vs $few_files files, one pattern '*.c'" "$(seconds "${many[1]}")" \
    "$few_files: $(seconds "${few[1]}")" "$r" "about 10: $(verdict "$r" 11)"

echo "Measuring peak memory ..."
two_kib=$(peak_kib "$corpus" "$quesk" '/*' '*/' two.c)
big_kib=$(peak_kib "$corpus" "$quesk" '/*' '*/' big.h)
pattern_kib=$(peak_kib "$corpus/many" "$quesk" '/*' '*/' 'a*.c')
lowest=$(printf '%s\n' "$two_kib" "$big_kib" "$pattern_kib" | sort -n | head -n 1)
highest=$(printf '%s\n' "$two_kib" "$big_kib" "$pattern_kib" | sort -n | tail -n 1)
spread=$((highest - lowest))
row "peak memory: 2-line file / $(mib "$big_bytes") file / $pattern_files files by 'a*.c'" \
    "$two_kib / $big_kib / $pattern_kib KiB" "" "spread $spread KiB" \
    "<= 2048 KiB: $(verdict "$spread" 2048)"

if command -v valgrind >/dev/null 2>&1; then
    echo "Counting heap allocations ..."
    tenth=$((header_count / 10))
    head -z -n "$tenth" "$headers_list" >"$work/tenth.list0"
    vg=(valgrind "--log-file=$work/valgrind.log" "$quesk" '/*' '*/')
    tenth_allocations=$(allocations "$corpus" "${all_names_words[@]}" "$work/tenth.list0" "${vg[@]}")
    all_allocations=$(allocations "$corpus" "${all_names_words[@]}" "$headers_list" "${vg[@]}")
    few_allocations=$(allocations "$corpus/few" "${vg[@]}" '*.c')
    many_allocations=$(allocations "$corpus/many" "${vg[@]}" '*.c')
    row "heap allocations: $tenth vs $header_count header names" \
        "$tenth_allocations / $all_allocations" "" "" "none per file"
    row "heap allocations: $few_files vs $many_files files by '*.c'" \
        "$few_allocations / $many_allocations" "" "" "none per file"
else
    echo "valgrind is not installed: heap allocations not counted"
fi

if command -v cloc >/dev/null 2>&1; then
    echo "Timing cloc (one run each) ..."
    once="'$corpus/once.h'"
    median_times "$corpus" "$q /* */ $once"
    cloc_once=$( (cd "$corpus" && /usr/bin/time -f %e cloc once.h 2>&1 >/dev/null) | tail -n 1)
    cloc_list=$( (cd "$corpus" && /usr/bin/time -f %e cloc --list-file=headers.list 2>&1 >/dev/null) |
        tail -n 1)
    row "reference: headers once ($(mib "$once_bytes")), '/*' '*/'" "$(seconds "${medians[0]}")" \
        "cloc $(seconds "$cloc_once")" "$(ratio "${medians[0]}" "$cloc_once")" "-"
    row "reference: $header_count headers as arguments" "$(seconds "$list_quesk")" \
        "cloc $(seconds "$cloc_list")" "$(ratio "$list_quesk" "$cloc_list")" "-"
else
    echo "cloc is not installed: no reference timings"
fi

echo
echo "QUESK benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)," \
    "hot cache, medians of $rounds round(s) x $runs run(s)"
echo "QUESK: $quesk"
echo
echo "| case | QUESK | reference | ratio | bound |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
