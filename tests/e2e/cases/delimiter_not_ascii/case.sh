# Delimiters beyond ASCII, given as arguments, are UTF-8 like the names, and so are found in a
# source file written in UTF-8, whatever the ANSI code page of Windows. Their first byte is no
# significant character, so they never begin a comment line; further on a line they make it
# commented code, and '→' without '←' after it opens a comment that the line holding '←' closes.
args=('→' '←' 'doc.txt')
setup() {
    printf 'x = 1; → note ←\ny → open\nstill\nend ←\nw;\n' >doc.txt
}
