# --help as the only argument prints the usage, in CR LF like every line of the table, and
# nothing is asked or counted. On Windows the usage has examples of its own.
platforms=posix
args=(--help)
stdin=$'/*\n*/\n*.c\n'
