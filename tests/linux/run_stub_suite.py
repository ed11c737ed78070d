#!/usr/bin/env python3
"""A static extractor for Linux against the host program, run by run.

Every scenario of the DOSBox suite (tests/dos: the small archives of
tests/data, questions, the message, overwriting, -e and -x, auto-run,
damage, a decoy, the fallback name), the members sfxtool make writes at each
level, and this suite's own (hostile names, symbolic links, a closed
standard input, a signal at a question, a member named as the archive) is wrapped twice from the same
payload by sfxtool: around sfxstub, the host program of the build (the
reference), and with "--stub NAME", the stub under test. Both run in
directories prepared alike, with the same keys; the console bytes, the exit
status and the files left behind (their bytes, directories, links) must be
the same, and the exit status the one the scenario expects.

Runners (--runners, comma-separated):

  native        the stub run as it is;
  empty-root    in a new user and mount namespace (unshare -r), chrooted into
                the scenario's directory, which holds the archive and the
                files the scenario puts there and nothing else: no loader, no
                C library, no /proc, /dev or shell. Scenarios that need a
                shell (the auto-run batch run) or /dev/null (a closed
                descriptor) are left out there, each said;
  qemu-aarch64  under qemu-aarch64, the user-mode emulator.

Exit status: 0 all passed, 1 a difference, 77 a runner is not available here.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
from payload import compressed, member, payload, ABC  # noqa: E402
from run_dosbox_suite import (ABSENT, EXE, KEYS, SCENARIOS,  # noqa: E402
                              Scenario, check_after, code_page_scenarios,
                              made_scenarios, wrap)

SKIPPED = 77


def own_scenarios():
    """What the DOS program cannot show: names and files of the host."""
    hostile = Scenario(
        "HOSTILE", "hostile names: escapes, C1 in UTF-8, names that climb",
        payload(b"", member(b"A\x1b[2J\x07B.TXT", b"bell\r\n"),
                member(b"..\\UP.TXT", b"up\r\n"),
                member(b"SUB\\..\\..\\UP2.TXT", b"up2\r\n"),
                member(b"C\xc2\x9b1mD.TXT", b"c1\r\n"),
                member(b"OK.TXT", b"ok\r\n")), 0,
        args=["-x"], after={"UP.TXT": b"up\r\n", "SUB\\UP2.TXT": b"up2\r\n",
                            "OK.TXT": b"ok\r\n"})
    linked_dir = Scenario(
        "LINKDIR", "a member's directory is a symbolic link: refused",
        payload(b"", member(b"SUB\\X.TXT", b"x\r\n")), 1, args=["-x"])
    linked_dir.links = {"SUB": "/nonexistent-sfx-target"}
    linked_name = Scenario(
        "LINKNAME", "a link at a member's name is asked about and replaced",
        payload(b"", member(b"L.TXT", b"new\r\n"),
                member(b"M.TXT", b"m\r\n")), 0, keys=b"yn",
        after={"L.TXT": b"new\r\n"})
    linked_name.links = {"L.TXT": "/nonexistent-sfx-target",
                         "M.TXT": "L.TXT"}
    closed = Scenario(
        "CLOSED0", "standard input closed: questions answered N",
        payload(b"", member(b"A.TXT", b"new\r\n"),
                compressed(b"ABC.TXT", ABC)), 0,
        before={"A.TXT": b"old\r\n"}, after={"A.TXT": b"old\r\n"})
    closed.close_stdin = True
    interrupted = Scenario(
        "SIGTERM", "SIGTERM at a question: the run ends by the signal",
        payload(b"", member(b"A.TXT", b"a\r\n"), member(b"B.TXT", b"b\r\n")),
        -signal.SIGTERM, before={"B.TXT": b"old\r\n"},
        after={"A.TXT": b"a\r\n", "B.TXT": b"old\r\n"})
    interrupted.signal_at = b"[Y/N] "
    itself = Scenario(
        "SELF", "a member named as the archive: refused, the archive kept",
        payload(b"", member(b"A.TXT", b"a\r\n"), member(b"T.EXE", b"evil\r\n")),
        1, keys=b"y", after={"A.TXT": b"a\r\n"})
    # Names in UTF-8, as make stores the host's: every backslash separates,
    # also behind a byte a two-byte code page takes for a lead byte (0x88,
    # the end of "ト"). One name that is no UTF-8 keeps that code page's rule.
    utf8_tree = [("café.txt", b"coffee\n"),
                 ("Документы\\отчёт.txt", b"report\n"),
                 ("ドキュメント\\説明.txt", b"explanation\n"),
                 ("テスト\\b.txt", b"b\n")]
    utf8_members = [member(n.encode(), d) for n, d in utf8_tree]
    utf8 = Scenario(
        "UTF8", "names in UTF-8 with directories: split at every backslash",
        payload(b"", *utf8_members), 0, args=["-x"], after=dict(utf8_tree))
    utf8_flat = Scenario(
        "UTF8FLAT", "names in UTF-8 without directories: the last component",
        payload(b"", *utf8_members), 0,
        after={n.split("\\")[-1]: d for n, d in utf8_tree})
    # One name that is no UTF-8 (nor Shift-JIS: 0x88 0x5C is no pair of
    # CP932's) makes the archive CP437's, as for the tool: every name is
    # converted from it ("é" in UTF-8 reads "├⌐"), and 0x88 0x5C stays one
    # character, "ê\".
    two_byte = Scenario(
        "CP437LD", "one name no UTF-8: CP437, 0x88 0x5C one character",
        payload(b"", member("café.txt".encode(), b"coffee\n"),
                member(b"\x88\\.TXT", b"lead\n")), 0, args=["-x"],
        after={"caf├⌐.txt": b"coffee\n", os.fsdecode(b"\x88"): ABSENT,
               "ê": ABSENT})
    return [hostile, linked_dir, linked_name, closed, interrupted, itself,
            utf8, utf8_flat, two_byte] + option_scenarios()


def option_scenarios():
    """The extractor's own options, a scenario each; those marked
    writes_nothing must leave the directory as it was."""
    batch = b"echo ran > RAN\n"
    archive = payload(b"GO", member(b"!", b"Hello\r\n"),
                      member(b"SUB\\X.TXT", b"x\r\n", time=0x6DBD,
                             date=0x58E9),
                      compressed(b"ABC.TXT", ABC),
                      member(b"AUTOVOXT.BAT", batch))
    damaged = payload(b"", member(b"A.TXT", b"a\r\n"),
                      member(b"BAD.TXT", b"bad\r\n", crc=0x1234),
                      member(b"C.TXT", b"c\r\n"))
    # name, what, arguments, payload, exit status, keys, before, after
    cases = [
        ("OPTHELP", "--help: the usage on standard output", ["--help"],
         archive, 0, b"", {}, None),
        ("OPTH", "-h, among DOS switches", ["-x", "-h"], archive, 0, b"", {},
         None),
        ("OPTVER", "--version", ["--version"], archive, 0, b"", {}, None),
        ("OPTLIST", "--list: size, date and name of each header",
         ["--list"], archive, 0, b"", {}, None),
        ("OPTTEST", "--test: every member decoded and checked",
         ["--test"], archive, 0, b"", {}, None),
        ("OPTTESTB", "--test: a CRC that does not match is named",
         ["--test"], damaged, 1, b"", {}, None),
        ("OPTLT", "--list and --test of a damaged archive",
         ["--test", "--list"], damaged, 1, b"", {}, None),
        ("OPTFROB", "an unknown option: status 2, nothing written",
         ["-x", "--frob"], archive, 2, b"yy", {}, None),
        ("OPTNODIR", "--target without a directory: status 2",
         ["--target"], archive, 2, b"yy", {}, None),
        ("OPTTARG", "--target: into a directory, with stored paths",
         ["--target", "OUT"], archive, 0, b"y", {},
         {"OUT\\SUB\\X.TXT": b"x\r\n", "OUT\\ABC.TXT": b"abc",
          "AUTOVOXT.BAT": batch, "X.TXT": ABSENT}),
        ("OPTYES", "--yes answers the message; overwrites still ask",
         ["--yes"], archive, 0, b"n", {"ABC.TXT": b"old"},
         {"ABC.TXT": b"old", "X.TXT": b"x\r\n"}),
        ("OPTNOAR", "--no-autorun: the batch written, never run",
         ["--no-autorun", "GO"], archive, 0, b"y", {},
         {"AUTOVOXT.BAT": batch, "RAN": ABSENT}),
    ]
    scenarios = []
    for name, what, args, data, rc, keys, before, after in cases:
        scenario = Scenario(name, what, data, rc, args=args, keys=keys,
                            before=before, after=after or {})
        scenario.writes_nothing = after is None
        scenarios.append(scenario)
    return scenarios


def as_stored(text, code_page):
    """The bytes a stub that keeps CP932's names writes for what the
    reference converted: the names back in the code page."""
    return text.encode(code_page, errors="surrogateescape")


def prepare(directory, scenario, exe_bytes):
    os.makedirs(directory)
    path = os.path.join(directory, EXE)
    with open(path, "wb") as fh:
        fh.write(exe_bytes)
    os.chmod(path, 0o755)
    with open(os.path.join(directory, KEYS), "wb") as fh:
        fh.write(scenario.keys)
    for name, data in scenario.before.items():
        full = os.path.join(directory, *name.split("\\"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as fh:
            fh.write(data)
    for name, target in getattr(scenario, "links", {}).items():
        os.symlink(target, os.path.join(directory, name))


def tree(root):
    """Every entry below root but the harness's own files: a file's bytes,
    a link's target, a directory's mark."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        for name in dirnames + filenames:
            path = os.path.normpath(os.path.join(rel, name))
            full = os.path.join(dirpath, name)
            if path in (EXE, KEYS):
                continue
            if os.path.islink(full):
                found[path] = "-> " + os.readlink(full)
            elif os.path.isdir(full):
                found[path + "/"] = None
            else:
                with open(full, "rb") as fh:
                    found[path] = fh.read()
    return found


