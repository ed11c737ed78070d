#!/usr/bin/env python3
"""The README's examples run as written, on the bundled sample.

  check_readme.py --build DIR --source DIR --work DIR

Every fenced block tagged `console` is a session: lines that start with
"$ " are commands, the lines under a command what it prints (standard
output and standard error together, in the order written). The blocks run
in the README's order, in WORK, into which samples/ is copied as
"samples" (its files dated now, as a checkout's are), with the build's
programs first on PATH and git reading the source tree's history; each
block runs in a shell of its own, so what one exports stays in it.

A command passes when its exit status is 0, or not 0 where what it prints
holds a line of the tool's errors ("sfxtool: ..."), and when it prints what
the README shows under it: line by line, where a line "..." stands for any
number of lines. Under a command the README shows nothing for, its output
is not compared.

Blocks tagged `sh` are commands that build, install or serve the project;
they are not run here. An indented code block that holds a "$ " prompt is
a failure: every example is to be fenced and tagged.

Exit status: 0 every example ran as shown, 1 one did not, 77 the source
tree is not a git checkout.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys


def blocks(readme):
    """[(line number, tag, [lines])] of the README's fenced blocks, and the
    line numbers of indented blocks with a prompt."""
    found, indented = [], []
    lines = readme.split("\n")
    i = 0
    while i < len(lines):
        fence = re.match(r"^```(\w*)\s*$", lines[i])
        if fence:
            start, body = i + 1, []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            found.append((start, fence.group(1), body))
        elif lines[i].startswith("    $ ") and (i == 0 or not lines[i - 1].strip()
                                                or lines[i - 1].startswith("    ")):
            indented.append(i + 1)
        i += 1
    return found, indented


def session(body):
    """[(command, [shown lines])] of a console block."""
    steps = []
    for line in body:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
        elif line.strip():
            raise ValueError("output before the first command: %r" % line)
    return [(c, [l.rstrip() for l in shown]) for c, shown in steps]


def trimmed(lines):
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    return lines


def matches(shown, printed):
    """Whether printed (lines) is what shown (lines, "..." any number of
    lines) says."""
    if not shown:
        return not printed
    if shown[0] == "...":
        return any(matches(shown[1:], printed[k:])
                   for k in range(len(printed) + 1))
    return bool(printed) and printed[0] == shown[0] and \
        matches(shown[1:], printed[1:])


MARK = "@@readme-status "


def run_block(steps, work, env):
    """Runs a block's commands in one shell; [(status, printed lines)]."""
    script = "".join("%s\nprintf '\\n%s%%d\\n' $?\n" % (command, MARK)
                     for command, _ in steps)
    done = subprocess.run(["bash", "-c", script], cwd=work, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=300)
    results, printed = [], []
    for line in done.stdout.decode("utf-8", "replace").split("\n"):
        if line.startswith(MARK):
            # The newline put in front of the mark, for output without one
            # at its end, is not the command's.
            if printed and printed[-1] == "":
                printed.pop()
            results.append((int(line[len(MARK):]), printed))
            printed = []
        else:
            printed.append(line.rstrip())
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    build, source = os.path.abspath(args.build), os.path.abspath(args.source)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # Copied, not with their times: a checkout's files are newer than its
    # last commit.
    shutil.copytree(os.path.join(source, "samples"),
                    os.path.join(work, "samples"), copy_function=shutil.copy)
    # The reproducible-archive example reads the last commit's time.
    found_git = subprocess.run(["git", "-C", source, "rev-parse",
                                "--absolute-git-dir"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL) \
        if shutil.which("git") else None
    if not found_git or found_git.returncode != 0:
        print("the source tree is not a git checkout")
        return 77
    git_dir = found_git.stdout.decode().strip()
    env = dict(os.environ, PATH=build + os.pathsep + os.environ["PATH"],
               GIT_DIR=git_dir, LC_ALL="C.UTF-8", TZ="UTC")
    env.pop("SOURCE_DATE_EPOCH", None)

    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        found, indented = blocks(f.read())
    failed = False
    for line in indented:
        print("FAIL README.md:%d: an example in an indented block, not a "
              "fenced console or sh block" % line)
        failed = True
    consoles = [(start, body) for start, tag, body in found
                if tag == "console"]
    if not consoles:
        print("FAIL no console block in README.md")
        return 1
    count = 0
    for start, body in consoles:
        steps = session(body)
        results = run_block(steps, work, env)
        for k, (command, shown) in enumerate(steps):
            count += 1
            where = "README.md:%d: $ %s" % (start, command)
            if k >= len(results):
                print("FAIL %s: the shell ended before it" % where)
                failed = True
                continue
            status, printed = results[k]
            shown, printed = trimmed(shown), trimmed(printed)
            error = any(l.startswith("sfxtool: ") for l in shown)
            problems = []
            if error and status == 0:
                problems.append("exit status 0, where the README shows "
                                "an error")
            if not error and status != 0:
                problems.append("exit status %d" % status)
            if shown and not matches(shown, printed):
                problems.append("printed other than the README shows")
            if problems:
                failed = True
                print("FAIL %s: %s" % (where, "; ".join(problems)))
                print("  shown:\n    " + "\n    ".join(shown))
                print("  printed:\n    " + "\n    ".join(printed))
            else:
                print("ok   %s" % where)
    print("%d commands of %d console blocks" % (count, len(consoles)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
