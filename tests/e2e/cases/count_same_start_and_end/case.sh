# '#' as both delimiters: '# a' opens a comment that the next line holding '#' closes; a '#'
# after code opens nothing.
args=('#' '#' 'setup.py')
setup() {
    printf '# a\nstill\nmore # end\nx = 1 # a\ny = 2\n' >setup.py
}
