#!/usr/bin/env python3
"""End-to-end suite of the DOS program under DOSBox.

Every scenario is one self-extracting file, a command line, the keys typed at
its questions and the files present before the run. Each is run twice: by
the DOS program SFXSTUB.EXE under DOSBox (all scenarios in one DOSBox start,
driven by one batch file) and by the host program sfxstub, both wrapped with
sfxtool from the same payload. The console bytes, the exit code and the files
left behind must be the same; the exit code must also be the one the
scenario expects.

Exit status: 0 all passed, 1 a difference, 77 DOSBox is not installed.
"""

import argparse
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from payload import (ABC, BATCH, BATCH_TEXT, BIG, NESTED,  # noqa: E402
                     SPACES, compressed, member, pack_literals, payload)

# The small archives kept as files (tests/data/INDEX says what each shows).
DATA = os.path.join(HERE, "..", "data")

EXE = "T.EXE"
KEYS = "KEYS.TXT"
OUT = "OUT.TXT"
RC = "RC.TXT"


def data(name):
    with open(os.path.join(DATA, name), "rb") as fh:
        return fh.read()


def skewed_text(length):
    """Bytes with uneven frequencies, so the adaptive code keeps changing."""
    state, out = 12345, bytearray()
    for _ in range(length):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        r = state >> 16
        out.append(b"etaoin shrdlu"[r % 13] if r % 4 else 32 + r % 95)
    return bytes(out)


# Over 32454 symbols, so the code is rebuilt from halved counts, and over
# 16 KB packed, so the input buffer is refilled.
LONG = skewed_text(40000)


# LONG's stream with, two chunks of the input further on, the auto-run batch
# as a whole member inside its packed size: a reader that went on where the
# stream ended would find it there.
GAPPED = pack_literals(LONG)
GAPPED += bytes(3 * 16384 - len(GAPPED)) + BATCH + b"\0" + bytes(100)

STUB_MAGIC = b"SFXSTUB\x1a"

DIRECTORY = "directory"
ABSENT = "absent"


@dataclass
class Scenario:
    name: str  # the scenario's directory: a DOS name
    what: str
    payload: bytes
    expect_rc: int
    args: list = field(default_factory=list)
    keys: bytes = b""
    before: dict = field(default_factory=dict)  # path -> bytes
    # What must hold afterwards whatever the host does: path -> the file's
    # bytes, DIRECTORY, or ABSENT.
    after: dict = field(default_factory=dict)
    # The command line of a second run that the auto-run batch makes on DOS.
    nested: list = None
    # The DOS version DOSBox reports during the run, when not its own.
    dos_version: str = None
    # The name the file was made under, which the extractor falls back on.
    fallback: str = EXE
    # Standard input from the NUL device (on the host: /dev/null), not keys.
    from_nul: bool = False
    # A payload placed between the extractor and the real one, which its
    # patch block then points past.
    decoy: bytes = None
    # The host program refuses a file that holds nothing behind it, before
    # its banner; the DOS program reads what it finds there, an empty archive.
    host_refuses: bool = False


