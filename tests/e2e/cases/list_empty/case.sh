# An empty list names nothing: the heading alone, and nothing on standard error.
args=('//' '()' '@empty.txt')
setup() {
    : >empty.txt
}
