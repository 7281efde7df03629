# C++ with both its comment syntaxes: '//' '()' as the arguments and QUESK_COMMENTS='/* */'.
# How each line of a.cpp counts:
#  1 // heading                 comment
#  2 #include <x>               code
#  3 int a; // note             code and commented
#  4 /* block                   comment, opens a '/*' comment
#  5    // inside the block     comment: inside '/* */' the '//' is text
#  6 */                         comment, closes it
#  7 x = 1; /* b */ // c        code and commented, opens nothing: '/*' comes first and closes
#  8 /* a // b */ y;            comment: the '//' does not end the block
#  9 z /* open // x             code and commented, opens a '/*' comment
# 10 still */ w;                comment, closes it
# 11 (empty)                    blank
# code 4, comment 6, blank 1, commented 3, total 11
export QUESK_COMMENTS='/* */'
args=('//' '()' 'a.cpp')
setup() {
    printf '%s\n' '// heading' '#include <x>' 'int a; // note' '/* block' \
        '   // inside the block' '*/' 'x = 1; /* b */ // c' '/* a // b */ y;' 'z /* open // x' \
        'still */ w;' '' >a.cpp
}
