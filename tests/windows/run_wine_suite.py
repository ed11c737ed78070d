#!/usr/bin/env python3
"""The Windows extractor under Wine against the host program, run by run.

Every scenario of the DOSBox suite (tests/dos: the small archives of
tests/data, questions, the message, overwriting, -e and -x, auto-run,
damage, a decoy, the fallback name), the members sfxtool make writes at each
level, and this suite's own (names Windows reads otherwise than DOS, names in
code pages 437 and 932 and in UTF-8, attributes, switches with '/', the archive named by
a member, Ctrl-C at a real console) is wrapped twice from the same payload
by sfxtool: around sfxstub, the host program of the build (the reference),
and with "--stub windows-x86_64". Both run in directories prepared alike,
with the same keys; the console bytes, the exit status, the files left
behind (their bytes and modification times) must be the same, and the exit
status the one the scenario expects, except for the differences the
platform makes, each named where it is allowed:

  * console: the host writes names in UTF-8 (converted from the archive's
    code page, as on the file system, where Wine keeps Windows's names in
    UTF-8 too) and the message's stored bytes; Windows writes text in the
    console's code page (437 here), a character it lacks as "?". The
    reference's console is converted the same way, line by line: a line of
    valid UTF-8 as such, any other in the archive's code page.
  * auto-run: the host's shell cannot run the DOS batch, so the reference
    makes the batch's second run itself (Scenario.nested); under Wine the
    batch runs in cmd.exe, the second run included.
  * refused names: the host writes any name that is not a link; Windows
    refuses one it would read otherwise than DOS, as a write error (exit
    status 1), saying why on standard error.
  * attributes: the host keeps only read-only (as the owner's write bit);
    Windows sets read-only, hidden, system and archive.

Wine 8 shows a Unix symbolic link as what it leads to and makes no reparse
points, so the refusal of links and junctions below the output directory
cannot be shown here; nor can the host's scenarios with links.

One Wine prefix is made per run of the suite (below --work), and one
wineserver kept for all runs.

Exit status: 0 all passed, 1 a difference, 77 Wine is not installed.
"""

import argparse
import json
import os
import pty
import select
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
from payload import member, payload  # noqa: E402
from run_dosbox_suite import (ABSENT, EXE, KEYS, SCENARIOS,  # noqa: E402
                              Scenario, check_after, code_page_scenarios,
                              made_scenarios, wrap)

SKIPPED = 77
STUB = "windows-x86_64"
# The console's code page under Wine in the C.UTF-8 locale.
CONSOLE_CP = "cp437"
# ExitProcess's status after Ctrl-C, STATUS_CONTROL_C_EXIT, as Wine's exit
# status gives it: its low byte.
CONTROL_C_STATUS = 0xC000013A & 0xFF
WRITE_ERROR = b"Write Error\r\n"


def scenario(name, what, payload_bytes, rc, **extra):
    """A Scenario with this suite's fields: names (the code page of the
    stored names, for the comparison), refused (the stored name Windows
    refuses, with a phrase of its reason), attrs (file -> the attributes
    Windows must show), console (run at a pseudo-terminal: Wine's console)
    and interrupt (Ctrl-C typed once the console shows these bytes)."""
    own = {k: extra.pop(k) for k in ("names", "refused", "attrs", "console",
                                     "interrupt") if k in extra}
    s = Scenario(name, what, payload_bytes, rc, **extra)
    s.names = own.get("names", "ascii")
    s.refused = own.get("refused")
    s.attrs = own.get("attrs")
    s.console = own.get("console", False)
    s.interrupt = own.get("interrupt")
    return s