SCENARIOS = [
    Scenario("STORED", "stored members, a stored directory stripped, dots",
             data("stored.raw"), 0),
    Scenario("METHOD1", "compressed members, literals and matches",
             data("compressed.raw"), 0),
    Scenario("LONG1", "a long compressed member",
             payload(b"", member(b"LONG.TXT", pack_literals(LONG), method=1,
                                 unpacked=LONG),
                     compressed(b"ABC.TXT", ABC)), 0,
             after={"LONG.TXT": LONG, "ABC.TXT": b"abc"}),
    Scenario("OVER_Y", "overwrite answered y after an ignored key",
             payload(b"", member(b"A.TXT", b"new\r\n"),
                     member(b"B.TXT", b"second\r\n")), 0,
             keys=b"qy", before={"A.TXT": b"old contents\r\n"},
             after={"A.TXT": b"new\r\n"}),
    Scenario("OVER_N", "overwrite answered n: data skipped, next member out",
             payload(b"", member(b"BIG.BIN", BIG),
                     compressed(b"ABC.TXT", ABC)), 0,
             keys=b"n", before={"BIG.BIN": b"keep me\r\n"},
             after={"BIG.BIN": b"keep me\r\n", "ABC.TXT": b"abc"}),
    Scenario("KEYS_END", "keys run out: the question takes the answer N",
             payload(b"", member(b"A.TXT", b"new\r\n"),
                     member(b"B.TXT", b"second\r\n")), 0,
             before={"A.TXT": b"old\r\n"},
             after={"A.TXT": b"old\r\n", "B.TXT": b"second\r\n"}),
    Scenario("KEYS_NUL", "keys from the NUL device: the answer N",
             payload(b"", member(b"A.TXT", b"new\r\n"),
                     member(b"B.TXT", b"second\r\n")), 0,
             from_nul=True, before={"A.TXT": b"old\r\n"},
             after={"A.TXT": b"old\r\n", "B.TXT": b"second\r\n"}),
    Scenario("MSG_Y", "message member answered y, extraction goes on",
             data("message.raw"), 0, keys=b"Y"),
    Scenario("MSG_N", "message member answered n ends the run with 0",
             data("message.raw"), 0, keys=b"N", after={"A.TXT": ABSENT}),
    Scenario("CRC_ERR", "a CRC error deletes the file, earlier files stay",
             data("crc-error.raw"), 1,
             after={"GOOD.TXT": b"good\r\n", "BAD.BIN": ABSENT}),
    Scenario("GAP", "data the stream does not use is skipped, whatever it holds",
             payload(b"GO", member(b"LONG.TXT", GAPPED, method=1,
                                   unpacked=LONG),
                     compressed(b"ABC.TXT", ABC)), 0,
             args=["GO"],
             after={"LONG.TXT": LONG, "ABC.TXT": b"abc",
                    "AUTOVOXT.BAT": ABSENT, "RAN": ABSENT}),
    Scenario("STORE_SZ", "a stored member whose two sizes differ",
             payload(b"", member(b"GOOD.TXT", b"good\r\n"),
                     member(b"BAD.TXT", b"bad\r\n" + BATCH,
                            unpacked=b"bad\r\n")), 1,
             after={"GOOD.TXT": b"good\r\n", "BAD.TXT": ABSENT}),
    Scenario("SHORT1", "a stream that needs more than its packed bytes",
             payload(b"", member(b"ABC.TXT", ABC[0][:2], method=1,
                                 unpacked=ABC[1])), 1,
             after={"ABC.TXT": ABSENT}),
    Scenario("HDR_ERR", "a header with a wrong checksum",
             data("header-error.raw"), 1),
    Scenario("OPT_E", "-e: an output directory that is made",
             payload(b"", member(b"A.TXT", b"a\r\n"),
                     member(b"SUB\\B.TXT", b"b\r\n")), 0,
             args=["-eOUTDIR"]),
    Scenario("OPT_X", "-x: stored directories kept",
             payload(b"", member(b"SUB\\DEEP\\B.TXT", b"b\r\n"),
                     member(b"C.TXT", b"c\r\n")), 0,
             args=["-x"]),
    Scenario("OPT_XAE", "-xa and /e together",
             payload(b"", member(b"SUB\\B.TXT", b"b\r\n", attribute=0x20),
                     compressed(b"SUB\\S.TXT", SPACES)), 0,
             args=["-xa", "/eDEST\\"]),
    Scenario("AUTO_YES", "the auto-run batch runs with the keyword",
             data("autorun.raw"), 0, args=["GO"], nested=NESTED,
             after={"RAN": DIRECTORY, "RAN\\NEST\\A.TXT": b"a\r\n"}),
    Scenario("AUTO_NO", "the auto-run batch without a free word",
             data("autorun.raw"), 0,
             after={"AUTOVOXT.BAT": BATCH_TEXT, "RAN": ABSENT}),
    Scenario("AUTO_CAS", "a free word that differs in case runs nothing",
             data("autorun.raw"), 0, args=["go"], after={"RAN": ABSENT}),
    Scenario("EMPTY", "nothing behind the extractor: DOS ends at once, the "
             "host refuses", b"", 0, host_refuses=True),
    Scenario("DECOY", "a decoy payload holding the patch block's magic",
             payload(b"", member(b"REAL.TXT", b"real\r\n")), 0,
             decoy=payload(b"", member(b"DECOY.TXT", STUB_MAGIC + bytes(27))),
             after={"REAL.TXT": b"real\r\n", "DECOY.TXT": ABSENT}),
    Scenario("ENVPATH", "DOS 3 and later: the own file from the environment",
             payload(b"", member(b"A.TXT", b"a\r\n")), 0,
             fallback="ELSE.EXE", after={"A.TXT": b"a\r\n"}),
    # Before DOS 3 the environment holds no path; the name below the memory
    # top is what DOS 2's own loader leaves there, which DOSBox does not, so
    # the file is found under its fallback name in the current directory.
    Scenario("DOS2", "DOS 2: the own file found without the environment",
             payload(b"", member(b"A.TXT", b"a\r\n")), 0, dos_version="2 11",
             after={"A.TXT": b"a\r\n"}),
]

