# Hidden and system directories are not entered by a wildcard or '**'; named exactly, they are
# followed. The attributes are set with Wine's attrib.
platforms=windows
args=('/*' '*/' '*/*.c' 'hid/*.c' '**/*.c')
setup() {
    mkdir hid sys vis
    printf 'x;\n' >hid/f.c
    printf 'x;\n' >sys/f.c
    printf '/* v */\n' >vis/f.c
    set_attribute +h hid H &&
        set_attribute +s sys S
}
# Sets one attribute and checks that it holds: Wine keeps them in extended attributes, which not
# every file system has.
set_attribute() {
    local change=$1 file=$2 letter=$3 shown
    wine attrib "$change" "$file" >/dev/null 2>&1
    shown=$(wine attrib "$file" 2>/dev/null)
    if [[ ${shown:0:12} != *"$letter"* ]]; then
        echo "    could not set $change on $file (got: $shown)"
        return 1
    fi
}
