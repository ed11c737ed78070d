#!/usr/bin/env python3
"""The C library as a user of it meets it: installs the build into a staging
prefix, builds examples/list.c against it through pkg-config, once with the
shared library and once with the static one, and has it list archives that
the installed sfxtool made; every member's fields, its name and the check of
its data must be what `sfxtool list --json --check` says of it. A program that
uses the library through CMake's find_package is built and run as well.

  check_library.py --build DIR --source DIR --work DIR [--cmake CMAKE]
                   [--flags FLAGS]

FLAGS are added to every compile and link: a build under the sanitizers
gives its own, which its library's objects need.

WORK is emptied first. Exit status: 0 passed, 1 failed.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys


class Failed(Exception):
    pass


def run(args, cwd, env=None, expect=0):
    done = subprocess.run(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = done.stdout.decode("utf-8", "replace")
    if expect is not None and done.returncode != expect:
        raise Failed("%s ended with %d, not %d:\n%s%s" % (
            " ".join(args), done.returncode, expect, out,
            done.stderr.decode("utf-8", "replace")))
    return out


def pkg_config(stage, *args):
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(stage, "lib",
                                                        "pkgconfig"))
    return run(["pkg-config"] + list(args) + ["sfx"], stage, env).split()


def expected(tool, archive, cwd):
    """The example's lines for archive, from sfxtool list --json --check."""
    listing = json.loads(run([tool, "list", "--json", "--check", archive],
                             cwd, expect=None))["archives"][0]
    lines = ["kind\t%s\tpayload\t%d\tcode page\t%s" % (
        listing["kind"], listing["payloadStart"], listing["codePage"])]
    for m in listing["members"]:
        lines.append("\t".join([
            m["name"], m["method"],
            str(m["packedSize"]), str(m["unpackedSize"]),
            m["dateTime"].replace("T", " "),
            "----" if m["crc"] is None else m["crc"],
            ("message" if m["message"] else "") +
            ("autorun" if m["autoRun"] else ""),
            m.get("problem", "ok")]))
    ends = {"endByte": 0, "endOfFile": 1, "damagedHeader": 2, "cutShort": 3}
    lines.append("end\t%d\t%d" % (ends[listing["end"]], listing["endOffset"]))
    return "\n".join(lines) + "\n"


def check(build, source, work, cmake, flags):
    stage = os.path.join(work, "stage")
    run([cmake, "--install", build, "--prefix", stage], work)
    example = os.path.join(source, "examples", "list.c")
    programs = {}
    programs["shared"] = os.path.join(work, "list-shared")
    run(["cc", "-std=c99", "-Wall", "-Wextra", "-Werror", example, "-o",
         programs["shared"]] + flags + pkg_config(stage, "--cflags", "--libs") +
        ["-Wl,-rpath," + os.path.join(stage, "lib")], work)
    # The static library, named so, with what --static adds.
    static_libs = [f for f in pkg_config(stage, "--static", "--libs")
                   if f != "-lsfx"]
    programs["static"] = os.path.join(work, "list-static")
    run(["cc", "-std=c99", "-Wall", "-Wextra", "-Werror", example, "-o",
         programs["static"]] + flags + pkg_config(stage, "--cflags") +
        [os.path.join(stage, "lib", "libsfx.a")] + static_libs, work)
    needed = run(["readelf", "-d", programs["static"]], work)
    if "libsfx" in needed:
        raise Failed("the static build needs libsfx.so:\n" + needed)

    files = os.path.join(work, "files")
    for name, data in {"README.TXT": b"read me\r\n" * 300,
                       "DOCS/NOTES.TXT": b"notes\r\n",
                       "DOCS/EMPTY.TXT": b"",
                       "caf\xc3\xa9.txt": b"x" * 5000}.items():
        path = os.path.join(files, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(data)
    with open(os.path.join(work, "MSG.TXT"), "wb") as fh:
        fh.write(b"Hello\r\n")
    tool = os.path.join(stage, "bin", "sfxtool")
    run([tool, "make", "-q", "-o", "HOST.EXE", "files", "--message",
         "MSG.TXT"], work)
    with open(os.path.join(work, "HOST.EXE"), "rb") as fh:
        whole = fh.read()
    with open(os.path.join(work, "CRC.EXE"), "wb") as fh:
        fh.write(whole[:-40] + bytes(b ^ 0x55 for b in whole[-40:-1]) +
                 whole[-1:])
    with open(os.path.join(work, "CUT.EXE"), "wb") as fh:
        fh.write(whole[:-100])
    for archive in ("HOST.EXE", "CRC.EXE", "CUT.EXE"):
        want = expected(tool, archive, work)
        for kind, program in programs.items():
            got = run([program, archive], work, expect=None)
            if got != want:
                raise Failed("%s (%s library) lists\n%sand sfxtool\n%s" % (
                    archive, kind, got, want))

    # find_package(sfx) from another project.
    project = os.path.join(work, "cmake-user")
    os.makedirs(project)
    with open(os.path.join(project, "CMakeLists.txt"), "w") as fh:
        fh.write("cmake_minimum_required(VERSION 3.20)\n"
                 "project(user C)\n"
                 "find_package(sfx 1.0 REQUIRED)\n"
                 "add_executable(list %s)\n"
                 "target_link_libraries(list PRIVATE sfx::sfx_shared)\n"
                 % example)
    run([cmake, "-S", project, "-B", os.path.join(project, "build"),
         "-DCMAKE_PREFIX_PATH=" + stage, "-DCMAKE_C_FLAGS=" + " ".join(flags),
         "-DCMAKE_EXE_LINKER_FLAGS=" + " ".join(flags)], work)
    run([cmake, "--build", os.path.join(project, "build")], work)
    got = run([os.path.join(project, "build", "list"), "HOST.EXE"], work)
    if got != expected(tool, "HOST.EXE", work):
        raise Failed("the find_package build lists\n" + got)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--flags", default="")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        check(os.path.abspath(args.build), os.path.abspath(args.source), work,
              args.cmake, args.flags.split())
    except Failed as e:
        print("FAIL", e)
        return 1
    print("ok: the example lists as sfxtool does, shared, static and "
          "through find_package")
    return 0


if __name__ == "__main__":
    sys.exit(main())
