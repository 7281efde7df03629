# On Windows --help gives the examples with cmd.exe's quoting, says how to view a redirected
# report, and points to no manual page.
platforms=windows
args=(--help)
stdin=$'/*\n*/\n*.c\n'
