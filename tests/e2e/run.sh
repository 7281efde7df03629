#!/usr/bin/env bash
# End-to-end tests: runs QUESK on every case under cases/ and compares its whole standard output,
# byte for byte, with the case's expected output.
#
# Usage: bash tests/e2e/run.sh COMMAND [ARG...]
#   e.g. bash tests/e2e/run.sh build/quesk
#        bash tests/e2e/run.sh wine /path/to/quesk.exe
#
# Environment:
#   QUESK_E2E_ONLY      run only the cases whose name matches one of these blank-separated globs
#   QUESK_E2E_PLATFORM  posix (default) or windows; cases marked for another platform are skipped
#   QUESK_E2E_TIMEOUT   seconds one run of the program may take (default 10)
#
# A case is a directory under cases/ holding:
#   case.sh    sourced in a subshell; defines
#                args=(...)        the program's arguments
#                setup()           optional: builds fixture files in the scratch directory
#                stdin=...         optional: the exact bytes given on standard input
#                status=N          optional: the expected exit status (default 0)
#                platforms="..."   optional: the platforms the case runs on (default all)
#                stdout=...        optional: /dev/full or closed; the output is then not compared;
#                                  or terminal: standard output is a pseudo-terminal (under Wine,
#                                  a console) and check_output is given what it showed
#                needs_unreadable=1  optional: the case needs a file that the program cannot open
#                typed=(AWAITED KEYS ...)  optional: standard input is a pseudo-terminal (under
#                                  Wine, a console) on which each KEYS is typed once standard
#                                  output ends with the AWAITED before it; '\r' is the Enter key
#                stdout_pipe=...   optional: a shell command that standard output is piped into;
#                                  what it prints is compared, the status is the program's own
#                time_limit=N      optional: seconds this case's run may take, when that is more
#                                  than QUESK_E2E_TIMEOUT
#                expected_output() optional: prints the expected output (LF line ends) when the
#                                  case has no expected file, for outputs too long to keep
#                check_output()    optional: given the file holding the actual output (CR LF as
#                                  written), succeeds when it is right; used instead of expected
#                                  where the exact output cannot be known beforehand
#   stdin      optional: a file given on standard input when case.sh sets no stdin
#   files/     optional: copied into the scratch directory before setup runs; case.sh may use
#              $scratch, the directory the program runs in
#   expected   the expected standard output, written with LF line ends; every LF stands for the
#              CR LF that the program writes
# Without stdin the program reads /dev/null. Standard error must stay empty.

set -u

