#!/usr/bin/env python3
"""The manual pages as built: each renders through man without a warning,
and sfxtool(1) is true to sfxtool --help: it names exactly the options that
the tool and its commands list (in what the program says and in what the
page says around it), and carries the tool's version.

  check_man_pages.py --tool SFXTOOL --pages DIR

Exit status: 0 passed, 1 failed, 77 when man is not installed.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys

# An option as a word of its own: "-o", "-1", "--follow-links"; not the
# hyphen inside "self-extracting" or "YYYY-MM-DD".
OPTION = re.compile(r"(?<![\w-])--?[A-Za-z0-9][\w-]*")


def run(args, env=None):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def help_options(tool):
    """Every option sfxtool --help and each command's --help list."""
    _, top, _ = run([tool, "--help"])
    commands = re.findall(r"^  (\w+)[ ,]", top.split("Commands:")[1], re.M)
    options = set()
    for command in [[]] + [[c] for c in commands]:
        _, text, _ = run([tool, *command, "--help"])
        for names in re.findall(r"^  (-\S+)", text, re.M):
            options.update(names.split(","))
    return options


def page_options(path):
    """Every option the page's source names, its comments left out."""
    with gzip.open(path, "rt", encoding="utf-8") as fh:
        lines = [l for l in fh.read().splitlines() if not l.startswith('.\\"')]
    text = "\n".join(lines).replace("\\-", "-")
    text = re.sub(r"\\f[BIRP]|\\&|\\e", "", text)
    return set(OPTION.findall(text))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--pages", required=True)
    args = parser.parse_args()
    if not shutil.which("man"):
        print("skipped: man is not installed")
        return 77

    failures = []
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    rendered = {}
    for page in ("sfxtool.1.gz", "sfxstub.1.gz"):
        path = os.path.join(args.pages, page)
        status, out, err = run(["man", "--warnings=w", "-l", path], env)
        rendered[page] = out
        if status != 0 or err or not out:
            failures.append("%s: man -l ended with %d:\n%s" % (page, status, err))

    want = help_options(args.tool)
    got = page_options(os.path.join(args.pages, "sfxtool.1.gz"))
    if got - want:
        failures.append("sfxtool(1) names options --help does not list: %s"
                        % sorted(got - want))
    if want - got:
        failures.append("sfxtool(1) leaves out options --help lists: %s"
                        % sorted(want - got))
    _, version, _ = run([args.tool, "--version"])
    if version.strip() not in rendered["sfxtool.1.gz"]:
        failures.append("sfxtool(1) does not carry " + version.strip())

    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("ok: the pages render; sfxtool(1) names the %d options of "
              "--help and no other" % len(want))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
