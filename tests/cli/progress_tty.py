#!/usr/bin/env python3
"""sfxtool's progress line: drawn on standard error when it is a terminal
(here a pseudo-terminal), redrawn in place and rubbed out at the end; never
when standard error is a pipe, or with -q.

  progress_tty.py --build DIR

Exit status: 0 when every check held, 1 otherwise (each failure said).
"""

import argparse
import os
import pty
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL", what)


def run(tool, args, cwd, tty):
    """Runs sfxtool with standard error on a pseudo-terminal (tty) or a
    pipe; standard output is a pipe, standard input empty. Returns the exit
    status, standard output and standard error as bytes."""
    if not tty:
        done = subprocess.run([tool] + args, cwd=cwd,
                              stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=300)
        return done.returncode, done.stdout, done.stderr
    master, slave = pty.openpty()
    proc = subprocess.Popen([tool] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    err = b""
    while True:
        ready, _, _ = select.select([master], [], [], 300)
        if not ready:
            break
        try:
            data = os.read(master, 65536)
        except OSError:  # the other end closed
            break
        if not data:
            break
        err += data
    out = proc.stdout.read()
    proc.wait(timeout=300)
    os.close(master)
    return proc.returncode, out, err


def draws(err, what):
    """The progress lines drawn: each starts with a carriage return."""
    return re.findall(rb"\r(" + what + rb" +\d+% \([^\r\n]*)\x1b\[K", err)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    tool = os.path.join(os.path.abspath(args.build), "sfxtool")
    work = tempfile.mkdtemp(prefix="sfx-progress-")
    try:
        # One member big enough to take several redraws, and a small one in
        # a directory. The big one is text of random words, which is packed:
        # decoding it takes long enough for redraws within it, where a stored
        # member is written faster than the line is redrawn.
        os.mkdir(os.path.join(work, "in"))
        os.mkdir(os.path.join(work, "in", "SUB"))
        words = [os.urandom(n).hex().encode() for n in range(2, 7)
                 for _ in range(200)]
        rng = random.Random(1)
        with open(os.path.join(work, "in", "BIG.BIN"), "wb") as fh:
            for _ in range(48):
                fh.write(b" ".join(rng.choices(words, k=150000))[:1 << 20])
        with open(os.path.join(work, "in", "SUB", "SMALL.TXT"), "wb") as fh:
            fh.write(b"small\n")

        status, out, err = run(tool, ["make", "-o", "ARC", "in"], work, True)
        check(status == 0, "make exits 0 (%d: %r)" % (status, err[-200:]))
        lines = draws(err, b"packing")
        check(len(lines) >= 2, "make redraws its line (%d drawn)" % len(lines))
        check(any(b"B/s)" in line for line in lines),
              "make's line gives a rate once it has one")
        check(len(set(lines)) == len(lines), "each redraw says more")
        # Inside the one big member, not only between members.
        percents = [int(re.search(rb"(\d+)%", line).group(1))
                    for line in lines]
        check(any(1 <= p <= 99 for p in percents),
              "make counts within a member: %r" % percents)
        check(b"\n" not in err, "make's progress stays on one line")
        check(err.endswith(b"\r\x1b[K"), "make rubs its line out")

        status, out, err = run(tool, ["extract", "ARC", "-d", "out"], work,
                               True)
        check(status == 0, "extract exits 0 (%d: %r)" % (status, err[-200:]))
        lines = draws(err, b"extracting")
        check(len(lines) >= 2,
              "extract redraws its line (%d drawn)" % len(lines))
        check(any(b"BIG.BIN" in line for line in lines),
              "extract's line names the member at work")
        percents = [int(re.search(rb"(\d+)%", line).group(1))
                    for line in lines]
        check(any(1 <= p <= 99 for p in percents),
              "extract counts within a member: %r" % percents)
        check(b"\n" not in err, "extract's progress stays on one line")
        check(err.endswith(b"\r\x1b[K"), "extract rubs its line out")
        check(b"." not in out.replace(b"1.0", b""),
              "extract shows no dots with a progress line: %r" % out)
        check(b"BIG.BIN" not in out,
              "the progress line stands for the member lines: %r" % out)

        status, out, err = run(tool, ["extract", "-v", "ARC", "-d", "v",
                                      "--overwrite", "always"], work, True)
        check(status == 0, "extract -v exits 0")
        check(b"BIG.BIN \r\n" in out and b"SUB\\SMALL.TXT \r\n" in out,
              "extract -v lists each member, without dots: %r" % out)

        status, out, err = run(tool, ["test", "ARC"], work, True)
        check(status == 0, "test exits 0")
        check(len(draws(err, b"testing")) >= 1, "test draws its line")
        check(err.endswith(b"\r\x1b[K"), "test rubs its line out")

        # No terminal, or -q: nothing of it.
        for argv, tty in ((["extract", "ARC", "-d", "pipe"], False),
                          (["extract", "-q", "ARC", "-d", "quiet"], True),
                          (["test", "ARC"], False),
                          (["make", "-o", "ARC2", "in"], False)):
            status, out, err = run(tool, argv, work, tty)
            check(status == 0, "%s exits 0" % argv)
            check(b"\r" not in err and b"\x1b" not in err,
                  "%s draws nothing (tty %s): %r" % (argv, tty, err[:200]))
        status, out, err = run(tool, ["extract", "ARC", "-d", "dots",
                                      "--overwrite", "always"], work, False)
        check(b"BIG.BIN ....." in out,
              "without a terminal the extractor's dots stay")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