if (($# == 0)); then
    echo "usage: bash $0 COMMAND [ARG...]" >&2
    exit 2
fi

cases_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/cases
on_terminal_helper=$(dirname "$cases_dir")/on_terminal.py
platform=${QUESK_E2E_PLATFORM:-posix}
only=${QUESK_E2E_ONLY:-}
time_limit=${QUESK_E2E_TIMEOUT:-10}

# Each case runs in a directory of its own, so paths in the command are made absolute.
command_words=()
for word in "$@"; do
    if [[ $word == */* && -e $word && $word != /* ]]; then
        word=$(cd "$(dirname "$word")" && pwd)/$(basename "$word")
    fi
    command_words+=("$word")
done

time_limiter=()
if command -v timeout >/dev/null 2>&1; then
    time_limiter=(timeout "$time_limit")
fi

# How a file is made unopenable: as root the permission bits do not stop reading, so the program
# then runs as an unprivileged user.
unprivileged=()
unreadable_support=yes
if [[ $(id -u 2>/dev/null) == 0 ]]; then
    if command -v setpriv >/dev/null 2>&1 &&
        setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
        unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    else
        unreadable_support=no
    fi
fi

runner_dir=$(mktemp -d)
scratch=
cleanup() {
    if [[ -n $scratch && -d $scratch ]]; then
        chmod -R u+rwX "$scratch" 2>/dev/null
        rm -rf "$scratch"
    fi
    rm -rf "$runner_dir"
}
trap cleanup EXIT

# Copies standard input to standard output with every LF written as CR LF.
to_crlf() {
    local line
    while IFS= read -r line; do
        printf '%s\r\n' "$line"
    done
    if [[ -n $line ]]; then
        printf '%s' "$line"
    fi
}

selected() {
    local name=$1 pattern
    [[ -z $only ]] && return 0
    for pattern in $only; do
        # shellcheck disable=SC2053
        [[ $name == $pattern ]] && return 0
    done
    return 1
}

show_file() {
    local title=$1 file=$2
    echo "    $title:"
    cat -vet "$file" | sed 's/^/      /'
}

# Runs one case. Prints the case's details on failure; the last line of output is the verdict:
# "ok", "FAIL" or "skip REASON".
run_case() {
    local case_dir=$1
    (
        args=()
        status=0
        platforms=
        stdout=
        needs_unreadable=0
        typed=()
        stdout_pipe=
        default_time_limit=$time_limit
        unset stdin
        # shellcheck source=/dev/null
        source "$case_dir/case.sh" || {
            echo "    case.sh failed"
            echo FAIL
            exit
        }

        if [[ -n $platforms && " $platforms " != *" $platform "* ]]; then
            echo "skip (only on: $platforms)"
            exit
        fi
        if ((needs_unreadable)) && [[ $unreadable_support == no ]]; then
            echo "skip (running as root without setpriv: no file can be made unopenable)"
            exit
        fi

        input=/dev/null
        if [[ -v stdin ]]; then
            input=$runner_dir/stdin
            printf '%s' "$stdin" >"$input"
        elif [[ -f $case_dir/stdin ]]; then
            input=$case_dir/stdin
        fi

        if [[ -d $case_dir/files ]]; then
            cp -R "$case_dir/files/." "$scratch/" || {
                echo "    copying files/ failed"
                echo FAIL
                exit
            }
        fi
        if declare -F setup >/dev/null; then
            (cd "$scratch" && setup) || {
                echo "    setup failed"
                echo FAIL
                exit
            }
        fi

        # A case may ask for more time than the default, never for less.
        if ((time_limit < default_time_limit)); then
            time_limit=$default_time_limit
        fi
        if ((${#time_limiter[@]})); then
            time_limiter=(timeout "$time_limit")
        fi
        prefix=("${time_limiter[@]}")
        if ((needs_unreadable)) && ((${#unprivileged[@]})); then
            chmod 755 "$scratch"
            prefix+=("${unprivileged[@]}")
        fi

        actual=$runner_dir/stdout
        errors=$runner_dir/stderr
        : >"$actual"
        if ((${#typed[@]})) || [[ $stdout == terminal ]]; then
            on_terminal=(python3 "$on_terminal_helper")
            [[ $platform == windows ]] && on_terminal+=(--console)
            [[ $stdout == terminal ]] && on_terminal+=(--screen)
            prefix+=("${on_terminal[@]}" "$actual" "${typed[@]}" --)
        fi
        cd "$scratch" || exit
        if [[ -n $stdout_pipe ]]; then
            "${prefix[@]}" "${command_words[@]}" "${args[@]}" <"$input" 2>"$errors" |
                bash -c "$stdout_pipe" >"$actual"
            actual_status=${PIPESTATUS[0]}
        else
            case $stdout in
            "" | terminal) "${prefix[@]}" "${command_words[@]}" "${args[@]}" <"$input" >"$actual" 2>"$errors" ;;
            closed) "${prefix[@]}" "${command_words[@]}" "${args[@]}" <"$input" >&- 2>"$errors" ;;
            *) "${prefix[@]}" "${command_words[@]}" "${args[@]}" <"$input" >"$stdout" 2>"$errors" ;;
            esac
            actual_status=$?
        fi
        cd / || exit

        failed=0
        if ((${#time_limiter[@]})) && ((actual_status == 124)); then
            echo "    timed out after $time_limit s"
            failed=1
        elif ((actual_status != status)); then
            echo "    exit status $actual_status, expected $status"
            failed=1
        fi
        if [[ -s $errors ]]; then
            show_file "standard error (expected empty)" "$errors"
            failed=1
        fi
        if [[ -z $stdout || $stdout == terminal ]] && declare -F check_output >/dev/null; then
            check_output "$actual" | sed 's/^/    /'
            if ((PIPESTATUS[0] != 0)); then
                echo "    the output fails the case's check:"
                show_file "standard output" "$actual" | head -n 40
                failed=1
            fi
        elif [[ $stdout == terminal ]]; then
            echo "    a case with stdout=terminal needs check_output"
            failed=1
        elif [[ -z $stdout ]]; then
            wanted=$runner_dir/expected
            have_expected=1
            if [[ -f $case_dir/expected ]]; then
                to_crlf <"$case_dir/expected" >"$wanted"
            elif declare -F expected_output >/dev/null; then
                expected_output | to_crlf >"$wanted"
            else
                echo "    the case has no expected output"
                have_expected=0
                failed=1
            fi
            if ((have_expected)); then
                if ! cmp -s "$wanted" "$actual"; then
                    echo "    standard output differs: $(cmp "$wanted" "$actual" 2>&1)"
                    echo "    diff of cat -vet views (- expected, + actual):"
                    diff -u <(cat -vet "$wanted") <(cat -vet "$actual") |
                        tail -n +3 | head -n 200 | sed 's/^/      /'
                    failed=1
                fi
            fi
        fi
        if ((failed)); then echo FAIL; else echo ok; fi
    )
}

passed=0
failed=0
skipped=0
ran_any=0
for case_dir in "$cases_dir"/*/; do
    case_dir=${case_dir%/}
    name=${case_dir##*/}
    selected "$name" || continue
    ran_any=1
    scratch=$(mktemp -d)
    report=$(run_case "$case_dir")
    chmod -R u+rwX "$scratch" 2>/dev/null
    rm -rf "$scratch"
    scratch=
    verdict=${report##*$'\n'}
    details=
    [[ $report == *$'\n'* ]] && details=${report%$'\n'*}
    case $verdict in
    ok)
        echo "ok   $name"
        passed=$((passed + 1))
        ;;
    skip*)
        echo "skip $name ${verdict#skip }"
        skipped=$((skipped + 1))
        ;;
    *)
        echo "FAIL $name"
        [[ -n $details ]] && echo "$details"
        failed=$((failed + 1))
        ;;
    esac
done

if ((!ran_any)); then
    echo "no case matches QUESK_E2E_ONLY='$only'" >&2
    exit 2
fi

summary="$passed passed, $failed failed"
((skipped)) && summary+=", $skipped skipped"
echo "$summary"
((failed == 0))
