# With standard error on a terminal and the report going to a file, a run that takes more than a
# second shows the files and lines counted so far on one line of standard error, written over
# with a carriage return and erased at the end. Here the list of names comes from a pipe whose
# writer waits before the last name. The report itself is the same as ever.
platforms=posix
stderr=terminal
args=('//' '()' '@names.fifo')
setup() {
    printf 'x;\n// c\n' >a.c
    printf 'y;\n' >b.c
    mkfifo names.fifo
    # Gives up after a while if the program never opens the pipe.
    timeout 20 bash -c "exec >names.fifo; printf 'a.c\n'; sleep 1.5; printf 'b.c\n'" \
        </dev/null >/dev/null 2>&1 &
}
check_errors() {
    # One or two updates (the second may come within a tenth of a second of the first), then
    # blanks over the longest.
    local shown
    shown=$(cat -v "$1")
    [[ $shown =~ ^(\^M1\ file,\ 2\ lines\ counted)?(\^M2\ files,\ 3\ lines\ counted)?\^M\ +\^M$ ]] &&
        [[ $shown == *counted* ]] && [[ $shown =~ \^M(\ {23}|\ {24})\^M$ ]]
}
