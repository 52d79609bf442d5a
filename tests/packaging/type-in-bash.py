#!/usr/bin/env python3
"""Types a command line into a real interactive bash, Tab keys included, and
prints the words of the line readline made of it, one per line in <...>:

    type-in-bash.py COMPLETION FOLDER KEYS

COMPLETION is sourced first and the shell works in FOLDER; "\\t" in KEYS is
the Tab key. The line is not run: its words are printed by printf, which the
script puts in front of it once the completion has happened. "X" is typed
last, so that a space completion put after the last word shows as a word "X"
of its own."""
import os
import pty
import select
import sys
import time


def read_until(fd, marker, seconds=10.0):
    seen = b""
    deadline = time.monotonic() + seconds
    while marker not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            sys.exit("bash did not answer; it printed:\n" + seen.decode(errors="replace"))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                sys.exit("bash ended; it printed:\n" + seen.decode(errors="replace"))
            seen += chunk
    return seen


def main():
    completion, folder, keys = sys.argv[1], sys.argv[2], sys.argv[3].replace("\\t", "\t")
    inputrc = os.path.join(folder, ".inputrc-for-test")
    with open(inputrc, "w") as f:
        f.write("set bell-style none\nset enable-bracketed-paste off\n")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "dumb",
               "INPUTRC": inputrc, "HOME": folder, "PS1": "$ "}
        os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
    try:
        os.write(fd, b"PS1='READY> '; source '" + completion.encode() + b"'; echo SOURCED\n")
        read_until(fd, b"SOURCED\r\nREADY> ")
        os.write(fd, keys.encode())
        time.sleep(0.5)  # completion runs; readline redraws the line
        os.write(fd, b"X\x01printf '<%s>\\n' \n")
        # The prompt also shows in readline's redraw of the line: wait for the
        # one after the printed words.
        out = read_until(fd, b">\r\nREADY> ").decode(errors="replace")
        words = [line for line in out.split("\r\n") if line.startswith("<") and line.endswith(">")]
        print("\n".join(words))
        os.write(fd, b"exit\n")
    finally:
        os.close(fd)
        os.waitpid(pid, 0)
        os.remove(inputrc)


main()
