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
