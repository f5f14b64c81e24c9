#!/usr/bin/env python3
"""Patches the member headers of an LHA archive (header levels 0 and 1) for test fixtures.

usage: lha_patch.py IN OUT OPERATION...

Headers are numbered from 0 in file order (directory entries included). Operations, applied
in order; every header change except `raw` recomputes the header checksum and, for a level-1
header that has one, the header CRC-16 kept in extension header 00h:

  os=I:C          operating-system byte of level-1 header I becomes character C
  method=I:M      method of header I becomes the five characters M (e.g. -lh1-)
  level=I:N       header level byte of header I becomes N
  attr=I:X        attribute byte (offset 19) of header I becomes hexadecimal X
  packed=I:D      packed-size field of header I changes by D (decimal, may be negative)
  sizes=I:D       packed-size and original-size fields of header I change by D
  name=I:NAME     header I gets the name NAME (the header is rebuilt with the new length)
  raw=I:OFF:X     byte at offset OFF of header I becomes hexadecimal X; nothing recomputed
  ext=I:K:X       type byte of extension header K of level-1 header I becomes hexadecimal X
  fix=I           only recomputes the checksum (and header CRC) of header I
  truncate=N      the archive is cut to N bytes (a negative N cuts that many from the end)
"""
import sys


def lha_crc16(data):
    value = 0
    for byte in data:
        value ^= byte
        for _ in range(8):
            value = (value >> 1) ^ 0xA001 if value & 1 else value >> 1
    return value


def le16(d, p):
    return d[p] | d[p + 1] << 8


def le32(d, p):
    return d[p] | d[p + 1] << 8 | d[p + 2] << 16 | d[p + 3] << 24


def put32(d, p, v):
    d[p:p + 4] = (v & 0xFFFFFFFF).to_bytes(4, "little")


class Header:
    """One member header: its offset and, for level 1, its extension headers."""

    def __init__(self, data, offset):
        self.offset = offset
        self.size = data[offset]
        self.level = data[offset + 20]
        self.name_length = data[offset + 21]
        self.extensions = []  # (offset of the type byte, size)
        if self.level == 1:
            size = le16(data, offset + 25 + self.name_length)
            p = offset + self.size + 2
            while size != 0 and p + size <= len(data):
                self.extensions.append((p, size))
                p += size
                size = le16(data, p - 2)

    def next_offset(self, data):
        return self.offset + self.size + 2 + le32(data, self.offset + 7)


def headers(data):
    result = []
    p = 0
    while p + 22 < len(data) and data[p] != 0:
        h = Header(data, p)
        result.append(h)
        p = h.next_offset(data)
    return result


def fix(data, h):
    base = h.offset
    data[base + 1] = sum(data[base + 2:base + 2 + h.size]) & 0xFF
    for p, size in h.extensions:
        if data[p] == 0x00 and size >= 5:
            end = h.extensions[-1][0] + h.extensions[-1][1]
            data[p + 1:p + 3] = b"\0\0"
            crc = lha_crc16(bytes(data[base:end]))
            data[p + 1:p + 3] = crc.to_bytes(2, "little")


def rename(data, h, name):
    base = h.offset
    tail = bytes(data[base + 22 + h.name_length:base + h.size + 2])  # CRC (and OS, size)
    new_name = name.encode("latin-1")
    header = bytes(data[base + 2:base + 21]) + bytes([len(new_name)]) + new_name + tail
    data[base:base + h.size + 2] = bytes([len(header), 0]) + header


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    data = bytearray(open(argv[1], "rb").read())
    for operation in argv[3:]:
        kind, _, argument = operation.partition("=")
        if kind == "truncate":
            n = int(argument)
            data = data[:n] if n >= 0 else data[:len(data) + n]
            continue
        parts = argument.split(":", 2)
        h = headers(data)[int(parts[0])]
        base = h.offset
        if kind == "os":
            data[base + 24 + h.name_length] = ord(parts[1])
        elif kind == "method":
            data[base + 2:base + 7] = parts[1].encode("latin-1")
        elif kind == "level":
            data[base + 20] = int(parts[1])
        elif kind == "attr":
            data[base + 19] = int(parts[1], 16)
        elif kind == "packed":
            put32(data, base + 7, le32(data, base + 7) + int(parts[1]))
        elif kind == "sizes":
            put32(data, base + 7, le32(data, base + 7) + int(parts[1]))
            put32(data, base + 11, le32(data, base + 11) + int(parts[1]))
        elif kind == "name":
            rename(data, h, parts[1])
            h = Header(data, base)
        elif kind == "raw":
            data[base + int(parts[1])] = int(parts[2], 16)
            continue
        elif kind == "fix":
            pass
        elif kind == "ext":
            data[h.extensions[int(parts[1])][0]] = int(parts[2], 16)
            continue
        else:
            sys.exit("unknown operation: " + operation)
        fix(data, h)
    open(argv[2], "wb").write(data)


if __name__ == "__main__":
    main(sys.argv)
