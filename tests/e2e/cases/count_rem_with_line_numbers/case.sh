# BASIC with 'REM': leading line numbers are passed over, matching distinguishes case, and the
# delimiter may be the start of a longer word.
args=('REM' '()' 'prog.bas')
setup() {
    printf '10 REM hello\n20 PRINT X\n30\n40 rem hello\n50 REMARK = 5\n60 GOTO 10 REM x\n' >prog.bas
}
