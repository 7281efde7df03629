# Comments in C with '/*' and '*/'; files/comments.c notes beside each line how it counts.
args=('/*' '*/' 'comments.c')
# How each line of files/comments.c counts (code, comment, blank; "commented" is code with a comment):
#  1 /* heading                   comment, opens a comment
#  2    more text                 comment
#  3 */                           comment, closes it
#  4 int x; /* note */            code and commented, opens nothing
#  5 int y; /* note               code and commented, opens a comment
#  6 still note                   comment
#  7 end */ int z; /* w           comment, closes it; the code and the '/*' after '*/' do not count
#  8 int q;                       code
#  9 /* one-line comment */       comment, opens nothing
# 10 /* a                         comment, opens a comment
# 11 (empty)                      blank, the comment stays open
# 12   2024                       blank (digits and blanks only), the comment stays open
# 13 b */                         comment, closes it
# 14 x = a */ b /* c              code and commented, opens a comment: its '*/' stands before its '/*'
# 15 inside                       comment
# 16 */                           comment, closes it
# 17 /* a */ x--;                 comment only
# 18 x = 2; /* b */ x = 3; /* c   code and commented, opens nothing: only the first '/*' and '*/' count
# 19 char *s = "/*";              code and commented, opens a comment (quotes mean nothing)
# 20 y = 1;                       comment
# 21 */                           comment, closes it
# 22 return 0;                    code
# code 7 (lines 4 5 8 14 18 19 22), comment 13, blank 2, commented 5 (lines 4 5 14 18 19), total 22
