#!/usr/bin/env python3
"""The Debian package holds the stubs as the build made them: cpack -G DEB
into WORK, the package unpacked, and every file of share/sfx compared byte
for byte with the build tree's (the static stubs too: stripping at packing
time must not touch them). It carries what Debian asks of a package: its
copyright file in the machine-readable format and its changelog compressed
reproducibly (gzip -9n: no name, no time), both naming the maintainer the
build was configured with (SFX_PACKAGE_CONTACT), as the package does. It
holds sfxtool's completion for bash as well, where bash-completion looks for
it.

  check_deb.py --build DIR --work DIR [--cpack CPACK]

Exit status: 0 passed, 1 failed, 77 when dpkg-deb is not installed.
"""

import argparse
import glob
import gzip
import os
import re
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

    contact = configured(build, "SFX_PACKAGE_CONTACT")
    fields = control(packages[0])
    doc = os.path.join(unpacked, "usr", "share", "doc", "sfx")
    problems = []
    if fields.get("Maintainer") != contact:
        problems.append("Maintainer is %r, the build's SFX_PACKAGE_CONTACT %r"
                        % (fields.get("Maintainer"), contact))
    problems += copyright_problems(os.path.join(doc, "copyright"), contact)
    problems += changelog_problems(os.path.join(doc, "changelog.Debian.gz"),
                                   contact, fields.get("Version"))
    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("ok   copyright, changelog.Debian.gz and the maintainer")
    failed |= bool(problems)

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


def configured(build, name):
    """A variable's value in the build's CMake cache."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    raise SystemExit("no %s in the build's cache" % name)


def control(package):
    """The package's control fields."""
    text = subprocess.run(["dpkg-deb", "-f", package], check=True,
                          stdout=subprocess.PIPE).stdout.decode()
    return dict(line.split(": ", 1) for line in text.splitlines()
                if ": " in line and not line.startswith(" "))


def paragraphs(text):
    """Deb822 paragraphs: lists of (field, value) with continuation lines
    kept, in their order."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields = []
        for line in block.split("\n"):
            if line.startswith((" ", "\t")):
                if not fields:
                    return None
                fields[-1] = (fields[-1][0], fields[-1][1] + "\n" + line)
            elif ":" in line:
                name, value = line.split(":", 1)
                fields.append((name, value.strip()))
            else:
                return None
        result.append(fields)
    return result


FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def copyright_problems(path, contact):
    """What keeps the file from being a machine-readable copyright file of
    this package: the header paragraph with Format and Upstream-Contact,
    Files paragraphs with Copyright and License, every license named there
    given its text in the paragraph or in a License paragraph of its own."""
    if not os.path.isfile(path):
        return ["no /usr/share/doc/sfx/copyright"]
    with open(path, encoding="utf-8") as f:
        found = paragraphs(f.read())
    if not found:
        return ["copyright is not made of deb822 paragraphs"]
    header = dict(found[0])
    problems = []
    if header.get("Format") != FORMAT:
        problems.append("copyright's Format is %r" % header.get("Format"))
    if header.get("Upstream-Name") != "sfx":
        problems.append("copyright's Upstream-Name is %r"
                        % header.get("Upstream-Name"))
    if header.get("Upstream-Contact") != contact:
        problems.append("copyright's Upstream-Contact is %r, not %r"
                        % (header.get("Upstream-Contact"), contact))
    named, texts, files = set(), set(), 0
    for fields in found[1:]:
        keys = dict(fields)
        license = keys.get("License", "")
        short, _, text = license.partition("\n")
        if "Files" in keys:
            files += 1
            if not keys.get("Copyright"):
                problems.append("Files: %s has no Copyright" % keys["Files"])
            if not short:
                problems.append("Files: %s has no License" % keys["Files"])
            named |= set(re.split(r"\s+(?:and|or)\s+", short.strip()))
            if text.strip():
                texts.add(short.strip())
        elif short and text.strip():
            texts.add(short.strip())
        else:
            problems.append("a paragraph that is neither Files nor a "
                            "license's text: %s" % fields)
    if not files:
        problems.append("copyright has no Files paragraph")
    for name in sorted(named - texts):
        problems.append("copyright names the license %r without its text"
                        % name)
    return problems


def changelog_problems(path, contact, version):
    """What keeps the changelog from being the package's, compressed as
    gzip -9n compresses (no name, no time, the best compression flag): its
    first entry for this version, signed by the maintainer."""
    if not os.path.isfile(path):
        return ["no /usr/share/doc/sfx/changelog.Debian.gz"]
    with open(path, "rb") as f:
        packed = f.read()
    problems = []
    if packed[:3] != b"\x1f\x8b\x08":
        return ["changelog.Debian.gz is not gzip"]
    if packed[3] & 0x08:
        problems.append("changelog.Debian.gz holds a file name")
    if packed[4:8] != b"\0\0\0\0":
        problems.append("changelog.Debian.gz holds a time")
    if packed[8] != 2:
        problems.append("changelog.Debian.gz is not compressed with -9")
    text = gzip.decompress(packed).decode("utf-8")
    again = subprocess.run(["gzip", "-9n", "-c"], input=text.encode(),
                           stdout=subprocess.PIPE, check=True).stdout
    if again != packed:
        problems.append("gzip -9n gives other bytes for the same changelog")
    lines = text.splitlines()
    head = re.match(r"^sfx \(([^)]+)\) \S+; urgency=\w+$", lines[0])
    if not head or head.group(1) != version:
        problems.append("the changelog's first line %r is not for version %s"
                        % (lines[0], version))
    trailer = next((l for l in lines if l.startswith(" -- ")), "")
    signed = re.match(r"^ -- (.+?)  \w{3}, \d{1,2} \w{3} \d{4} "
                      r"\d\d:\d\d:\d\d [+-]\d{4}$", trailer)
    if not signed or signed.group(1) != contact:
        problems.append("the changelog's trailer %r is not signed %r"
                        % (trailer, contact))
    return problems


if __name__ == "__main__":
    sys.exit(main())
