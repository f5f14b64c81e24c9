#!/usr/bin/env python3
"""Makes the packages and Veldrak trees of the scale benchmark (bench/scale_bench.sh).

    tools/make_scale_tree.py package OUT_DIR NAME MODULES
        NAME.LZH (made with jlha, Debian jlha-utils): MODULES small text modules Dnnn.TXT of
        type DOC (to the language directory GB), each with its Crc key given and an entry
        for the catalog GB\\MU-DOC.CAT added at the end ("Catalog0=GB:MU-DOC.CAT>:...").
    tools/make_scale_tree.py tree OUT_DIR CATALOG_LINES SCRIPT_LINES [PACKAGE...]
        A Veldrak tree C\\VELDRAK in OUT_DIR: language GB, the catalog GB\\MU-DOC.CAT of
        CATALOG_LINES lines (7 header lines, then entries of files of its directory), the
        CRC script LHA\\CRC-GB.BAT of SCRIPT_LINES lines (a header, a sorted block of
        CALC-CRC lines, a footer), the packages copied to PKG, and KEM.INI naming them with
        both logs.
    tools/make_scale_tree.py descriptor OUT_DIR NAME LINES
        NAME.LZH whose descriptor has one module and a comment section of LINES lines for
        the language D (so the GB tree reads them but never shows them).
    tools/make_scale_tree.py messages FILE LINES
        A message file of LINES numbered lines, the program's own texts first, then
        numbers from 3000 to 31999 in ascending order (each given several times).
"""
import binascii
import os
import subprocess
import sys
import tempfile
import zlib

DATE = 981173106  # 3 February 2001


def write_lines(path, lines):
    with open(path, 'w', newline='') as f:
        f.write(''.join(line + '\r\n' for line in lines))


def archive(out_dir, name, descriptor, files):
    """NAME.LZH in OUT_DIR from the descriptor lines and {file name: bytes}."""
    with tempfile.TemporaryDirectory() as work:
        write_lines(os.path.join(work, name + '.INI'), descriptor)
        for file, data in files.items():
            with open(os.path.join(work, file), 'wb') as f:
                f.write(data)
        for file in list(files) + [name + '.INI']:
            os.utime(os.path.join(work, file), (DATE, DATE))
        subprocess.run(['jlha', 'a0o5', name + '.LZH', name + '.INI'] + list(files), cwd=work,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.replace(os.path.join(work, name + '.LZH'), os.path.join(out_dir, name + '.LZH'))


def header(name):
    return ['[Package]', 'Name=' + name, 'Version=1.0', '[Veldrak]', 'Version=3.0B',
            'Language=GB']


def package(out_dir, name, modules):
    descriptor, files = header('Scale ' + name), {}
    for i in range(modules):
        file = 'D%03d.TXT' % i
        data = ('document %d of the scale package\r\n' % i).encode('ascii')
        files[file] = data
        crc = '%04X %08X' % (binascii.crc_hqx(data, 0), zlib.crc32(data))
        descriptor += ['[Module-%d]' % (i + 1), 'Name=' + file, 'Type=DOC', 'Action=ADD',
                       'Crc=' + crc, 'Catalog0=GB:MU-DOC.CAT>:#FullModuleName!,Document %d' % i]
    archive(out_dir, name, descriptor, files)


def tree(out_dir, catalog_lines, script_lines, packages):
    veldrak = os.path.join(out_dir, 'C', 'VELDRAK')
    for sub in ('GB', 'LHA', 'PKG'):
        os.makedirs(os.path.join(veldrak, sub), exist_ok=True)
    with open(os.path.join(veldrak, 'VELDRAK.EXE'), 'wb') as f:
        f.write(b'MZ')
    write_lines(os.path.join(veldrak, 'GB', 'MU-DOC.CAT'),
                ['Catalog header %d' % n for n in range(1, 8)] +
                ['OLD%05d.TXT,Old document %d' % (n, n) for n in range(catalog_lines - 7)])
    # The script's own files sort before the language directory's: the new lines go into
    # the block, after the old ones.
    write_lines(os.path.join(veldrak, 'LHA', 'CRC-GB.BAT'),
                ['@ECHO OFF', 'REM Veldrak file check'] +
                ['CALC-CRC %-42s0000  00000000' % ('..\\A\\F%05d.PRG' % n)
                 for n in range(script_lines - 3)] + ['ECHO done'])
    for path in packages:
        with open(path, 'rb') as src, \
                open(os.path.join(veldrak, 'PKG', os.path.basename(path)), 'wb') as dst:
            dst.write(src.read())
    write_lines(os.path.join(veldrak, 'KEM.INI'),
                ['[Veldrak]', 'Version=3.0B', 'Language=GB', '[Quom]', 'Format=1',
                 'SourceDir=C:\\VELDRAK\\PKG\\',
                 'Files=' + ','.join(os.path.basename(p) for p in packages),
                 'LogFile1=C:\\VELDRAK\\KEM.LOG', 'LogFile2=C:\\VELDRAK\\INSTALL.LOG'])


def descriptor(out_dir, name, lines):
    data = b'one module\r\n'
    crc = '%04X %08X' % (binascii.crc_hqx(data, 0), zlib.crc32(data))
    comment = ['%d=Comment line %d of a long descriptor' % (n, n) for n in range(1, lines + 1)]
    archive(out_dir, name, header('Long ' + name) + ['[Comment-D]'] + comment +
            ['[Module-1]', 'Name=ONE.TXT', 'Type=TXT', 'Action=ADD', 'Crc=' + crc],
            {'ONE.TXT': data})


def messages(path, lines):
    own = ['0 ?', '1 version', '1000 The installation did not complete.', '1001 Press Enter',
           '1002 Install', '1003 Package', '1004 in', '1005 not installed',
           '1006 installed', '1007 other versions', '1008 other languages', '1010 Package',
           '1011 Version', '1012 Author', '1013 Date', '2000 No package installed',
           '2001 One package installed', '2002 Installed:', '2003 packages', '2004 Done',
           '2005 Bye']
    count = lines - len(own)
    write_lines(path, own + ['%d Message text number %d' % (3000 + n * 29000 // count, n)
                             for n in range(count)])


if __name__ == '__main__':
    kind, args = sys.argv[1], sys.argv[2:]
    if kind == 'package':
        package(args[0], args[1].upper(), int(args[2]))
    elif kind == 'tree':
        tree(args[0], int(args[1]), int(args[2]), args[3:])
    elif kind == 'descriptor':
        descriptor(args[0], args[1].upper(), int(args[2]))
    elif kind == 'messages':
        messages(args[0], int(args[1]))
    else:
        sys.exit(__doc__)
