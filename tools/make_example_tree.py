#!/usr/bin/env python3
"""Writes the generated files of the example Veldrak tree in examples/veldrak/.

usage: make_example_tree.py

The tree is that of an installed Veldrak 3.0B with the languages D, GB and NL: the help file,
the language directories with their DATA, OUTPUT, PRINTER and WEBSITE directories, a
compiled report in OUTPUT\\COMPILED, every catalog file that 3.0B has (7 header lines, then
the entries), and the CRC scripts LHA\\CRC-D.BAT, CRC-GB.BAT and CRC-NL.BAT, whose CALC-CRC
lines hold the real checksums of the files they check. VELDRAK.EXE and the message files
KEM.TXT are written by hand and left alone. Running it again gives the same files.
"""

import binascii
import os
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "veldrak")
LANGUAGES = ("D", "GB", "NL")


def write(relative, lines):
    """Writes the lines, each ended by CR LF, as bytes in code page 437."""
    path = os.path.join(ROOT, *relative.split("\\"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(b"".join(line.encode("cp437") + b"\r\n" for line in lines))


def read(relative):
    with open(os.path.join(ROOT, *relative.split("\\")), "rb") as data:
        return data.read()


# Texts of the tree, by language.
TEXT = {
    "help": ["Veldrak 3.0B help", "", "F1 shows this help in every window."],
    "D": {
        "readme": ["Veldrak 3.0B, deutsche Ausgabe", "",
                   "Die Hilfe ist unter F1 zu finden."],
        "layouts": ["[Standard]", "Papier=A4", "Rand=20"],
        "printer": ["Drucker=Standard", "Zeilen=66"],
        "website": ["<html><body>Veldrak</body></html>"],
        "data": ["Kunden", "Lieferanten"],
        "manual": "Handbuch", "readme_entry": "Bitte zuerst lesen", "help_entry": "Hilfe",
        "standard": "Standard", "customers": "Kunden", "list": "Adressliste",
        "by_name": "Nach Namen", "by_city": "Nach Ort", "select_all": "Alle",
        "printer_entry": "Standarddrucker", "index": "Startseite",
    },
    "GB": {
        "readme": ["Veldrak 3.0B, English edition", "", "Press F1 for help."],
        "layouts": ["[Standard]", "Paper=A4", "Margin=20"],
        "printer": ["Printer=Standard", "Lines=66"],
        "website": ["<html><body>Veldrak</body></html>"],
        "data": ["Customers", "Suppliers"],
        "manual": "Manual", "readme_entry": "Read me first", "help_entry": "Help",
        "standard": "Standard", "customers": "Customers", "list": "Address list",
        "by_name": "By name", "by_city": "By city", "select_all": "All",
        "printer_entry": "Standard printer", "index": "Home page",
    },
    "NL": {
        "readme": ["Veldrak 3.0B, Nederlandse uitgave", "", "Druk op F1 voor hulp."],
        "layouts": ["[Standaard]", "Papier=A4", "Marge=20"],
        "printer": ["Printer=Standaard", "Regels=66"],
        "website": ["<html><body>Veldrak</body></html>"],
        "data": ["Klanten", "Leveranciers"],
        "manual": "Handleiding", "readme_entry": "Eerst lezen", "help_entry": "Hulp",
        "standard": "Standaard", "customers": "Klanten", "list": "Adreslijst",
        "by_name": "Op naam", "by_city": "Op plaats", "select_all": "Alle",
        "printer_entry": "Standaardprinter", "index": "Startpagina",
    },
}

# The catalogs of Veldrak 3.0B: what each lists, and its entries (text keys of TEXT[language]
# after the comma). Keys are file names relative to the catalog's directory.
CATALOGS = [
    ("BAR-BLK.CAT", "blocks of the button bar", [("OUTPUT\\STANDARD.BLK", "standard")]),
    ("BAR-VTX.CAT", "reports of the button bar", [("OUTPUT\\STANDARD.VTX", "standard")]),
    ("BARN-VTX.CAT", "reports of the second button bar", [("OUTPUT\\STANDARD.VTX", "standard")]),
    ("CUMBRELS.CAT", "definitions", [("STANDARD.DEF", "standard")]),
    ("DOM-BLK.CAT", "text blocks", [("OUTPUT\\STANDARD.BLK", "standard")]),
    ("DOM-VTX.CAT", "reports of the documents", [("OUTPUT\\STANDARD.VTX", "standard")]),
    ("DUST.CAT", "printer drivers", [("PRINTER\\STANDARD.PRN", "printer_entry")]),
    ("FLOWSTER.CAT", "programs of the Tools menu", [("..\\VELDRAK.EXE", "standard")]),
    ("KX-PLINS.CAT", "help and extensions", [("..\\VELDRAK.HLP", "help_entry")]),
    ("MU-DOC.CAT", "documents of the Documents menu", [("README.TXT", "readme_entry")]),
    ("MU-LST-1.CAT", "lists", [("OUTPUT\\STANDARD.LST", "list")]),
    ("MU-LST-2.CAT", "lists of the second menu", [("OUTPUT\\STANDARD.LST", "list")]),
    ("MU-SEL-1.CAT", "selections", [("ALL", "select_all")]),
    ("MU-SEL-2.CAT", "selections of the second menu", [("ALL", "select_all")]),
    ("MU-SOR-1.CAT", "sort orders", [("NAME", "by_name"), ("CITY", "by_city")]),
    ("MU-SOR-2.CAT", "sort orders of the second menu", [("NAME", "by_name")]),
    ("MU-VTX-1.CAT", "reports", [("OUTPUT\\STANDARD.VTX", "standard")]),
    ("MU-VTX-2.CAT", "reports of the second menu", [("OUTPUT\\STANDARD.VTX", "standard")]),
    ("NORVAST.CAT", "printer settings", [("PRINTER\\STANDARD.PRN", "printer_entry")]),
    ("VELDRAK.CAT", "data bases", [("DATA\\VELDRAK", "customers")]),
    ("XANTO.CAT", "programs of the Start menu", [("..\\VELDRAK.EXE", "standard")]),
]


def catalog(name, contents, language, entries):
    header = [
        "; VELDRAK catalog file " + name + ", language " + language,
        "; Contents: " + contents,
        "; Every line after these 7 header lines is one entry: a key, a comma",
        "; and the text shown; a key naming a file is relative to this directory.",
        "; The Veldrak set-up and KEM keep these 7 lines and add, replace or",
        "; append the entries.",
        ";",
    ]
    return header + [key + "," + TEXT[language][text] for key, text in entries]


def crc_line(path, data):
    """A CALC-CRC line as KEM writes it: the checksums from column 52 on."""
    crc16 = "%04X" % binascii.crc_hqx(data, 0)
    crc32 = "%08X" % (zlib.crc32(data) & 0xFFFFFFFF)
    line = ("CALC-CRC " + path).ljust(51)
    return line + crc16 + "  " + crc32


def crc_key(path):
    """The order of the CALC-CRC lines: the path below C:\\VELDRAK\\LHA\\ resolved, a blank
    after its last backslash, so the files of a directory come before its subdirectories."""
    parts = ["VELDRAK", "LHA"]
    for part in path.split("\\"):
        if part == "..":
            parts.pop()
        else:
            parts.append(part)
    return "\\".join(parts[:-1]) + "\\ " + parts[-1]


def crc_script(language, checked):
    lines = [crc_line(path, read(path.replace("..\\", ""))) for path in checked]
    lines.sort(key=lambda line: crc_key(line[9:].split()[0]))
    return [
        "@ECHO OFF",
        "REM Checks the installed Veldrak files of language " + language + ".",
        "REM CALC-CRC file CRC-16 CRC-32: KEM keeps these lines sorted.",
        "CD \\VELDRAK\\LHA",
    ] + lines + [
        "IF ERRORLEVEL 1 GOTO DAMAGED",
        "ECHO All files are intact.",
        "GOTO END",
        ":DAMAGED",
        "ECHO A file is damaged: install it again.",
        ":END",
    ]


def main():
    write("VELDRAK.HLP", TEXT["help"])
    for language in LANGUAGES:
        texts = TEXT[language]
        write(language + "\\README.TXT", texts["readme"])
        write(language + "\\DATA\\VELDRAK.DBF", texts["data"])
        write(language + "\\OUTPUT\\LAYOUTS.INI", texts["layouts"])
        write(language + "\\OUTPUT\\COMPILED\\STANDARD.BIN", ["compiled standard report"])
        write(language + "\\PRINTER\\STANDARD.PRN", texts["printer"])
        write(language + "\\WEBSITE\\INDEX.PR2", texts["website"])
        for name, contents, entries in CATALOGS:
            write(language + "\\" + name, catalog(name, contents, language, entries))
        checked = ["..\\VELDRAK.EXE", "..\\VELDRAK.HLP"] + [
            "..\\" + language + "\\" + path for path in
            ("README.TXT", "DATA\\VELDRAK.DBF", "PRINTER\\STANDARD.PRN", "WEBSITE\\INDEX.PR2")]
        write("LHA\\CRC-" + language + ".BAT", crc_script(language, checked))


if __name__ == "__main__":
    main()
