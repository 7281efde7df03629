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
#   QUESK_E2E_SKIP      pass over the cases whose name matches one of these blank-separated globs
#   QUESK_E2E_PLATFORM  posix (default) or windows; cases marked for another platform are skipped
#   QUESK_E2E_TIMEOUT   seconds one run of the program may take (default 10)
#   QUESK_THREADS ...   the program's own variables pass through to it (QUESK_FORMAT and
#                       QUESK_COMMENTS excepted), unless a case exports its own:
#                       QUESK_THREADS=8 runs every case on eight threads
#
# A case is a directory under cases/ holding:
#   case.sh    read by bash in a shell of the case's own (below); defines
#                args=(...)        the program's arguments
#                setup()           optional: builds fixture files in the scratch directory
#                stdin=...         optional: the exact bytes given on standard input
#                stdin_path=...    optional: a file or device given on standard input instead
#                                  (/dev/zero: input that never ends)
#                status=N          optional: the expected exit status (default 0)
#                platforms="..."   optional: the platforms the case runs on (default all)
#                stdout=...        optional: /dev/full or closed; the output is then not compared;
#                                  or terminal: standard output is a pseudo-terminal (under Wine,
#                                  a console) and check_output is given what it showed; or
#                                  nonblocking (POSIX): a pipe set not to block, read slowly
#                stderr=terminal   optional: standard error is a pseudo-terminal (POSIX only);
#                                  what the program writes there is checked as standard error
#                needs_unreadable=1  optional: the case needs a file that the program cannot open
#                typed=(AWAITED KEYS ...)  optional: standard input is a pseudo-terminal (under
#                                  Wine, a console) on which each KEYS is typed once standard
#                                  output ends with the AWAITED before it; '\r' is the Enter key
#                stdout_pipe=...   optional: a shell command that standard output is piped into;
#                                  what it prints is compared, the status is the program's own
#                open_files=N      optional (POSIX): the program may have at most N files open at
#                                  once, standard streams included (prlimit --nofile)
#                inherited_files=N optional (POSIX): the program starts with N descriptors open
#                                  beyond the standard streams, 3 to N + 2, on /dev/null
#                limits=(...)      optional (POSIX): more limits the program runs under, as
#                                  prlimit options (--stack=65536, --fsize=1000, --as=...)
#                unsanitized_only=1  optional: skipped when a sanitizer's options are set (a limit
#                                  on memory that a sanitized build cannot start under)
#                time_limit=N      optional: seconds this case's run may take, when that is more
#                                  than QUESK_E2E_TIMEOUT
#                expected_output() optional: prints the expected output (LF line ends) when the
#                                  case has no expected file, for outputs too long to keep
#                check_output()    optional: given the file holding the actual output (CR LF as
#                                  written), succeeds when it is right; used instead of expected
#                                  where the exact output cannot be known beforehand
#                check_errors()    optional: given the file holding standard error, succeeds
#                                  when it is right; without it standard error must be empty
#                export QUESK_...=  optional: the program runs with these variables of the case
#   stdin      optional: a file given on standard input when case.sh sets no stdin
#   files/     optional: copied into the scratch directory before setup runs; case.sh may read
#              $scratch, that directory, for an absolute name
#   expected   the expected standard output, written with LF line ends; every LF stands for the
#              CR LF that the program writes
# case.sh may read $platform (posix or windows) and $error_line_end, the end of a line on standard
# error there: LF on POSIX, CR LF on Windows.
# Without stdin the program reads /dev/null. Standard error must stay empty unless the case
# checks it. QUESK_FORMAT and QUESK_COMMENTS are unset unless the case exports them.
#
# The case's own shell: case.sh is read in a subshell, which reports its settings back to the
# runner, and read again in a fresh subshell for each of setup, expected_output and check_output,
# which run there. So a case may use any names it likes (input, scratch ...) without changing the
# runner; and since it is read more than once, case.sh only defines: the work belongs in setup.

set -u

