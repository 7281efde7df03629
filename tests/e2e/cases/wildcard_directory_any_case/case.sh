# The whole name matches without regard to case, the directory too, and a name without
# wildcards as well. The label is the directory as typed, in capitals, and the name the system
# found. A directory inside never matches.
platforms=windows
args=('/*' '*/' 'SUB\*.C' 'Sub\One.C' 'sub\ONE.c')
setup() {
    mkdir sub
    printf 'x;\n\n' >sub/one.c
    printf 'x;\n' >sub/two.h
    mkdir sub/three.c
}
