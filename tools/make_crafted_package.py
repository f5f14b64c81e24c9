#!/usr/bin/env python3
"""Makes a package archive that no archiver writes but that is valid, for the interrupt test
and the extraction benchmark: the descriptor NAME.INI (stored), then the module CHAIN.TXT
(with its Crc key), whose level-1 header is followed by LINKS extension headers of three bytes
each (comments without text) before its data, then MEMBERS modules ZEROnnn.TXT of SIZE zero
bytes each (at most 2^31 - 1, rounded down to one more than a multiple of 3), coded as a
literal and matches of three bytes at distance one: about 40 bytes in the archive per MB.
Their Crc keys do not match, so that the check decodes each of them whole and then refuses
the package. Every module goes to the language directory GB.

    tools/make_crafted_package.py OUT_DIR/NAME.LZH LINKS MEMBERS SIZE
"""
import binascii
import os
import struct
import sys
import zlib

TIME = 0x2A4320A3  # 3 February 2001, 04:05:06


def lha_crc16(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = crc >> 1 ^ 0xA001 if crc & 1 else crc >> 1
    return crc


class Bits:
    def __init__(self):
        self.text = []

    def put(self, value, count):
        self.text.append(format(value, '0%db' % count))
        return self

    def bytes(self):
        bits = ''.join(self.text)
        bits += '0' * (-len(bits) % 8)
        return int(bits, 2).to_bytes(len(bits) // 8, 'big') if bits else b''


def literals(data):
    """A -lh5- block of literals, each byte value coded in eight bits."""
    bits = Bits().put(len(data), 16).put(0, 5).put(10, 5).put(256, 9).put(0, 4).put(0, 4)
    for b in data:
        bits.put(b, 8)
    return bits.bytes()


def zero_matches(size):
    """-lh5- blocks of single codes: a literal zero, then matches of 3 bytes at distance 1,
    65535 a block, the last block as long as the rest needs."""
    bits = Bits().put(1, 16).put(0, 5).put(0, 5).put(0, 9).put(0, 9).put(0, 4).put(0, 4)
    left = size - 1  # a multiple of 3: no match reaches past the end
    while left > 0:
        codes = min(65535, (left + 2) // 3)
        bits.put(codes, 16).put(0, 5).put(0, 5).put(0, 9).put(256, 9).put(0, 4).put(0, 4)
        left -= 3 * codes
    return bits.bytes()


def header(name, method, packed_size, original, crc, level=0, first_extension=0):
    name = name.encode()
    body = method + struct.pack('<IIIBBB', packed_size, original, TIME, 0x20, level, len(name))
    body += name + struct.pack('<H', crc)
    if level == 1:
        body += b'M' + struct.pack('<H', first_extension)
    return bytes([len(body), sum(body) & 0xFF]) + body


def member(name, data):
    return header(name, b'-lh0-', len(data), len(data), lha_crc16(data)) + data


def descriptor(package, modules):
    lines = ['[Package]', 'Name=Crafted package', 'Version=1.0', '[Veldrak]', 'Version=3.0B',
             'Language=GB']
    for i, (module, crc) in enumerate(modules):
        lines += ['[Module-%d]' % (i + 1), 'Name=' + module, 'Action=ADD', 'Crc=' + crc,
                  'Type=TXT']
    return member(package + '.INI', ''.join(line + '\r\n' for line in lines).encode())


def main():
    out, links, members, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    package = os.path.splitext(os.path.basename(out))[0].upper()
    text = b'after the chain\r\n'
    packed = literals(text)
    chain = b'\x3f\x03\x00' * (links - 1) + b'\x3f\x00\x00' if links > 0 else b''
    modules = [('CHAIN.TXT', '%04X %08X' % (binascii.crc_hqx(text, 0), zlib.crc32(text)))]
    body = header('CHAIN.TXT', b'-lh5-', len(chain) + len(packed), len(text), lha_crc16(text), 1,
                  3 if links > 0 else 0) + chain + packed
    size -= (size - 1) % 3
    packed = zero_matches(size)
    for i in range(members):
        name = 'ZERO%03d.TXT' % i
        modules.append((name, '1234 89ABCDEF'))
        body += header(name, b'-lh5-', len(packed), size, 0) + packed  # the CRC of zeros: 0
    with open(out, 'wb') as f:
        f.write(descriptor(package, modules) + body + b'\0')


main()