if (($# == 0)); then
    echo "usage: bash $0 COMMAND [ARG...]" >&2
    exit 2
fi

cases_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/cases
terminal_helper=$(dirname "$cases_dir")/stderr_on_terminal.py
input_terminal_helper=$(dirname "$cases_dir")/on_terminal.py
nonblocking_helper=$(dirname "$cases_dir")/nonblocking_stdout.py
unset QUESK_FORMAT QUESK_COMMENTS
platform=${QUESK_E2E_PLATFORM:-posix}
error_line_end=$'\n'
[[ $platform == windows ]] && error_line_end=$'\r\n'
only=${QUESK_E2E_ONLY:-}
skip=${QUESK_E2E_SKIP:-}
default_time_limit=${QUESK_E2E_TIMEOUT:-10}

# Each case runs in a directory of its own, so paths in the command are made absolute.
command_words=()
for word in "$@"; do
    if [[ $word == */* && -e $word && $word != /* ]]; then
        word=$(cd "$(dirname "$word")" && pwd)/$(basename "$word")
    fi
    command_words+=("$word")
done

have_timeout=no
if command -v timeout >/dev/null 2>&1; then
    have_timeout=yes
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

# True when `name` matches one of the blank-separated globs of `patterns`.
matches_any() {
    local name=$1 patterns=$2 pattern
    for pattern in $patterns; do
        # shellcheck disable=SC2053
        [[ $name == $pattern ]] && return 0
    done
    return 1
}

selected() {
    local name=$1
    if [[ -n $skip ]] && matches_any "$name" "$skip"; then
        return 1
    fi
    [[ -z $only ]] || matches_any "$name" "$only"
}

show_file() {
    local title=$1 file=$2
    echo "    $title:"
    cat -vet "$file" | sed 's/^/      /'
}

# Reads the case.sh of the case in directory $1 over the defaults of its settings, into the shell
# that calls it: only ever called in the case's own subshell.
read_case() {
    args=()
    status=0
    platforms=
    stdout=
    stderr=
    needs_unreadable=0
    typed=()
    stdout_pipe=
    open_files=
    inherited_files=
    limits=()
    unsanitized_only=0
    time_limit=$default_time_limit
    stdin_path=
    unset stdin
    # shellcheck source=/dev/null
    source "$1/case.sh"
}

# Prints the settings of the case in directory $1 as assignments to the runner's case_ variables,
# each value quoted by printf %q. What case.sh itself prints goes to standard error.
case_settings() {
    (
        read_case "$1" >&2 || exit 1
        printf 'case_status=%q case_platforms=%q case_stdout=%q case_needs_unreadable=%q\n' \
            "$status" "$platforms" "$stdout" "$needs_unreadable"
        printf 'case_stdout_pipe=%q case_time_limit=%q case_stderr=%q case_open_files=%q\n' \
            "$stdout_pipe" "$time_limit" "$stderr" "$open_files"
        printf 'case_inherited_files=%q case_unsanitized_only=%q\n' \
            "$inherited_files" "$unsanitized_only"
        printf 'case_limits=('
        ((${#limits[@]} == 0)) || printf ' %q' "${limits[@]}"
        printf ' )\n'
        printf 'case_stdin_path=%q\n' "$stdin_path"
        # The program's variables that the case exports, to be exported again for its run.
        printf 'case_environment=('
        for variable in $(compgen -e QUESK_); do
            [[ $variable == QUESK_E2E_* ]] || printf ' %q' "$variable=${!variable}"
        done
        printf ' )\n'
        printf 'case_args=('
        ((${#args[@]} == 0)) || printf ' %q' "${args[@]}"
        printf ' )\n'
        printf 'case_typed=('
        ((${#typed[@]} == 0)) || printf ' %q' "${typed[@]}"
        printf ' )\n'
        if [[ -v stdin ]]; then
            printf 'case_stdin=%q\n' "$stdin"
        fi
        for function_name in setup expected_output check_output check_errors; do
            defined=0
            declare -F "$function_name" >/dev/null && defined=1
            printf 'case_has_%s=%d\n' "$function_name" "$defined"
        done
    )
}

# Runs one of the functions that case.sh defines, with the arguments given after the case
# directory, in a subshell where case.sh has been read again: the function sees the case's own
# variables, and what it sets stays there.
run_in_case() {
    local case_dir=$1
    shift
    (
        read_case "$case_dir" >/dev/null || exit 1
        "$@"
    )
}

# Runs one case. Prints the case's details on failure; the last line of output is the verdict:
# "ok", "FAIL" or "skip REASON".
run_case() {
    local case_dir=$1
    (
        settings=$(case_settings "$case_dir") || {
            echo "    case.sh failed"
            echo FAIL
            exit
        }
        # The names that case_settings assigns; case_stdin only when the case gives stdin.
        declare case_args case_typed case_status case_platforms case_stdout case_needs_unreadable \
            case_stdout_pipe case_time_limit case_stderr case_open_files case_environment \
            case_inherited_files case_unsanitized_only case_limits case_stdin_path \
            case_has_setup \
            case_has_expected_output case_has_check_output case_has_check_errors
        unset case_stdin
        eval "$settings"

        if [[ -n $case_platforms && " $case_platforms " != *" $platform "* ]]; then
            echo "skip (only on: $case_platforms)"
            exit
        fi
        if ((case_unsanitized_only)) && [[ -n ${ASAN_OPTIONS:-}${TSAN_OPTIONS:-} ]]; then
            echo "skip (a sanitized build cannot run under its limits)"
            exit
        fi
        if ((case_needs_unreadable)) && [[ $unreadable_support == no ]]; then
            echo "skip (running as root without setpriv: no file can be made unopenable)"
            exit
        fi

        input=/dev/null
        if [[ -v case_stdin ]]; then
            input=$runner_dir/stdin
            printf '%s' "$case_stdin" >"$input"
        elif [[ -n $case_stdin_path ]]; then
            input=$case_stdin_path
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
        if ((case_has_setup)); then
            (cd "$scratch" && run_in_case "$case_dir" setup) || {
                echo "    setup failed"
                echo FAIL
                exit
            }
        fi

        # A case may ask for more time than the default, never for less.
        time_limit=$default_time_limit
        if ((case_time_limit > time_limit)); then
            time_limit=$case_time_limit
        fi
        prefix=()
        if [[ $have_timeout == yes ]]; then
            prefix=(timeout "$time_limit")
        fi
        if ((case_needs_unreadable)) && ((${#unprivileged[@]})); then
            chmod 755 "$scratch"
            prefix+=("${unprivileged[@]}")
        fi
        if [[ $case_stdout == nonblocking ]]; then
            prefix+=(python3 "$nonblocking_helper")
        fi
        if [[ -n $case_open_files ]]; then
            prefix+=(prlimit "--nofile=$case_open_files")
        fi
        if ((${#case_limits[@]})); then
            prefix+=(prlimit "${case_limits[@]}")
        fi
        if [[ -n $case_inherited_files ]]; then
            # shellcheck disable=SC2016
            prefix+=(bash -c 'for ((fd = 3; fd < 3 + $0; fd++)); do eval "exec $fd</dev/null"; done
                exec "$@"' "$case_inherited_files")
        fi
        if [[ $case_stderr == terminal ]]; then
            : >"$runner_dir/terminal"
            prefix+=(python3 "$terminal_helper" "$runner_dir/terminal")
        fi
        for assignment in "${case_environment[@]}"; do
            export "${assignment?}"
        done

        actual=$runner_dir/stdout
        errors=$runner_dir/stderr
        : >"$actual"
        if ((${#case_typed[@]})) || [[ $case_stdout == terminal ]]; then
            on_terminal=(python3 "$input_terminal_helper")
            [[ $platform == windows ]] && on_terminal+=(--console)
            [[ $case_stdout == terminal ]] && on_terminal+=(--screen)
            prefix+=("${on_terminal[@]}" "$actual" "${case_typed[@]}" --)
        fi
        cd "$scratch" || exit
        run=("${prefix[@]}" "${command_words[@]}" "${case_args[@]}")
        if [[ -n $case_stdout_pipe ]]; then
            "${run[@]}" <"$input" 2>"$errors" | bash -c "$case_stdout_pipe" >"$actual"
            actual_status=${PIPESTATUS[0]}
        else
            case $case_stdout in
            "" | terminal | nonblocking) "${run[@]}" <"$input" >"$actual" 2>"$errors" ;;
            closed) "${run[@]}" <"$input" >&- 2>"$errors" ;;
            *) "${run[@]}" <"$input" >"$case_stdout" 2>"$errors" ;;
            esac
            actual_status=$?
        fi
        cd / || exit

        failed=0
        if [[ $have_timeout == yes ]] && ((actual_status == 124)); then
            echo "    timed out after $time_limit s"
            failed=1
        elif ((actual_status != case_status)); then
            echo "    exit status $actual_status, expected $case_status"
            failed=1
        fi
        if [[ $case_stderr == terminal ]]; then
            if [[ -s $errors ]]; then
                show_file "standard error of the terminal helper" "$errors"
                failed=1
            fi
            errors=$runner_dir/terminal
        fi
        if ((case_has_check_errors)); then
            run_in_case "$case_dir" check_errors "$errors" | sed 's/^/    /'
            if ((PIPESTATUS[0] != 0)); then
                echo "    standard error fails the case's check:"
                show_file "standard error" "$errors" | head -n 40
                failed=1
            fi
        elif [[ -s $errors ]]; then
            show_file "standard error (expected empty)" "$errors"
            failed=1
        fi
        if [[ -z $case_stdout || $case_stdout == terminal || $case_stdout == nonblocking ]] &&
            ((case_has_check_output)); then
            run_in_case "$case_dir" check_output "$actual" | sed 's/^/    /'
            if ((PIPESTATUS[0] != 0)); then
                echo "    the output fails the case's check:"
                show_file "standard output" "$actual" | head -n 40
                failed=1
            fi
        elif [[ $case_stdout == terminal ]]; then
            echo "    a case with stdout=terminal needs check_output"
            failed=1
        elif [[ -z $case_stdout || $case_stdout == nonblocking ]]; then
            wanted=$runner_dir/expected
            have_expected=1
            if [[ -f $case_dir/expected ]]; then
                to_crlf <"$case_dir/expected" >"$wanted"
            elif ((case_has_expected_output)); then
                run_in_case "$case_dir" expected_output | to_crlf >"$wanted"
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
