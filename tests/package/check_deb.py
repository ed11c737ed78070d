#!/usr/bin/env python3
"""The Debian package holds the stubs as the build made them: cpack -G DEB
into WORK, the package unpacked, and every file of share/sfx compared byte
for byte with the build tree's (the static stubs too: stripping at packing
time must not touch them). It holds sfxtool's completion for bash as well,
where bash-completion looks for it.

  check_deb.py --build DIR --work DIR [--cpack CPACK]

Exit status: 0 passed, 1 failed, 77 when dpkg-deb is not installed.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cpack", default="cpack")
    args = parser.parse_args()
    if shutil.which("dpkg-deb") is None:
        print("dpkg-deb is not installed")
        return 77
    build, work = os.path.abspath(args.build), os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    done = subprocess.run([args.cpack, "-G", "DEB", "--config",
                           os.path.join(build, "CPackConfig.cmake"),
                           "-B", work], cwd=work, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    if done.returncode != 0:
        print("FAIL cpack:\n" + done.stdout.decode(errors="replace"))
        return 1
    packages = glob.glob(os.path.join(work, "*.deb"))
    if len(packages) != 1:
        print("FAIL cpack made %s" % packages)
        return 1
    unpacked = os.path.join(work, "unpacked")
    subprocess.run(["dpkg-deb", "-x", packages[0], unpacked], check=True)
    stubs = os.path.join(unpacked, "usr", "share", "sfx")
    names = sorted(os.listdir(stubs))
    failed = False
    for name in names:
        with open(os.path.join(stubs, name), "rb") as packed, \
                open(os.path.join(build, name), "rb") as built:
            same = packed.read() == built.read()
        print("%s %s" % ("ok  " if same else "FAIL", name))
        failed |= not same
    expected = sorted(n for n in ("SFXSTUB.EXE", "sfxstub-linux-x86_64",
                                  "sfxstub-linux-aarch64",
                                  "sfxstub-windows-x86_64.exe")
                      if os.path.exists(os.path.join(build, n)))
    if names != expected:
        print("FAIL the package holds %s, the build made %s"
              % (names, expected))
        failed = True
    completion = os.path.join(unpacked, "usr", "share", "bash-completion",
                              "completions", "sfxtool")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                          "..", "completions", "sfxtool.bash")
    with open(source, "rb") as fh:
        wanted = fh.read()
    packed = None
    if os.path.isfile(completion):
        with open(completion, "rb") as fh:
            packed = fh.read()
    same = packed == wanted
    print("%s bash completion" % ("ok  " if same else "FAIL"))
    failed |= not same
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