# Names Windows reads otherwise than DOS: (stored name, -x or not, a phrase
# of the reason the stub gives). Each is the second of three members: the
# first is written, the run ends at it with a write error, the third is not
# reached.
HOSTILE = [
    (b"A.TXT:hidden", False, b"colon"),
    (b"SUB\\S:T.TXT", True, b"colon"),
    (b"CON", False, b"device"),
    (b"con", False, b"device"),
    (b"NUL.TXT", False, b"device"),
    (b"AUX.C", False, b"device"),
    (b"PRN", False, b"device"),
    (b"COM1.LOG", False, b"device"),
    (b"COM9", False, b"device"),
    (b"LPT1", False, b"device"),
    (b"LPT9.TXT", False, b"device"),
    (b"CON .TXT", False, b"device"),
    (b"SUB\\CON.TXT", True, b"device"),
    (b"LPT2\\A.TXT", True, b"device"),
    (b"TRAIL.", False, b"end of a name"),
    (b"TRAIL ", False, b"end of a name"),
    (b"DIR.\\A.TXT", True, b"end of a name"),
    (b"A<B.TXT", False, b"forbids"),
    (b"A>B.TXT", False, b"forbids"),
    (b'A"B.TXT', False, b"forbids"),
    (b"A|B.TXT", False, b"forbids"),
    (b"A?B.TXT", False, b"forbids"),
    (b"A*B.TXT", False, b"forbids"),
    (b"A\x01B.TXT", False, b"forbids"),
    (b"A\x1fB.TXT", False, b"forbids"),
    (b"SUB\\A\tB.TXT", True, b"forbids"),
]

# Names close to those, which Windows reads as DOS does.
FINE_NAMES = [b"CONSOLE.TXT", b"COM10.TXT", b"NULL", b"AUXX.TXT", b".HIDDEN",
              b"A.B.C", b"LPT", b"A B.TXT", b"SUB\\CONX\\A.TXT",
              b"SUB\\NUL_\\B.TXT",
              # A drive in front is dropped, as on DOS: no colon is left.
              b"C:NOTES.TXT", b"X:\\ABS.TXT"]

# CP437: the text of a message member with letters, lines and blocks of the
# upper half (no pair that UTF-8 reads as a C1 control, which the host
# escapes).
CP437_MESSAGE = bytes(range(0xA0, 0x100)) + b"\r\n\xc9\xcd\xbb\r\n"


