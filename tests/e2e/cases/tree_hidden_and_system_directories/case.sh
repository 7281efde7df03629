# Hidden and system directories are not entered by a wildcard or '**'; named exactly, they are
# followed. The attributes are set with Wine's attrib.
platforms=windows
# shellcheck source=../../windows_attributes.sh
source "${BASH_SOURCE[0]%/*}/../../windows_attributes.sh"
args=('/*' '*/' '*/*.c' 'hid/*.c' '**/*.c')
setup() {
    mkdir hid sys vis
    printf 'x;\n' >hid/f.c
    printf 'x;\n' >sys/f.c
    printf '/* v */\n' >vis/f.c
    set_attribute +h hid H &&
        set_attribute +s sys S
}
