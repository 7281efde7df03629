#!/usr/bin/env python3
"""Runs a command with its standard error on a pseudo-terminal and writes what the command wrote
there, byte for byte, to a file; standard input and output stay as they are.

Usage: python3 stderr_on_terminal.py OUTPUT_FILE COMMAND [ARG...]
Exits with the command's status.
"""
import os
import sys
import tty


def main():
    output_path, command = sys.argv[1], sys.argv[2:]
    controller, terminal = os.openpty()
    # Raw, so that the terminal hands on the bytes as written, without turning LF into CR LF.
    tty.setraw(terminal)
    child = os.fork()
    if child == 0:
        os.close(controller)
        os.dup2(terminal, 2)
        os.close(terminal)
        try:
            os.execvp(command[0], command)
        except OSError as error:
            os.write(1, f"cannot run {command[0]}: {error}\n".encode())
            os._exit(127)
    os.close(terminal)
    written = bytearray()
    while True:
        try:
            chunk = os.read(controller, 65536)
        except OSError:
            # EIO: the command and everything it started have closed the terminal.
            break
        if not chunk:
            break
        written += chunk
    _, status = os.waitpid(child, 0)
    with open(output_path, "wb") as output:
        output.write(written)
    sys.exit(os.waitstatus_to_exitcode(status))


main()