def own_scenarios():
    found = []
    for index, (name, keep, reason) in enumerate(HOSTILE):
        found.append(scenario(
            "HOST%02d" % index, "refused: %r" % name,
            payload(b"", member(b"GOOD.TXT", b"good\r\n"),
                    member(name, b"bad\r\n"),
                    member(b"AFTER.TXT", b"after\r\n")), 0,
            args=["-x"] if keep else [], refused=(name, reason),
            after={"GOOD.TXT": b"good\r\n", "AFTER.TXT": ABSENT}))
    found.append(scenario(
        "FINE", "names close to devices and to refused ones, written",
        payload(b"", *[member(n, n + b"\r\n") for n in FINE_NAMES]), 0,
        args=["-x"]))
    found.append(scenario(
        "CP932", "Shift-JIS names, a 0x5C second byte inside a directory",
        payload(b"", member("表\\テスト.TXT".encode("cp932"), b"t\r\n"),
                member("ＡＢＣ.TXT".encode("cp932"), b"abc\r\n"),
                member(b"PLAIN.TXT", b"p\r\n")), 0,
        args=["-x"], names="cp932"))
    found.append(scenario(
        "CP437", "CP437 names and a message of the upper half",
        payload(b"", member(b"!", CP437_MESSAGE),
                member("CAFÉ.TXT".encode("cp437"), b"c\r\n"),
                member("ÄRGER\\FILE½.TXT".encode("cp437"), b"n\r\n")), 0,
        args=["-x"], keys=b"y", names="cp437"))
    # Names in UTF-8, as make stores the host's: every backslash separates,
    # also behind a byte DOS takes for a lead byte (0x8B of "ы", 0x88 of
    # "ト").
    utf8_tree = {"café.txt": b"coffee\n",
                 "Документы\\отчёт.txt": b"report\n",
                 "ドキュメント\\説明.txt": b"explanation\n",
                 "テスト\\b.txt": b"b\n", "README.TXT": b"read me\n"}
    # The message in UTF-8 too, its characters of three bytes cut by the
    # end of each block of 4096 that reaches the console.
    found.append(scenario(
        "UTF8", "names and message in UTF-8: split at every backslash",
        payload(b"", member(b"!", ("日本語" * 1500 + "\r\n").encode()),
                *[member(n.encode(), d) for n, d in utf8_tree.items()]),
        0, args=["-x"], keys=b"y", names="utf-8", after=utf8_tree))
    found.append(scenario(
        "ATTRS", "-a: read-only, hidden, system and archive as stored",
        payload(b"", member(b"R.TXT", b"r\r\n", attribute=0x21),
                member(b"H.TXT", b"h\r\n", attribute=0x22),
                member(b"S.TXT", b"s\r\n", attribute=0x04),
                member(b"N.TXT", b"n\r\n", attribute=0x00)), 0,
        args=["-a"], attrs={"R.TXT": "R", "H.TXT": "H", "S.TXT": "S",
                            "N.TXT": ""}))
    found.append(scenario(
        "SLASHES", "/x /a /e with '/' as the switch character",
        payload(b"", member(b"SUB\\R.TXT", b"r\r\n", attribute=0x21)), 0,
        args=["/x", "/a", "/eOUT"], attrs={"OUT\\SUB\\R.TXT": "R"},
        after={"OUT\\SUB\\R.TXT": b"r\r\n"}))
    found.append(scenario(
        "DOTDOT", "names that climb, kept below the output directory",
        payload(b"", member(b"..\\UP.TXT", b"up\r\n"),
                member(b"SUB\\..\\..\\UP2.TXT", b"up2\r\n"),
                member(b"OK.TXT", b"ok\r\n")), 0, args=["-x"]))
    found.append(scenario(
        "PREFIXU", "-e with a name beyond ASCII: UTF-8 on the command line",
        payload(b"", member(b"SUB\\A.TXT", b"a\r\n")), 0,
        args=["-x", "-eCafé\\Ünter"], names="utf-8",
        after={"Café\\Ünter\\SUB\\A.TXT": b"a\r\n"}))
    found.append(scenario(
        "SELF", "a member named as the archive: refused, the archive kept",
        payload(b"", member(b"A.TXT", b"a\r\n"),
                member(b"T.EXE", b"evil\r\n")), 1,
        keys=b"y", after={"A.TXT": b"a\r\n"}))
    found.append(scenario(
        "DIRNAME", "a directory at a member's name: refused",
        payload(b"", member(b"D", b"d\r\n")), 1, keys=b"y",
        before={"D\\KEEP.TXT": b"keep\r\n"},
        after={"D\\KEEP.TXT": b"keep\r\n"}))
    found.append(scenario(
        "CONSOLE", "at a real console: the question answered by a key",
        payload(b"", member(b"A.TXT", b"new\r\n"),
                member(b"B.TXT", b"b\r\n")), 0,
        before={"A.TXT": b"old\r\n"}, keys=b"y", console=True,
        after={"A.TXT": b"new\r\n", "B.TXT": b"b\r\n"}))
    big = bytes(range(256)) * (48 * 4096)
    found.append(scenario(
        "CTRLC", "Ctrl-C while a file is written: it is removed",
        payload(b"", member(b"A.TXT", b"a\r\n"), member(b"BIG.BIN", big),
                member(b"C.TXT", b"c\r\n")), CONTROL_C_STATUS,
        console=True, interrupt=b"BIG.BIN .",
        after={"A.TXT": b"a\r\n", "BIG.BIN": ABSENT, "C.TXT": ABSENT}))
    return found + option_scenarios()


# The help's line on the auto-run batch: the host's, and the Windows
# extractor's in its place.
HOST_BATCH_LINE = b"The auto-run batch is a POSIX shell script, run with /bin/sh.\n"
WINDOWS_BATCH_LINE = (b"The auto-run batch is run as DOS runs it: "
                      b"%ComSpec% /c AUTOVOXT.\n")


