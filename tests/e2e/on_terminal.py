#!/usr/bin/env python3
"""Runs a command with its standard input on a pseudo-terminal, and with --screen its standard
output too, and types answers there, each once the command's output ends with the text that
asks for it. Under Wine the terminal gives the program a console.

Usage: python3 on_terminal.py [--console] [--screen] OUTPUT_FILE [AWAITED KEYS]... -- COMMAND...
  --console    the command runs under Wine, whose console takes the terminal into raw mode to do
               its own line editing: keys are typed only once it has, since before that the
               terminal would turn the Enter key's carriage return into a line feed
  --screen     standard output goes to the terminal as well, and what the terminal shows is
               written to this script's standard output
  OUTPUT_FILE  the file this script's standard output goes to
  AWAITED      the text the output must end with before KEYS are typed (with --screen, what the
               terminal shows, its escape sequences left out)
  KEYS         what is typed, as bytes of UTF-8; a carriage return is the Enter key
Standard error stays as it is. Exits with the command's status, or 124 when an awaited text has
not come, or the command has not ended, within 30 seconds of the last answer.
"""
import os
import re
import select
import signal
import sys
import termios
import time

TIMEOUT_SECONDS = 30
ESCAPE_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def main():
    arguments = sys.argv[1:]
    options = set()
    while arguments[0] in ("--console", "--screen"):
        options.add(arguments.pop(0))
    console = "--console" in options
    screen_wanted = "--screen" in options
    output_path = arguments[0]
    split = arguments.index("--")
    pairs = arguments[1:split]
    command = arguments[split + 1:]
    answers = [(pairs[i].encode(), pairs[i + 1].encode()) for i in range(0, len(pairs), 2)]

    child, controller = os.forkpty()
    if child == 0:
        if not screen_wanted:
            os.dup2(3, 1)
        os.dup2(4, 2)
        os.closerange(3, 5)
        try:
            os.execvp(command[0], command)
        except OSError as error:
            os.write(2, f"cannot run {command[0]}: {error}\n".encode())
            os._exit(127)

    screen = bytearray()
    deadline = time.monotonic() + TIMEOUT_SECONDS
    status = None
    while status is None:
        # What the terminal shows is always read, so that writing to it never stalls.
        ready, _, _ = select.select([controller], [], [], 0.05)
        if ready:
            try:
                shown = os.read(controller, 65536)
            except OSError:
                # EIO: everything that had the terminal open has closed it.
                shown = b""
            if screen_wanted:
                screen += shown
                os.write(3, shown)
        if answers:
            if screen_wanted:
                written = ESCAPE_SEQUENCE.sub(b"", bytes(screen))
            else:
                with open(output_path, "rb") as output:
                    written = output.read()
            awaited, keys = answers[0]
            in_raw_mode = not termios.tcgetattr(controller)[3] & termios.ICANON
            if written.endswith(awaited) and (in_raw_mode or not console):
                os.write(controller, keys)
                answers.pop(0)
                deadline = time.monotonic() + TIMEOUT_SECONDS
        finished, wait_status = os.waitpid(child, os.WNOHANG)
        if finished:
            status = os.waitstatus_to_exitcode(wait_status)
        elif time.monotonic() > deadline:
            os.kill(child, signal.SIGKILL)
            os.waitpid(child, 0)
            sys.stderr.write(f"gave up waiting for {answers[0][0]!r}\n" if answers else
                             "gave up waiting for the command to end\n")
            status = 124
    if screen_wanted:
        # What the command wrote last may still wait to be read.
        while select.select([controller], [], [], 0.2)[0]:
            try:
                shown = os.read(controller, 65536)
            except OSError:
                break
            if not shown:
                break
            os.write(3, shown)
    sys.exit(status)


# The child gets this script's standard output and error back through descriptors 3 and 4.
os.dup2(1, 3)
os.dup2(2, 4)
main()
