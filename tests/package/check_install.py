#!/usr/bin/env python3
"""The installed programs: installs the build into a staging prefix, checks
what lies where, and from another directory has the installed sfxtool make
an archive for DOS (its SFXSTUB.EXE found under the prefix, not in the build
tree), list it and extract it; then one for the host, run on its own.

  check_install.py --build DIR --work DIR [--cmake CMAKE]

WORK is emptied first. Exit status: 0 passed, 1 failed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

INSTALLED = [
    "bin/sfxstub",
    "bin/sfxtool",
    "include/sfx/sfx.h",
    "lib/cmake/sfx/sfxConfig.cmake",
    "lib/cmake/sfx/sfxConfigVersion.cmake",
    "lib/cmake/sfx/sfxTargets-CONFIG.cmake",
    "lib/cmake/sfx/sfxTargets.cmake",
    "lib/libsfx.a",
    "lib/libsfx.so",
    "lib/libsfx.so.1",
    "lib/libsfx.so.1.0",
    "lib/pkgconfig/sfx.pc",
    "share/bash-completion/completions/sfxtool",
    "share/man/man1/sfxstub.1.gz",
    "share/man/man1/sfxtool.1.gz",
    "share/sfx/SFXSTUB.EXE",
]
# The static extractors, each where the build made it (a toolchain that is
# missing skips one).
STUBS = ["sfxstub-linux-aarch64", "sfxstub-linux-x86_64",
         "sfxstub-windows-x86_64.exe"]
FILES = {"README.TXT": b"read me\r\n" * 200, "DOCS/NOTES.TXT": b"notes\r\n"}


class Failed(Exception):
    pass


def run(args, cwd, expect=0):
    done = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = done.stdout.decode("utf-8", "replace")
    if done.returncode != expect:
        raise Failed("%s ended with %d, not %d:\n%s%s" % (
            " ".join(args), done.returncode, expect, out,
            done.stderr.decode("utf-8", "replace")))
    return out


def same_files(directory):
    for name, data in FILES.items():
        path = os.path.join(directory, name)
        with open(path, "rb") as fh:
            if fh.read() != data:
                raise Failed(path + " is not the file stored")


def check(build, work, cmake):
    stage = os.path.join(work, "stage")
    run([cmake, "--install", build, "--prefix", stage], work)
    # The targets of the build type, whichever it is.
    installed = sorted(
        re.sub(r"sfxTargets-[a-z]+\.cmake$", "sfxTargets-CONFIG.cmake",
               os.path.relpath(os.path.join(d, f), stage))
        for d, _, files in os.walk(stage) for f in files)
    built = [name for name in STUBS
             if os.path.exists(os.path.join(build, name))]
    expected = sorted(INSTALLED + ["share/sfx/" + name for name in built])
    if installed != expected:
        raise Failed("installed %s, not %s" % (installed, expected))
    # The same bytes as the build tree's: installing changes nothing.
    for name in built + ["SFXSTUB.EXE"]:
        with open(os.path.join(build, name), "rb") as a, \
                open(os.path.join(stage, "share", "sfx", name), "rb") as b:
            if a.read() != b.read():
                raise Failed("the installed %s differs from the build's"
                             % name)

    elsewhere = os.path.join(work, "elsewhere")
    for name, data in FILES.items():
        path = os.path.join(elsewhere, "files", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(data)
    tool = os.path.join(stage, "bin", "sfxtool")
    made = run([tool, "make", "--stub", "dos", "-o", "SETUP.EXE", "files"],
               elsewhere)
    if "(DOS extractor)" not in made:
        raise Failed("make did not use the DOS extractor:\n" + made)
    listed = run([tool, "list", "SETUP.EXE"], elsewhere)
    for line in ("Kind:    DOS extractor", " README.TXT\n",
                 " DOCS/NOTES.TXT\n", "2 members"):
        if line not in listed:
            raise Failed("list does not show %r:\n%s" % (line, listed))
    run([tool, "extract", "-q", "SETUP.EXE", "-d", "out", "-x"], elsewhere)
    same_files(os.path.join(elsewhere, "out"))

    run([tool, "make", "-q", "-o", "SETUP", "files"], elsewhere)
    run(["./SETUP", "-x", "-ehost"], elsewhere)
    same_files(os.path.join(elsewhere, "host"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cmake", default="cmake")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        check(os.path.abspath(args.build), work, args.cmake)
    except Failed as e:
        print("FAIL", e)
        return 1
    print("ok: installed, and used from another directory")
    return 0


if __name__ == "__main__":
    sys.exit(main())
