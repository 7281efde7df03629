#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time; fails when any of them finds a fault.
#
#     fuzz/run.sh [SECONDS [TARGET...]]
#
# SECONDS is the time each target runs (60 by default); the targets are line_counter,
# name_expansion, name_list, tree_walk, tree_walk_on_disk and wildcard (all by default). Inputs
# that found new paths are kept in build-fuzz/corpus/TARGET and used again by the next run; an
# input that made a target fail is written to build-fuzz/findings/TARGET/ and can be replayed with
# build-fuzz/fuzz/fuzz_TARGET FILE. tree_walk_on_disk starts from the inputs of tree_walk, whose
# walk it makes on a disk.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(line_counter name_expansion name_list tree_walk tree_walk_on_disk wildcard)
fi

# The longest input each target is given.
declare -A max_len=([line_counter]=4096 [name_expansion]=512 [name_list]=512 [tree_walk]=512
    [tree_walk_on_disk]=512 [wildcard]=402)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

failed=()
for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    findings=build-fuzz/findings/$target
    log=build-fuzz/fuzz-$target.log
    mkdir -p "$corpus" "$findings"
    echo "fuzz_$target: running for $seconds s"
    if build-fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "fuzz/corpus/${target%_on_disk}" >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/fuzz_$target: /" || true
    else
        echo "fuzz_$target: FAILED (log: $log, input kept in $findings/)"
        tail -n 40 "$log"
        failed+=("$target")
    fi
done

if ((${#failed[@]})); then
    echo "fuzzing found faults in: ${failed[*]}"
    exit 1
fi
echo "fuzzing: ${#targets[@]} targets ran ${seconds} s each, no finding"