# Files the harness puts in a scenario's directory or the DOS batch leaves.
HARNESS_FILES = {EXE, KEYS, OUT, RC}


def tree(root):
    """Every file and directory below root but the harness's own files."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        for d in dirnames:
            found[os.path.normpath(os.path.join(rel, d)) + "/"] = None
        for f in filenames:
            path = os.path.normpath(os.path.join(rel, f))
            if path in HARNESS_FILES:
                continue
            with open(os.path.join(dirpath, f), "rb") as fh:
                found[path] = fh.read()
    return found


def prepare(directory, scenario, exe_bytes):
    os.makedirs(directory)
    with open(os.path.join(directory, EXE), "wb") as fh:
        fh.write(exe_bytes)
    os.chmod(os.path.join(directory, EXE), 0o755)
    with open(os.path.join(directory, KEYS), "wb") as fh:
        fh.write(scenario.keys)
    for path, data in scenario.before.items():
        full = os.path.join(directory, *path.split("\\"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as fh:
            fh.write(data)


def wrap(tool, stub, payload_path, out_path, fallback, decoy):
    # Damaged payloads are wrapped on purpose: --force.
    subprocess.run([tool, "wrap", payload_path, "--stub", stub, "-o", out_path,
                    "--name", fallback, "--force"], check=True)
    with open(out_path, "rb") as fh:
        exe = fh.read()
    if decoy is None:
        return exe
    block = exe.index(STUB_MAGIC)
    start = int.from_bytes(exe[block + 8:block + 12], "little")
    exe = bytearray(exe[:start] + decoy + exe[start:])
    exe[block + 8:block + 12] = (start + len(decoy)).to_bytes(4, "little")
    return bytes(exe)


def run_host(directory, scenario):
    """The console bytes and the exit code. The error output (where the
    host's shell complains about the batch's DOS-only lines) is not part of
    the console."""
    keys_path = os.devnull if scenario.from_nul else os.path.join(directory,
                                                                  KEYS)
    with open(keys_path, "rb") as keys:
        done = subprocess.run([os.path.join(".", EXE)] + scenario.args,
                              cwd=directory, stdin=keys,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=30)
        console, rc = done.stdout, done.returncode
        if scenario.nested is not None:
            # The batch's second run, on the keys left over and the same
            # console.
            nested = subprocess.run([os.path.join(".", EXE)] + scenario.nested,
                                    cwd=directory, stdin=keys,
                                    stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, timeout=30)
            console += nested.stdout
    return console, rc


def check_after(directory, scenario):
    problems = []
    for path, want in scenario.after.items():
        full = os.path.join(directory, *path.split("\\"))
        if want is ABSENT:
            if os.path.lexists(full):
                problems.append("%s should not exist" % path)
        elif want is DIRECTORY:
            if not os.path.isdir(full):
                problems.append("%s should be a directory" % path)
        elif not os.path.isfile(full):
            problems.append("%s is missing" % path)
        else:
            with open(full, "rb") as fh:
                if fh.read() != want:
                    problems.append("%s has other contents" % path)
    return problems


def batch_lines(index, scenario):
    """The lines of the DOS batch that run one scenario and record its exit
    code in RC.TXT (IF with a redirection would create the file whatever
    the condition, hence the jumps)."""
    label = "S%02d" % index
    command = " ".join([EXE] + scenario.args)
    before, after = [], []
    if scenario.dos_version:
        before, after = ["VER SET " + scenario.dos_version], ["VER SET 5 0"]
    return ["CD \\" + scenario.name] + before + [
        "%s <%s >%s" % (command, "NUL" if scenario.from_nul else KEYS, OUT),
        "IF ERRORLEVEL 2 GOTO %sE2" % label,
        "IF ERRORLEVEL 1 GOTO %sE1" % label,
        "ECHO RC0>%s" % RC,
        "GOTO %sN" % label,
        ":%sE1" % label,
        "ECHO RC1>%s" % RC,
        "GOTO %sN" % label,
        ":%sE2" % label,
        "ECHO RC2>%s" % RC,
        ":%sN" % label,
    ] + after + ["CD \\"]


DOSBOX_CONF = """[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
"""


def run_dosbox(root, work, timeout):
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as fh:
        fh.write(DOSBOX_CONF)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               HOME=work)
    dosbox = subprocess.Popen(["dosbox", "-conf", conf, "-noconsole",
                               "-c", "mount c \"%s\"" % root, "-c", "c:",
                               "-c", "RUN.BAT", "-c", "exit"],
                              env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        dosbox.wait(timeout=timeout)
        return True
    except subprocess.TimeoutExpired:
        # Asked to quit, DOSBox still writes out the files it holds open.
        dosbox.terminate()
        try:
            dosbox.wait(timeout=10)
        except subprocess.TimeoutExpired:
            dosbox.kill()
            dosbox.wait()
        return False


def read_rc(directory):
    try:
        with open(os.path.join(directory, RC), "rb") as fh:
            text = fh.read().strip()
    except FileNotFoundError:
        return None
    return {b"RC0": 0, b"RC1": 1, b"RC2": 2}.get(text)


def show(data):
    return repr(data if len(data) < 400 else data[:400] + b"...")


def made_scenarios(tool, work):
    """Members made by sfxtool make at each level: real matches over the
    whole window, refills of the input buffer and rebuilds of the code."""
    files = {"TEXT.TXT": LONG * 3, "SUB\\DATA.BIN": BIG + LONG[:20000] + BIG}
    scenarios = []
    for level in ("fast", "default", "best"):
        source = os.path.join(work, "made", level)
        for name, data in files.items():
            path = os.path.join(source, *name.split("\\"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as fh:
                fh.write(data)
        archive = os.path.join(work, "made", level + ".exe")
        raw = os.path.join(work, "made", level + ".raw")
        subprocess.run([tool, "make", "-q", "--stub", "dos", "--level", level,
                        "-o", archive, source], check=True)
        subprocess.run([tool, "payload", archive, "-o", raw], check=True)
        with open(raw, "rb") as fh:
            payload_bytes = fh.read()
        scenarios.append(Scenario(
            "MADE" + level[0].upper(),
            "members made by sfxtool make at the %s level" % level,
            payload_bytes, 0, args=["-x"],
            after={"TEXT.TXT": files["TEXT.TXT"],
                   "SUB\\DATA.BIN": files["SUB\\DATA.BIN"]}))
    return scenarios


# Trees of names beyond ASCII that make converts into a DOS code page
# (--stub dos --codepage), for the host's suites (DOSBox cannot create such
# names): their payloads are wrapped onto each stub as they are, the code
# page's bytes, which the stub converts back into the names the tree had,
# directories and all. They are DOS names, as make takes them for DOS: 8.3,
# and no directory ends in a lead byte ("Ärger", not "Résumé").
CODE_PAGE_TREES = [
    ("cp437", {"café.txt": b"coffee\n", "Ärger\\naïve.txt": b"naive\n",
               "README.TXT": b"read me\n"}),
    ("cp932", {"説明.txt": b"explanation\n", "テスト\\b.txt": b"b\n",
               "日本\\一覧.txt": b"list\n", "README.TXT": b"read me\n"}),
]


def code_page_scenarios(tool, work):
    scenarios = []
    for code_page, files in CODE_PAGE_TREES:
        source = os.path.join(work, "pages", code_page)
        for name, data in files.items():
            path = os.path.join(source, *name.split("\\"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as fh:
                fh.write(data)
        archive = os.path.join(work, "pages", code_page + ".exe")
        raw = os.path.join(work, "pages", code_page + ".raw")
        subprocess.run([tool, "make", "-q", "--stub", "dos", "--codepage",
                        code_page, "-o", archive, source], check=True)
        subprocess.run([tool, "payload", archive, "-o", raw], check=True)
        with open(raw, "rb") as fh:
            payload_bytes = fh.read()
        for name in files:
            stored = name.encode(code_page)
            assert stored in payload_bytes, "%s not stored as %s" % (
                name, stored.hex(" "))
        for flat in (False, True):
            after = ({n.split("\\")[-1]: d for n, d in files.items()} if flat
                     else dict(files))
            s = Scenario(
                code_page.upper() + ("F" if flat else "X"),
                "a tree of %s names from make%s" % (
                    code_page.upper(), ", without directories" if flat else ""),
                payload_bytes, 0, args=[] if flat else ["-x"], after=after)
            s.code_page = code_page
            scenarios.append(s)
    return scenarios


def stored_path(original, mapping):
    """Where a file of the tree lands, from the list of short names that
    make --name-map wrote: its own line, else its directory's, else as it
    is."""
    if original in mapping:
        return mapping[original]
    if "/" not in original:
        return original
    parent, name = original.rsplit("/", 1)
    return stored_path(parent, mapping) + "\\" + name


def short_name_scenario(tool, work):
    """A tree of long names made with --dos-names map extracts under the
    short names, as the list of them says. The names are ASCII: DOSBox
    cannot create a name holding a byte of 0x80 or more."""
    files = {
        "Documentation/Read me first.txt": b"read me\r\n",
        "Documentation/GUIDE.TXT": b"guide\r\n",
        "Long name one.txt": b"one\r\n",
        "Long name two.txt": b"two\r\n",
        "report.html": b"<p>report</p>\r\n",
        "a+b=c.txt": b"reserved characters\r\n",
        "SUB/archive.tar.gz": b"cut extension\r\n",
    }
    for i in range(10):
        files["Chapter %d notes.txt" % i] = b"chapter %d\r\n" % i
    source = os.path.join(work, "short", "tree")
    for name, data in files.items():
        path = os.path.join(source, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(data)
    archive = os.path.join(work, "short", "short.exe")
    raw = os.path.join(work, "short", "short.raw")
    listed = os.path.join(work, "short", "map.txt")
    subprocess.run([tool, "make", "-q", "--stub", "dos", "--dos-names", "map",
                    "--name-map", listed, "-o", archive, source], check=True)
    subprocess.run([tool, "payload", archive, "-o", raw], check=True)
    with open(listed, encoding="utf-8") as fh:
        mapping = dict(line.split("\t") for line in fh.read().splitlines())
    after = {stored_path(name, mapping): data for name, data in files.items()}
    assert after["CHAPT~10.TXT"] == b"chapter 9\r\n"
    assert all(len(part) <= 12 for path in after for part in path.split("\\"))
    with open(raw, "rb") as fh:
        payload_bytes = fh.read()
    return Scenario("SHORTNM", "long names made short by --dos-names map",
                    payload_bytes, 0, args=["-x"], after=after)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="sfxtool")
    parser.add_argument("--work", required=True, help="scratch directory")
    parser.add_argument("--timeout", type=int, default=120)
    args = parser.parse_args()

    if shutil.which("dosbox") is None:
        print("dosbox is not installed (scripts/setup.sh installs it)")
        return 77

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    host_root = os.path.join(work, "host")
    dos_root = os.path.join(work, "dos")
    os.makedirs(os.path.join(work, "payloads"))
    os.makedirs(host_root)
    os.makedirs(dos_root)

    scenarios = (SCENARIOS + made_scenarios(args.tool, work) +
                 [short_name_scenario(args.tool, work)])
    lines = ["@ECHO OFF"]
    for index, scenario in enumerate(scenarios):
        assert len(scenario.name) <= 8 and scenario.name.isupper()
        payload_path = os.path.join(work, "payloads", scenario.name)
        with open(payload_path, "wb") as fh:
            fh.write(scenario.payload)
        host_exe = wrap(args.tool, "host", payload_path,
                        os.path.join(work, "payloads", scenario.name + ".h"),
                        scenario.fallback, scenario.decoy)
        dos_exe = wrap(args.tool, "dos", payload_path,
                       os.path.join(work, "payloads", scenario.name + ".d"),
                       scenario.fallback, scenario.decoy)
        prepare(os.path.join(host_root, scenario.name), scenario, host_exe)
        prepare(os.path.join(dos_root, scenario.name), scenario, dos_exe)
        lines += batch_lines(index, scenario)
    lines.append("EXIT")
    with open(os.path.join(dos_root, "RUN.BAT"), "wb") as fh:
        fh.write(("\r\n".join(lines) + "\r\n").encode("ascii"))

    host_results = {}
    for scenario in scenarios:
        host_results[scenario.name] = run_host(
            os.path.join(host_root, scenario.name), scenario)
    if not run_dosbox(dos_root, work, args.timeout):
        print("DOSBox did not finish within %d s: a scenario hangs"
              % args.timeout)

    failures = 0
    for scenario in scenarios:
        host_dir = os.path.join(host_root, scenario.name)
        dos_dir = os.path.join(dos_root, scenario.name)
        host_out, host_rc = host_results[scenario.name]
        problems = []
        dos_rc = read_rc(dos_dir)
        if not os.path.exists(os.path.join(dos_dir, OUT)):
            problems.append("not reached: an earlier scenario hangs")
        elif dos_rc is None:
            problems.append("no exit code recorded: the run did not finish")
        else:
            with open(os.path.join(dos_dir, OUT), "rb") as fh:
                dos_out = fh.read()
            if scenario.host_refuses:
                if host_out != b"" or host_rc != 1:
                    problems.append("the host did not refuse: %s, exit "
                                    "code %d" % (show(host_out), host_rc))
                host_out, host_rc = dos_out, dos_rc
            if dos_out != host_out:
                problems.append("console differs\n    DOS:  %s\n    host: %s"
                                % (show(dos_out), show(host_out)))
            if dos_rc != host_rc:
                problems.append("exit code: DOS %d, host %d"
                                % (dos_rc, host_rc))
            host_tree, dos_tree = tree(host_dir), tree(dos_dir)
            for path in sorted(set(host_tree) | set(dos_tree)):
                if path not in dos_tree:
                    problems.append("only the host has " + path)
                elif path not in host_tree:
                    problems.append("only DOS has " + path)
                elif dos_tree[path] != host_tree[path]:
                    problems.append("contents differ: " + path)
        if host_rc != scenario.expect_rc and not scenario.host_refuses:
            problems.append("exit code %d, expected %d"
                            % (host_rc, scenario.expect_rc))
        problems += ["DOS: " + p for p in check_after(dos_dir, scenario)]
        problems += ["host: " + p for p in check_after(host_dir, scenario)]
        status = "FAIL" if problems else "ok"
        print("%-4s %-8s %s" % (status, scenario.name, scenario.what))
        for problem in problems:
            print("     " + problem)
        failures += bool(problems)

    print("%d of %d scenarios failed" % (failures, len(scenarios)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
