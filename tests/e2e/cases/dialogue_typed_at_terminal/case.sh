# Answers typed at a terminal (under Wine, at a console, whatever its code page) arrive as UTF-8:
# the typed start delimiter 'é' is found in a source file written in UTF-8, making its first
# line commented code, and the typed name 'café.c' finds its file. The typed keys are echoed on
# the terminal, not into the report. Wine's console may take ten seconds over the first key
# beyond ASCII, while it waits for its desktop process, hence the time limit.
args=()
time_limit=60
typed=($'[RETURN only to count all non-blank lines as program code.]\r\n' $'é\r'
    $'[RETURN only of comments terminate at end of line.]\r\n' $'\r'
    'QUESK ? ' $'café.c\r')
setup() {
    printf 'x; é note\n// y\n' >café.c
}
