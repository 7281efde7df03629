# Paths longer than 260 characters: a file three directories of 100 characters each down is
# found by a pattern and by its name, relative with either separator, absolute with the drive
# (Z: is the root of the Unix file system under Wine), and absolute after \\?\. The label is the
# last 26 characters of the name as typed.
platforms=windows
level=$(printf '%.0s0123456789' {1..10})
deep="a$level/b$level/c$level"
deep_backslashed=${deep//\//\\}
absolute=${scratch//\//\\}\\$deep_backslashed
args=('/*' '*/' "$deep/*.c" "$deep_backslashed\\long.c" "Z:$absolute\\long.c"
    "\\\\?\\Z:$absolute\\*.c")
setup() {
    mkdir -p "$deep"
    printf 'x;\n/* c */\n' >"$deep/long.c"
    printf 'x;\n' >"$deep/other.h"
}
