# A sparse file of 5 GiB, nearly all NUL bytes, with a few lines at chosen places. A NUL ends the
# text of its piece, so every piece that begins with one is blank, and runs of NULs are cut into
# pieces of 318 bytes. Byte offsets:
#   0            "/* sparse\n"                       comment, opens a comment
#   10 .. 2^32-1 NUL bytes, then LF at 2^32          2^32-9 = 4294967287 bytes, 13506187 pieces
#                                                    (13506186 x 318 + 139), all blank
#   2^32+1       "end */ int x;\n"                   comment, closes it
#   2^32+15      "int y; /* note */\n"               code and commented
#   2^32+33 .. 5 GiB-4  NUL bytes, then LF at 5 GiB-3  1073741789 bytes, 3376547 pieces
#                                                    (3376546 x 318 + 161), all blank
#   5 GiB-2      "z;" with no line feed              code
# So code 2, comment 2, blank 16882734, commented 1, total 16882738. Offsets past 4 GiB must
# not wrap, and the file must read fast (holes read as zeros at the speed of memory).
platforms=posix
time_limit=120
args=('/*' '*/' 'big.c')
setup() {
    truncate -s 5G big.c
    printf '/* sparse\n' | dd of=big.c conv=notrunc status=none
    printf '\nend */ int x;\nint y; /* note */\n' |
        dd of=big.c bs=1 seek=$((1 << 32)) conv=notrunc status=none
    printf '\nz;' | dd of=big.c bs=1 seek=$((5 * (1 << 30) - 3)) conv=notrunc status=none
}
