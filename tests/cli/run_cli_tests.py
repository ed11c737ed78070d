#!/usr/bin/env python3
"""Runs sfxtool's command-line cases: every directory beside this script.

A case is a directory of files:

  cmd     commands, one per line (a shell line: quoting, redirections and
          pipes work; lines starting with # are comments), run in order,
          each by a shell of its own, in a fresh scratch directory
  stdout  what the lines write on standard output, all together
  stderr  what they write on standard error
  status  the exit status of each line, one per line

A missing stdout or stderr means nothing is written there. The lines find
sfxtool and sfxstub on PATH, the small archives of tests/data as $DATA and
the build directory as $BUILD; standard input is empty unless a line pipes
something in; they run with TZ=UTC and LC_ALL=C, and without
SOURCE_DATE_EPOCH. Wherever the scratch directory, tests/data or the build
directory appear in what the lines write, they are written back as $WORK,
$DATA and $BUILD, so that the expected files hold no path of one machine.

  run_cli_tests.py --build DIR [--update] [CASE...]

--update writes what the lines did into the case's files instead of
comparing: for a new case, or after a deliberate change, to be read over
before it is committed. Exit status: 0 all passed, 1 a case failed.
"""

import argparse
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, "..", "data"))
FIELDS = ("stdout", "stderr", "status")


def read(path):
    try:
        with open(path, "rb") as fh:
            return fh.read()
    except FileNotFoundError:
        return b""


def commands(case):
    with open(os.path.join(case, "cmd"), encoding="utf-8") as fh:
        return [line for line in fh.read().splitlines()
                if line.strip() and not line.startswith("#")]


def run_case(case, build):
    """What the case's lines write and their exit statuses, with the
    machine's paths written back as names."""
    work = tempfile.mkdtemp(prefix="sfx-cli-")
    env = dict(os.environ, PATH=build + os.pathsep + os.environ["PATH"],
               DATA=DATA, BUILD=build, TZ="UTC", LC_ALL="C")
    env.pop("SOURCE_DATE_EPOCH", None)  # a case sets it where it matters
    out, err, status = b"", b"", b""
    try:
        for line in commands(case):
            done = subprocess.run(["sh", "-c", line], cwd=work, env=env,
                                  stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)
            out += done.stdout
            err += done.stderr
            status += b"%d\n" % done.returncode
    finally:
        subprocess.run(["chmod", "-R", "u+w", work])
        shutil.rmtree(work, ignore_errors=True)
    names = [(work, "$WORK"), (DATA, "$DATA"), (build, "$BUILD")]
    names.sort(key=lambda n: -len(n[0]))  # a path inside another first
    for path, name in names:
        out = out.replace(path.encode(), name.encode())
        err = err.replace(path.encode(), name.encode())
    return {"stdout": out, "stderr": err, "status": status}


def shown(data):
    """Lines with control characters other than the line feed made
    visible, so that a diff shows a missing carriage return."""
    text = data.decode("latin-1")
    lines = []
    for line in text.split("\n"):
        lines.append("".join(c if c == "\t" or " " <= c < "\x7f" or c >= "\xa0"
                             else "\\x%02X" % ord(c) for c in line))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True,
                        help="the directory of sfxtool and sfxstub")
    parser.add_argument("--update", action="store_true")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    names = args.cases or sorted(
        n for n in os.listdir(HERE)
        if os.path.isfile(os.path.join(HERE, n, "cmd")))

    passed = failed = 0
    for name in names:
        case = os.path.join(HERE, name)
        got = run_case(case, build)
        if args.update:
            for field in FIELDS:
                path = os.path.join(case, field)
                if got[field] or field == "status":
                    with open(path, "wb") as fh:
                        fh.write(got[field])
                elif os.path.exists(path):
                    os.remove(path)
            print("updated", name)
            continue
        diffs = []
        for field in FIELDS:
            want = read(os.path.join(case, field))
            if got[field] != want:
                diffs += difflib.unified_diff(
                    shown(want), shown(got[field]),
                    "%s/%s (expected)" % (name, field),
                    "%s/%s (got)" % (name, field), lineterm="")
        if diffs:
            failed += 1
            print("FAIL", name)
            for line in diffs:
                print("    " + line)
        else:
            passed += 1
            print("ok  ", name)
    if not args.update:
        print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
