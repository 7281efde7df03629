# An answer is taken exactly as typed: the start delimiter is '#' followed by a blank.
args=()
stdin=$'# \n\nprog.py\n'
setup() {
    printf '# note\n#not\n' >prog.py
}