def option_scenarios():
    """The extractor's own options, each against the host program's answer
    to the same: the Windows extractor ends its list's and test's lines with
    CR LF and names its own way of running the batch in its help. Those
    marked writes_nothing must leave the directory as it was."""
    archive = payload(b"GO", member(b"!", b"Hello\r\n"),
                      member(b"SUB\\X.TXT", b"x\r\n", time=0x6DBD,
                             date=0x58E9),
                      member(b"B.TXT", b"b\r\n"))
    damaged = payload(b"", member(b"A.TXT", b"a\r\n"),
                      member(b"BAD.TXT", b"bad\r\n", crc=0x1234),
                      member(b"C.TXT", b"c\r\n"))
    found = []
    for name, what, args, data, rc in [
            ("OPTHELP", "--help: the usage", ["--help"], archive, 0),
            ("OPTQ", "/?: the usage", ["/?"], archive, 0),
            ("OPTVER", "--version", ["--version"], archive, 0),
            ("OPTLIST", "--list: size, date and name of each header",
             ["--list"], archive, 0),
            ("OPTTEST", "--test: every member checked", ["--test"], archive,
             0),
            ("OPTTESTB", "--test: a CRC that does not match is named",
             ["--test"], damaged, 1),
            ("OPTFROB", "an unknown option: status 2, nothing written",
             ["--frob"], archive, 2)]:
        s = scenario(name, what, data, rc, args=args, keys=b"yy")
        s.options = True
        s.writes_nothing = True
        found.append(s)
    s = scenario("OPTTARG", "--target and --yes: into OUT with stored paths",
                 archive, 0, args=["--target", "OUT", "--yes"],
                 after={"OUT\\SUB\\X.TXT": b"x\r\n",
                        "OUT\\B.TXT": b"b\r\n"})
    s.options = True
    found.append(s)
    return found


