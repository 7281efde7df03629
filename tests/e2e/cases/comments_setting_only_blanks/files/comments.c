/* heading
   more text
*/
int x; /* note */
int y; /* note
still note
end */ int z; /* w
int q;
/* one-line comment */
/* a

  2024
b */
x = a */ b /* c
inside
*/
/* a */ x--;
x = 2; /* b */ x = 3; /* c
char *s = "/*";
y = 1;
*/
return 0;
