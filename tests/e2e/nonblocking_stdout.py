"""Runs a command whose standard output is a pipe set not to block, and reads it slowly.

Usage: python3 nonblocking_stdout.py COMMAND [ARG...]

What the command writes is copied to this helper's standard output; the exit status is the
command's own. The reader takes a few KiB at a time with pauses, so that the pipe is often full
and a write to it fails at once (EAGAIN) instead of waiting.
"""

import fcntl
import os
import subprocess
import sys
import time


def main():
    read_end, write_end = os.pipe()
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    child = subprocess.Popen(sys.argv[1:], stdout=write_end)
    os.close(write_end)
    while True:
        chunk = os.read(read_end, 4096)
        if not chunk:
            break
        sys.stdout.buffer.write(chunk)
        time.sleep(0.002)
    sys.stdout.buffer.flush()
    sys.exit(child.wait())


main()
