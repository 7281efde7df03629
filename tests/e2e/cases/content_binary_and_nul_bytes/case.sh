# Binary contents. binary.bin is four runs of every byte value from 0x00 to 0xFF except Ctrl-Z,
# then a Ctrl-Z, then one more run that is never read. With the CR dropped, each run is 254
# bytes: 0x00-0x09, LF, then 0x0B 0x0C 0x0E-0x19 0x1B-0xFF. The pieces:
#   0x00 ... LF                          begins with NUL: blank
#   tail of run 1, head of run 2 up to its LF (254 bytes; the text is the 243 bytes before the
#   NUL): first significant '!'; the end '*+' stands before the start '-.', so this is code and
#   commented and opens a comment
#   the same piece from runs 2 and 3     in the comment, end found: comment, closes it
#   the same piece from runs 3 and 4     code and commented, opens a comment
#   tail of run 4, ended by the Ctrl-Z   comment, closes it
# zeros.bin is 1000 NUL bytes: pieces of 318, 318, 318 and 46 bytes, all blank. (Not nul.bin:
# on Windows NUL is a device, whatever the extension.)
args=('-.' '*+' 'binary.bin' 'zeros.bin')
setup() {
    local run='' value
    for ((value = 0; value < 256; value++)); do
        ((value == 0x1A)) && continue
        run+=$(printf '\\x%02x' "$value")
    done
    { for value in 1 2 3 4; do printf "$run"; done; printf '\x1a'; printf "$run"; } >binary.bin
    head -c 1000 /dev/zero >zeros.bin
}