def command(runner, directory, args):
    if runner == "empty-root":
        return ["unshare", "-r", "chroot", directory, "/" + EXE] + args
    exe = os.path.join(directory, EXE)
    if runner == "qemu-aarch64":
        return ["qemu-aarch64", exe] + args
    return [exe] + args


def run_interrupted(cmd, directory, stdin, mark):
    """Runs cmd until its console shows mark, then sends SIGTERM; the
    console up to its end and the exit status."""
    proc = subprocess.Popen(cmd, cwd=directory, stdin=stdin,
                            stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    console = b""
    deadline = time.monotonic() + 30
    while mark not in console and time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stdout], [], [], 1)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            console += chunk
    proc.send_signal(signal.SIGTERM)
    rest, _ = proc.communicate(timeout=30)
    return console + rest, proc.returncode


def run(runner, directory, scenario):
    """The console bytes and the exit status (negative: the signal)."""
    nested = scenario.nested
    keys_path = os.devnull if scenario.from_nul else os.path.join(directory,
                                                                  KEYS)
    with open(keys_path, "rb") as keys:
        cmd = command(runner, directory, scenario.args)
        mark = getattr(scenario, "signal_at", None)
        if mark is not None:
            # The question waits on a pipe that stays open.
            return run_interrupted(cmd, directory, subprocess.PIPE, mark)
        close = getattr(scenario, "close_stdin", False)
        done = subprocess.run(cmd, cwd=directory,
                              stdin=None if close else keys,
                              preexec_fn=(lambda: os.close(0)) if close
                              else None,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=60)
        console, rc = done.stdout, done.returncode
        if nested is not None:
            again = subprocess.run(command(runner, directory, nested),
                                   cwd=directory, stdin=keys,
                                   stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, timeout=60)
            console += again.stdout
    return console, rc


