"""Payloads of self-extracting files: the keyword, the members, the end byte."""

import struct


def crc16(data: bytes) -> int:
    """CRC-16/ARC: reflected polynomial 0xA001, starting at 0."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def member(name: bytes, data: bytes, *, method: int = 0, unpacked: bytes = None,
           crc: int = None, attribute: int = 0x20, time: int = 0x6000,
           date: int = 0x5A21, checksum_delta: int = 0,
           method_id: bytes = None) -> bytes:
    """One member: header and data. For method 1, data is the packed stream
    and unpacked the bytes it decodes to; crc defaults to theirs."""
    if unpacked is None:
        unpacked = data
    if crc is None:
        crc = crc16(unpacked)
    ident = method_id if method_id is not None else b"-zq%d-" % method
    rest = (ident + struct.pack("<IIHHBBB", len(data), len(unpacked), time,
                                date, attribute, 1, len(name))
            + name + struct.pack("<H", crc))
    checksum = (sum(rest) + checksum_delta) & 0xFF
    return bytes([len(rest), checksum]) + rest + data


def payload(keyword: bytes, *members: bytes, end: bool = True) -> bytes:
    return keyword + b"\0" + b"".join(members) + (b"\0" if end else b"")


def compressed(name: bytes, stream) -> bytes:
    """A method-1 member of a stream given with the bytes it decodes to."""
    packed, unpacked = stream
    return member(name, packed, method=1, unpacked=unpacked)


# Member data that the DOSBox suite and the small archives of tests/data
# (make_data.py) share.

# Compressed streams with the bytes they decode to.
ABC = (bytes.fromhex("F6FBBDE0"), b"abc")
ABC13 = (bytes.fromhex("F6FBBDF26020"), b"abcabcabcabca")
SPACES = (bytes.fromhex("C51D80"), b" " * 60)

# Large enough for several blocks of 4096 bytes, and so several dots.
BIG = bytes((i * 7 + i // 251) & 0xFF for i in range(10000))

# The auto-run batch makes a directory, the same command for DOS's command
# interpreter and for the host's shell (which reports "@echo" as unknown on
# its error output, which is not compared). Then, on DOS, it runs the
# extractor once more, which loads where the first one gave its memory back
# and clears its work area there: the first one must survive that to end
# with exit code 0. The host's shell finds no "T.EXE" in its search path;
# the DOSBox suite makes that second run on the host itself
# (Scenario.nested).
NESTED = ["-eRAN\\NEST"]
BATCH_TEXT = (b"@echo off\nmkdir RAN\n" + " ".join(["T.EXE"] + NESTED).encode()
              + b"\n")
BATCH = member(b"AUTOVOXT.BAT", BATCH_TEXT)


class _AdaptiveTree:
    """The adaptive code of compressed members, kept as the decoder keeps
    it: positions in sibling order, children at 2m and 2m + 1."""

    SYMBOLS = 314
    NODES = 2 * SYMBOLS - 1
    ROOT = NODES - 1

    def __init__(self):
        n, s = self.NODES, self.SYMBOLS
        self.freq = [0] * (n + 1)
        self.child = [0] * n
        self.parent = [0] * (n + s)
        for sym in range(s):
            self.freq[sym] = 1
            self.child[sym] = n + sym
            self.parent[n + sym] = sym
        for j in range(s, n):
            i = 2 * (j - s)
            self.freq[j] = self.freq[i] + self.freq[i + 1]
            self.child[j] = i
            self.parent[i] = self.parent[i + 1] = j
        self.freq[n] = 0xFFFF
        self.parent[self.ROOT] = 0

    def code(self, symbol):
        """The bits that lead from the root to the symbol's leaf."""
        bits = []
        p = self.parent[self.NODES + symbol]
        while p != self.ROOT:
            bits.append(p & 1)
            p = self.parent[p]
        return bits[::-1]

    def _link(self, x, p):
        self.parent[x] = p
        if x < self.NODES:
            self.parent[x + 1] = p

    def update(self, symbol):
        if self.freq[self.ROOT] >= 0x8000:
            self._rebuild()
        p = self.parent[self.NODES + symbol]
        while True:
            if self.freq[p] == self.freq[p + 1]:
                q = p + 1
                while self.freq[q + 1] == self.freq[p]:
                    q += 1
                x, y = self.child[p], self.child[q]
                self._link(x, q)
                self._link(y, p)
                self.child[q], self.child[p] = x, y
                p = q
            self.freq[p] += 1
            p = self.parent[p]
            if p == 0:
                return

    def _rebuild(self):
        n, s = self.NODES, self.SYMBOLS
        j = 0
        for p in range(n):
            if self.child[p] >= n:
                self.freq[j] = (self.freq[p] + 1) // 2
                self.child[j] = self.child[p]
                j += 1
        for j in range(s, n):
            i = 2 * (j - s)
            f = self.freq[i] + self.freq[i + 1]
            k = j - 1
            while f < self.freq[k]:
                k -= 1
            self.freq[k + 2:j + 1] = self.freq[k + 1:j]
            self.child[k + 2:j + 1] = self.child[k + 1:j]
            self.freq[k + 1] = f
            self.child[k + 1] = i
        for p in range(n):
            self._link(self.child[p], p)


def pack_literals(data: bytes) -> bytes:
    """A compressed stream that codes every byte as a literal, with no
    matches: enough to drive the input buffer, the window and the code's
    rebuild through long members."""
    tree = _AdaptiveTree()
    bits = []
    for byte in data:
        bits += tree.code(byte)
        tree.update(byte)
    bits += [0] * (-len(bits) % 8)
    return bytes(int("".join(map(str, bits[i:i + 8])), 2)
                 for i in range(0, len(bits), 8))
