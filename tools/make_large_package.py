#!/usr/bin/env python3
"""Makes a large package archive with jlha (Debian jlha-utils) for the interrupt test and the
installation benchmark: NAME.LZH in OUT_DIR, with the descriptor NAME.INI and MEMBERS module
files of about TOTAL_BYTES together, text and binary in turn, each module with its Crc key
given. Text modules (Mnnn.TXT, type TXT) go to the language directory GB, binary ones
(Mnnn.BIN) to the new subdirectory BIN of the Veldrak directory.

    tools/make_large_package.py OUT_DIR NAME MEMBERS TOTAL_BYTES
"""
import binascii
import itertools
import os
import random
import subprocess
import sys
import tempfile
import zlib

out_dir, name, members, total = sys.argv[1], sys.argv[2].upper(), int(sys.argv[3]), int(sys.argv[4])
random.seed(13)
size = max(1, total // members)

# Text: words of a 5000-word vocabulary with Zipf frequencies, in CR LF lines.
words = [''.join(random.choice('etaoinshrdlucmfwypvbgkjqxz') for _ in range(random.randint(2, 9)))
         for _ in range(5000)]
cumulative = list(itertools.accumulate(1.0 / rank for rank in range(1, len(words) + 1)))


def text(n):
    drawn = random.choices(words, cum_weights=cumulative, k=n // 4)
    out, at = [], 0
    while at < len(drawn):
        count = random.randint(4, 14)
        out.append(' '.join(drawn[at:at + count]) + '\r\n')
        at += count
    return ''.join(out).encode('ascii')[:n]


# Binary: what a program file looks like to a compressor, runs of code-like bytes with
# repeated fragments and tables, and a quarter that does not compress at all.
def binary(n):
    out = bytearray()
    while len(out) < n:
        kind = random.random()
        if kind < 0.25:
            out += random.randbytes(random.randint(64, 2048))
        elif kind < 0.6 and len(out) > 256:
            start = random.randrange(len(out) - 128)
            out += out[start:start + random.randint(16, 128)]
        else:
            out += bytes(random.choices(b'\x00\x01\x8b\x89\xe8\xff\x48\x0f',
                                        k=random.randint(16, 256)))
    return bytes(out[:n])


with tempfile.TemporaryDirectory() as work:
    modules = []
    files = []
    for i in range(members):
        is_text = i % 2 == 0
        file = 'M%03d.%s' % (i, 'TXT' if is_text else 'BIN')
        data = text(size) if is_text else binary(size)
        with open(os.path.join(work, file), 'wb') as f:
            f.write(data)
        crc = '%04X %08X' % (binascii.crc_hqx(data, 0), zlib.crc32(data))
        module = ['[Module-%d]' % (i + 1), 'Name=' + file, 'Action=ADD', 'Crc=' + crc]
        module += ['Type=TXT'] if is_text else ['NewName=BIN\\' + file]
        modules += module
        files.append(file)
    descriptor = ['[Package]', 'Name=Large package', 'Version=1.0', '[Veldrak]', 'Version=3.0B',
                  'Language=GB'] + modules
    with open(os.path.join(work, name + '.INI'), 'w', newline='') as f:
        f.write(''.join(line + '\r\n' for line in descriptor))
    for file in files + [name + '.INI']:
        os.utime(os.path.join(work, file), (981173106, 981173106))  # 3 February 2001
    subprocess.run(['jlha', 'a0o5', name + '.LZH', name + '.INI'] + files, cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.replace(os.path.join(work, name + '.LZH'), os.path.join(out_dir, name + '.LZH'))