def prepare(directory, s, exe_bytes):
    os.makedirs(directory)
    path = os.path.join(directory, EXE)
    with open(path, "wb") as fh:
        fh.write(exe_bytes)
    os.chmod(path, 0o755)
    with open(os.path.join(directory, KEYS), "wb") as fh:
        fh.write(s.keys)
    for name, data in s.before.items():
        full = os.path.join(directory, *name.split("\\"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as fh:
            fh.write(data)


def tree(root, codepage):
    """Every entry below root but the harness's own files, by its name as
    text (bytes read in codepage: the reference's stored bytes, or UTF-8 for
    what Wine wrote): a file's bytes and modification time, a directory's
    mark."""
    found = {}
    root_b = os.fsencode(root)
    for dirpath, dirnames, filenames in os.walk(root_b):
        rel = os.path.relpath(dirpath, root_b)
        for name in dirnames + filenames:
            path = os.path.normpath(os.path.join(rel, name))
            full = os.path.join(dirpath, name)
            if path in (EXE.encode(), KEYS.encode()):
                continue
            text = path.decode(codepage, errors="backslashreplace")
            if os.path.isdir(full):
                found[text + "/"] = None
            else:
                with open(full, "rb") as fh:
                    found[text] = (fh.read(), int(os.stat(full).st_mtime))
    return found


def wine_env(work):
    env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"),
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    env.pop("DISPLAY", None)
    return env


def run_reference(directory, s):
    keys_path = os.devnull if s.from_nul else os.path.join(directory, KEYS)
    with open(keys_path, "rb") as keys:
        done = subprocess.run([os.path.join(".", EXE)] + s.args,
                              cwd=directory, stdin=keys,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=60)
        console, rc = done.stdout, done.returncode
        if s.nested is not None:
            nested = subprocess.run([os.path.join(".", EXE)] + s.nested,
                                    cwd=directory, stdin=keys,
                                    stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, timeout=60)
            console += nested.stdout
    return console, rc, b""


def run_wine(directory, s, env):
    """The console bytes, the exit status and the error output."""
    if s.console:
        return run_at_console(directory, s, env)
    keys_path = os.devnull if s.from_nul else os.path.join(directory, KEYS)
    with open(keys_path, "rb") as keys:
        done = subprocess.run(["wine", EXE] + s.args, cwd=directory,
                              stdin=keys, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, timeout=120)
    return done.stdout, done.returncode, done.stderr


def run_at_console(directory, s, env):
    """Runs the stub at a pseudo-terminal, where Wine gives it a console:
    the keys are typed once a question shows, or Ctrl-C once the console
    shows s.interrupt. The console comes back as the terminal shows it."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.execvpe("wine", ["wine", EXE] + s.args, env)
    console, keys = b"", list(s.keys)
    deadline = time.monotonic() + 60
    interrupted = False
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 1)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        console += chunk
        if s.interrupt and not interrupted and s.interrupt in console:
            os.write(fd, b"\x03")
            interrupted = True
        elif keys and b"[Y/N]" in chunk:
            os.write(fd, bytes([keys.pop(0)]))
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return console, os.waitstatus_to_exitcode(status), b""


def as_console(console, codepage):
    """The reference's console as the Windows console shows it: each line
    read as UTF-8 (the names) or, when it is none, in the archive's code
    page (the message's stored bytes), written in the console's."""
    if codepage == "ascii":
        return console
    lines = []
    for line in console.split(b"\n"):
        try:
            text = line.decode("utf-8")
        except UnicodeDecodeError:
            text = line.decode(codepage, errors="replace")
        lines.append(text.encode(CONSOLE_CP, errors="replace"))
    return b"\n".join(lines)


def visible(console):
    """What a terminal shows: Wine's console at a pseudo-terminal moves its
    cursor with escape sequences, ends lines with CR CR LF or CR LF, and
    the terminal shows the key typed; the text without them."""
    text = console.replace(b"\r", b"")
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] == 0x1B and i + 1 < len(text) and text[i + 1] == ord("["):
            j = i + 2
            while j < len(text) and not (0x40 <= text[j] <= 0x7E):
                j += 1
            i = j + 1
            continue
        out.append(text[i])
        i += 1
    return bytes(out).replace(b"[Y/N]y", b"[Y/N] ").replace(b"[Y/N]n",
                                                          b"[Y/N] ")


def attributes(directory, names, env):
    """The attributes attrib shows for each of names, as letters, but for
    the archive bit: Wine 8 shows it on every file, set or not."""
    shown = {}
    for name in names:
        done = subprocess.run(["wine", "cmd", "/c", "attrib", name],
                              cwd=directory, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env, timeout=60)
        line = done.stdout.decode("ascii", errors="replace")
        flags = line.split(":", 1)[0] if ":" in line else line
        shown[name] = "".join(c for c in "RHS" if c in flags[:12])
    return shown


def show(data):
    return repr(data if len(data) < 400 else data[:400] + b"...")


def compare_refused(s, ref, got, ref_dir, got_dir):
    """A refused name: the console as the reference's up to the member's
    name, then the write error; the reason on standard error; nothing but
    the first member written."""
    problems = []
    name, reason = s.refused
    ref_console = ref[0]
    # The reference's line of the refused member: it ends with " .\r\n"
    # (a dot per block), the Windows one at the blank behind the name.
    start = ref_console.index(b"GOOD.TXT .\r\n") + len(b"GOOD.TXT .\r\n")
    line_end = ref_console.index(b" .\r\n", start)
    want = ref_console[:line_end + 1] + WRITE_ERROR
    if got[0] != want:
        problems.append("console: want %s, got %s" % (show(want),
                                                      show(got[0])))
    if got[1] != 1:
        problems.append("exit status %d, expected 1 (refused)" % got[1])
    if b"not extracted" not in got[2] or reason not in got[2]:
        problems.append("the reason is not said: %s" % show(got[2]))
    entries = sorted(p for p in tree(got_dir, "utf-8") if not p.endswith("/"))
    if entries != ["GOOD.TXT"]:
        problems.append("files written: %s" % entries)
    return problems


# Wine's cmd.exe holds the batch file open while it runs it (Windows's
# reads it a line at a time and closes it between lines), so the run the
# batch makes cannot put its own copy of the batch in place: its last line
# ends in a write error there.
NESTED_BATCH_LINE = b"AUTOVOXT.BAT .\r\n"


def compare(s, ref, got, ref_dir, got_dir):
    problems = []
    want_console = as_console(ref[0], s.names)
    if s.nested is not None and want_console.endswith(NESTED_BATCH_LINE):
        want_console = (want_console[:-len(NESTED_BATCH_LINE)] +
                        b"AUTOVOXT.BAT ." + WRITE_ERROR)
    got_console = visible(got[0]) if s.console else got[0]
    if getattr(s, "options", False):
        want_console = want_console.replace(
            HOST_BATCH_LINE, WINDOWS_BATCH_LINE).replace(b"\r\n", b"\n")
        got_console = got_console.replace(b"\r\n", b"\n")
        if s.expect_rc == 2 and not (b"--frob" in got[2] and
                                     got[2].endswith(b"(see --help)\n")):
            problems.append("standard error: %s" % show(got[2]))
    if s.console:
        want_console = visible(want_console)
    if s.interrupt:
        if not got_console.startswith(want_console[:len(b"SFX")]):
            problems.append("console: %s" % show(got_console))
    elif got_console != want_console:
        problems.append("console differs\n    reference: %s\n    windows:   %s"
                        % (show(want_console), show(got_console)))
    if ref[1] != got[1] and not s.interrupt:
        problems.append("exit status: reference %d, windows %d"
                        % (ref[1], got[1]))
    ref_tree = tree(ref_dir, "utf-8")
    got_tree = tree(got_dir, "utf-8")
    if s.interrupt:
        ref_tree = {k: v for k, v in ref_tree.items() if k == "A.TXT"}
    for path in sorted(set(ref_tree) | set(got_tree)):
        if path not in got_tree:
            problems.append("only the reference has " + path)
        elif path not in ref_tree:
            problems.append("only windows has " + path)
        elif ref_tree[path] != got_tree[path]:
            what = ("contents" if ref_tree[path] is None or
                    ref_tree[path][0] != got_tree[path][0] else "time")
            problems.append("%s differs: %s" % (what, path))
    return problems


def check_program(tool):
    """The stub as a file: a PE console program for x86-64 without a time
    stamp, importing KERNEL32.dll alone. A problem, or None."""
    listed = subprocess.run([tool, "stubs"], stdout=subprocess.PIPE,
                            check=True).stdout.decode()
    line = [l for l in listed.splitlines() if l.startswith(STUB + " ")]
    if not line:
        return "sfxtool stubs does not list " + STUB
    path = line[0].split()[-1]
    with open(path, "rb") as fh:
        exe = fh.read()
    pe = int.from_bytes(exe[0x3C:0x40], "little")
    if exe[:2] != b"MZ" or exe[pe:pe + 4] != b"PE\0\0":
        return path + " is not a PE program"
    machine = int.from_bytes(exe[pe + 4:pe + 6], "little")
    stamp = int.from_bytes(exe[pe + 8:pe + 12], "little")
    optional = pe + 24
    subsystem = int.from_bytes(exe[optional + 68:optional + 70], "little")
    if machine != 0x8664 or subsystem != 3:
        return "%s: machine %#x, subsystem %d: not an x86-64 console " \
               "program" % (path, machine, subsystem)
    if stamp != 0:
        return "%s has a time stamp in its header" % path
    objdump = shutil.which("x86_64-w64-mingw32-objdump") or shutil.which(
        "objdump")
    if objdump:
        dump = subprocess.run([objdump, "-p", path], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout.decode()
        dlls = [l.split(":", 1)[1].strip() for l in dump.splitlines()
                if "DLL Name:" in l]
        if dlls and dlls != ["KERNEL32.dll"]:
            return "%s imports %s, not KERNEL32.dll alone" % (path, dlls)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="sfxtool")
    parser.add_argument("--reference", required=True,
                        help="the host program, sfxstub")
    parser.add_argument("--work", required=True, help="scratch directory")
    parser.add_argument("--only", help="run the scenarios named (commas)")
    args = parser.parse_args()

    if shutil.which("wine") is None or shutil.which("wineserver") is None:
        print("wine is not installed (scripts/setup.sh installs it)")
        return SKIPPED

    problem = check_program(args.tool)
    if problem:
        print("FAIL " + problem)
        return 1

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "payloads"))
    env = wine_env(work)
    started = time.monotonic()

    scenarios = SCENARIOS + made_scenarios(args.tool, work) + own_scenarios()
    for s in code_page_scenarios(args.tool, work):
        s.names = s.code_page
        scenarios.append(s)
    for s in scenarios:
        for field, value in (("names", "ascii"), ("refused", None),
                             ("attrs", None), ("console", False),
                             ("interrupt", None)):
            if not hasattr(s, field):
                setattr(s, field, value)
    if args.only:
        wanted = set(args.only.split(","))
        scenarios = [s for s in scenarios if s.name in wanted]

    # Right before the runs (the services Wine starts end when they wait
    # long for one): one wineserver for every run, kept until the end, and the prefix,
    # made by Wine's first start, with the services it starts. Both hold
    # their own standard files, never a run's pipes.
    prefix_started = time.monotonic()
    subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    subprocess.run(["wine", "cmd", "/c", "exit"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    # A process that lives through all the runs: without one, Wine's
    # services end after a few seconds and every run starts them again.
    keeper = subprocess.Popen(["wine", "cmd"], env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    print("Wine prefix made in %.1f s" % (time.monotonic() - prefix_started))
    failures = 0
    try:
        for s in scenarios:
            began = time.monotonic()
            payload_path = os.path.join(work, "payloads", s.name)
            with open(payload_path, "wb") as fh:
                fh.write(s.payload)
            ref_exe = wrap(args.tool, args.reference, payload_path,
                           payload_path + ".ref", s.fallback, s.decoy)
            stub_exe = wrap(args.tool, STUB, payload_path,
                            payload_path + ".win", s.fallback, s.decoy)
            ref_dir = os.path.join(work, "reference", s.name)
            got_dir = os.path.join(work, "windows", s.name)
            prepare(ref_dir, s, ref_exe)
            prepare(got_dir, s, stub_exe)
            ref = run_reference(ref_dir, s)
            got = run_wine(got_dir, s, env)
            if s.refused:
                problems = compare_refused(s, ref, got, ref_dir, got_dir)
            else:
                problems = compare(s, ref, got, ref_dir, got_dir)
                if got[1] != s.expect_rc and not s.host_refuses:
                    problems.append("exit status %d, expected %d"
                                    % (got[1], s.expect_rc))
            problems += check_after(got_dir, s)
            if getattr(s, "writes_nothing", False) and tree(got_dir, "utf-8"):
                problems.append("wrote %s" % sorted(tree(got_dir, "utf-8")))
            if s.names in ("cp437", "cp932") or s.name == "UTF8":
                # The stub chose as the tool chooses: the names compared
                # were read in the code page sfxtool list reads them in.
                listed = json.loads(subprocess.run(
                    [args.tool, "list", "--json", payload_path],
                    stdout=subprocess.PIPE, check=True).stdout)
                chosen = listed["archives"][0]["codePage"].lower()
                if chosen != s.names:
                    problems.append("sfxtool reads the names in %s, the "
                                    "scenario in %s" % (chosen, s.names))
            if s.attrs:
                shown = attributes(got_dir, list(s.attrs), env)
                if shown != s.attrs:
                    problems.append("attributes %s, expected %s"
                                    % (shown, s.attrs))
            leftovers = [p for p in tree(got_dir, "utf-8")
                         if os.path.basename(p.rstrip("/")).startswith(
                             ".sfx-")]
            if leftovers:
                problems.append("temporary files left: %s" % leftovers)
            with open(os.path.join(got_dir, EXE), "rb") as fh:
                if fh.read() != stub_exe:
                    problems.append("the archive was written over")
            print("%-4s %-8s %5.1f s  %s" % ("FAIL" if problems else "ok",
                                             s.name,
                                             time.monotonic() - began,
                                             s.what))
            for problem in problems:
                print("     " + problem)
            failures += bool(problems)
        strays = set(os.listdir(os.path.join(work, "windows"))) - {
            s.name for s in scenarios}
        if strays:
            print("FAIL files beside the scenarios: %s" % sorted(strays))
            failures += 1
    finally:
        keeper.stdin.close()
        try:
            keeper.wait(timeout=30)
        except subprocess.TimeoutExpired:
            keeper.kill()
        subprocess.run(["wineserver", "-k"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print("%d of %d scenarios failed in %.0f s"
          % (failures, len(scenarios), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