def left_out(runner, scenario):
    """Why a scenario cannot run under runner, or None."""
    if runner != "empty-root":
        return None
    if scenario.nested is not None:
        return "the auto-run batch needs a shell"
    if getattr(scenario, "close_stdin", False):
        return "a closed descriptor is opened on /dev/null"
    return None


def runner_missing(runner):
    if runner == "qemu-aarch64" and shutil.which("qemu-aarch64") is None:
        return "qemu-aarch64 is not installed (Debian's qemu-user)"
    if runner == "empty-root":
        for tool in ("unshare", "chroot"):
            if shutil.which(tool) is None:
                return tool + " is not installed"
        probe = subprocess.run(["unshare", "-r", "true"],
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        if probe.returncode != 0:
            return ("user namespaces are not available here: " +
                    probe.stderr.decode(errors="replace").strip())
    return None


def show(data):
    return repr(data if len(data) < 400 else data[:400] + b"...")


def compare(name, ref, got, ref_dir, got_dir, keep_page=None):
    """With keep_page, the stub keeps the names' bytes of that code page,
    which the reference converts: the reference's names go back to them."""
    problems = []
    ref_tree = tree(ref_dir)
    if keep_page:
        ref = list(ref)
        ref[0] = as_stored(ref[0].decode("utf-8", errors="surrogateescape"),
                           keep_page)
        ref_tree = {os.fsdecode(as_stored(p, keep_page)): v
                    for p, v in ref_tree.items()}
    if ref[0] != got[0]:
        problems.append("console differs\n    reference: %s\n    %s: %s"
                        % (show(ref[0]), name, show(got[0])))
    if ref[1] != got[1]:
        problems.append("exit status: reference %d, %s %d"
                        % (ref[1], name, got[1]))
    got_tree = tree(got_dir)
    for path in sorted(set(ref_tree) | set(got_tree)):
        if path not in got_tree:
            problems.append("only the reference has " + path)
        elif path not in ref_tree:
            problems.append("only %s has %s" % (name, path))
        elif ref_tree[path] != got_tree[path]:
            problems.append("differs: " + path)
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="sfxtool")
    parser.add_argument("--stub", required=True,
                        help="the stub's name, as --stub takes it")
    parser.add_argument("--reference", required=True,
                        help="the host program, sfxstub")
    parser.add_argument("--runners", required=True)
    parser.add_argument("--work", required=True, help="scratch directory")
    parser.add_argument("--keeps-cp932", action="store_true",
                        help="the stub writes CP932's names as stored")
    args = parser.parse_args()

    runners = args.runners.split(",")
    for runner in runners:
        missing = runner_missing(runner)
        if missing:
            print("%s: skipped: %s" % (runner, missing))
            return SKIPPED

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "payloads"))
    scenarios = (SCENARIOS + made_scenarios(args.tool, work) +
                 own_scenarios() + code_page_scenarios(args.tool, work))

    started = time.monotonic()
    failures = 0
    for scenario in scenarios:
        payload_path = os.path.join(work, "payloads", scenario.name)
        with open(payload_path, "wb") as fh:
            fh.write(scenario.payload)
        ref_exe = wrap(args.tool, args.reference, payload_path,
                       payload_path + ".ref", scenario.fallback,
                       scenario.decoy)
        stub_exe = wrap(args.tool, args.stub, payload_path,
                        payload_path + ".stub", scenario.fallback,
                        scenario.decoy)
        ref_dir = os.path.join(work, "reference", scenario.name)
        prepare(ref_dir, scenario, ref_exe)
        ref = run("native", ref_dir, scenario)
        for runner in runners:
            why = left_out(runner, scenario)
            if why:
                print("--   %-8s %-12s left out: %s"
                      % (scenario.name, runner, why))
                continue
            got_dir = os.path.join(work, runner, scenario.name)
            prepare(got_dir, scenario, stub_exe)
            got = run(runner, got_dir, scenario)
            keep = getattr(scenario, "code_page", None) == "cp932" and \
                args.keeps_cp932
            problems = compare(args.stub, ref, got, ref_dir, got_dir,
                               "cp932" if keep else None)
            if got[1] != scenario.expect_rc and not scenario.host_refuses:
                problems.append("exit status %d, expected %d"
                                % (got[1], scenario.expect_rc))
            if not keep:
                problems += check_after(got_dir, scenario)
            if getattr(scenario, "writes_nothing", False) and tree(got_dir):
                problems.append("wrote %s" % sorted(tree(got_dir)))
            # The reference gives every tree back as it was.
            if runner == runners[0] and hasattr(scenario, "code_page"):
                problems += check_after(ref_dir, scenario)
            with open(os.path.join(got_dir, EXE), "rb") as fh:
                if fh.read() != stub_exe:
                    problems.append("the archive was written over")
            print("%-4s %-8s %-12s %s" % ("FAIL" if problems else "ok",
                                          scenario.name, runner,
                                          scenario.what))
            for problem in problems:
                print("     " + problem)
            failures += bool(problems)
    # Nothing a run wrote lies outside its own directory.
    names = {s.name for s in scenarios}
    for place in ["reference"] + runners:
        strays = set(os.listdir(os.path.join(work, place))) - names
        if strays:
            print("FAIL %s: files beside the scenarios: %s"
                  % (place, sorted(strays)))
            failures += 1
    print("%d failed; %d scenarios in %.1f s" %
          (failures, len(scenarios), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
