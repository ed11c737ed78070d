#!/usr/bin/env python3
"""Writes the small archives of tests/data and their INDEX.

Each archive is a bare payload (keyword, members, end byte), as
"sfxtool payload" writes one. The C++ tests (tests/GoldenData.h), the
command-line tests (tests/cli) and the DOSBox suite (tests/dos) read them,
so they are kept in the repository byte for byte; after a change here, run

    python3 tests/data/make_data.py

and commit what it wrote.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
from payload import (ABC, ABC13, BATCH, BIG, SPACES, compressed,  # noqa: E402
                     member, payload)

# The file, what it shows, its bytes.
ARCHIVES = [
    ("stored.raw",
     "stored members: A.TXT, SUB\\BIG.BIN of 10000 bytes (three blocks, three "
     "dots; the stored directory is dropped without -x), and EMPTY.DAT, empty",
     payload(b"", member(b"A.TXT", b"first\r\n"),
             member(b"SUB\\BIG.BIN", BIG), member(b"EMPTY.DAT", b""))),
    ("compressed.raw",
     "compressed members: ABC.TXT of literals, ABC13.TXT with a match that "
     "overlaps itself, SPACES.TXT with a match into the 60 preset spaces; "
     "then BIG.BIN stored",
     payload(b"", compressed(b"ABC.TXT", ABC), compressed(b"ABC13.TXT", ABC13),
             compressed(b"SPACES.TXT", SPACES), member(b"BIG.BIN", BIG))),
    ("crc-error.raw",
     "a CRC error: GOOD.TXT, then BAD.BIN whose stored CRC (1234) is wrong, "
     "which is deleted and ends the run with exit code 1, then LATER.TXT, "
     "never reached",
     payload(b"", member(b"GOOD.TXT", b"good\r\n"),
             member(b"BAD.BIN", BIG, crc=0x1234),
             member(b"LATER.TXT", b"not reached\r\n"))),
    ("header-error.raw",
     "a header error: GOOD.TXT, then BAD.TXT whose header checksum is one too "
     "high: Header Error, exit code 1",
     payload(b"", member(b"GOOD.TXT", b"good\r\n"),
             member(b"BAD.TXT", b"bad\r\n", checksum_delta=1))),
    ("message.raw",
     "the message member, then A.TXT: Y goes on to extract A.TXT, N ends the "
     "run with exit code 0",
     payload(b"", member(b"!", b"Read me first.\r\n"),
             member(b"A.TXT", b"after the message\r\n"))),
    ("autorun.raw",
     "keyword GO, A.TXT, then the auto-run batch, which makes the directory "
     "RAN and runs T.EXE -eRAN\\NEST: run only when the last free word of the "
     "command line is GO",
     payload(b"GO", member(b"A.TXT", b"a\r\n"), BATCH)),
]


def main():
    for name, _, data in ARCHIVES:
        with open(os.path.join(HERE, name), "wb") as fh:
            fh.write(data)
    width = max(len(name) for name, _, _ in ARCHIVES)
    lines = ["# Small archives kept as files: bare payloads (keyword, members, "
             "end byte),",
             "# written by make_data.py. Each line: the file, then what it "
             "shows."]
    lines += ["%-*s  %s" % (width, name, what) for name, what, _ in ARCHIVES]
    with open(os.path.join(HERE, "INDEX"), "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
