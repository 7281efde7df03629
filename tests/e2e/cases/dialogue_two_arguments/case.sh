# Two arguments: no delimiter prompts; the name prompt comes after the heading.
args=('/*' '*/')
stdin=$'prog.c\n'
setup() {
    printf '/* a\nb */\nx;\n' >prog.c
}
