# The tree and the packages of one whole session (sourced by session.sh and
# session_screen.sh after common.bash and e2e_init): a Veldrak 3.0B tree with the languages
# GB and NL, its catalogs and CRC scripts, and eight packages made by jlha in C:\VELDRAK\PKG,
# named in this order in the tool configuration (language GB, log and record files on):
#   INSTALL.LZH   installed in GB and NL: ADD with catalog entries and CRC lines, REPLACE,
#                 APPEND
#   DECLINE.LZH   declined by the user
#   OTHERVER.LZH  for Veldrak 2.3A only
#   OTHERLNG.LZH  for the language D only
#   ALREADY.LZH   its module is in the tree already
#   FAILING.LZH   the packed data of its third module damaged: undone after the others
#   BADINI.LZH    errors in its descriptor
#   DAMAGED.LZH   the packed data of its descriptor damaged
# The session asks four questions (INSTALL, DECLINE, ALREADY, FAILING): the second is to be
# declined, the others approved; then the summary waits for a key.

export TZ=UTC # the dates of members and archives as written and as listed
VELDRAK="$SCRATCH/C/VELDRAK"
PKG="$VELDRAK/PKG"
SESSION_FILES='INSTALL.LZH,DECLINE.LZH,OTHERVER.LZH,OTHERLNG.LZH,ALREADY.LZH,FAILING.LZH,BADINI.LZH,DAMAGED.LZH'

# crlf <file> [lines...]: the lines with CR LF line ends.
crlf() { write_ini "$@"; }

# A catalog: the seven header lines and one entry.
catalog() { crlf "$1" "; $2" '; Veldrak catalog' ';' ';' ';' ';' ';' 'FORMS.DOC,Forms'; }

# make_package <archive> <members...>: made by jlha from $SCRATCH/work, the members in the
# order given and dated 2001-02-03 04:05:06; the archive itself dated 2000-01-01.
make_package() {
    local archive=$1
    shift
    touch -d '2001-02-03 04:05:06' "$SCRATCH/work"/*
    (cd "$SCRATCH/work" && jlha a0o5 "$archive" "$@" >/dev/null 2>&1) ||
        fail "jlha could not make $archive"
    mv "$SCRATCH/work/$archive" "$PKG/"
    touch -d '2000-01-01 00:00:00' "$PKG/$archive"
    rm -f "$SCRATCH/work"/*
}

# damage_last_member <archive>: one byte near the end of the last member's packed data
# turned over, after the code tables of its one block; the headers stay intact.
damage_last_member() {
    local file=$1 offset=0 size header packed last
    size=$(stat -c %s "$file")
    while :; do
        header=$(od -An -tu1 -j"$offset" -N1 "$file" | tr -d ' ')
        [[ -z $header || $header -eq 0 ]] && break
        packed=$(od -An -tu4 -j$((offset + 7)) -N4 "$file" | tr -d ' ')
        last=$((offset + header + 2 + packed))
        offset=$last
    done
    [[ $offset -lt $size ]] || fail "damage: no end of archive in $file"
    local at=$((last - 16)) byte
    byte=$(od -An -tu1 -j"$at" -N1 "$file" | tr -d ' ')
    printf "\\x$(printf %02x $((byte ^ 0x5A)))" | dd of="$file" bs=1 seek="$at" conv=notrunc 2>/dev/null
}

new_session_tree() {
    rm -rf "$SCRATCH/C" "$SCRATCH/work"
    mkdir -p "$VELDRAK"/{GB,NL}/OUTPUT "$VELDRAK/LHA" "$PKG" "$SCRATCH/work"
    printf 'MZ' >"$VELDRAK/VELDRAK.EXE"
    local language
    for language in GB NL; do
        catalog "$VELDRAK/$language/MU-DOC.CAT" "Documents $language"
        crlf "$VELDRAK/$language/README.TXT" "Old readme $language"
        crlf "$VELDRAK/$language/ALREADY.TXT" 'Installed before'
        crlf "$VELDRAK/LHA/CRC-$language.BAT" '@ECHO OFF' \
            "CALC-CRC ..\\$language\\README.TXT                             1111  22222222" \
            'ECHO done'
    done
    crlf "$VELDRAK/GB/OUTPUT/SETUP.INI" '[Printer]' 'Port=LPT1'

    local work="$SCRATCH/work"
    crlf "$work/INSTALL.INI" '[Package]' 'Name=Letters' 'Version=2.1' 'Author=A. Writer' \
        'Date=2001-02-03' '[Veldrak]' 'Version=3.0B' 'Language=GB NL' \
        '[Comment-GB]' '1=Letter templates for every office' '2=and a new readme' \
        '[Comment-NL]' '1=Briefsjablonen' \
        '[Module-1]' 'Name=LETTER.DOC' 'Type=DOC' 'Action=ADD' 'Crc=' \
        'Catalog0=GB:MU-DOC.CAT:LETTER.DOC,Letter templates' \
        'Catalog1=NL:MU-DOC.CAT:LETTER.DOC,Briefsjablonen' \
        '[Module-2]' 'Name=README.TXT' 'Type=TXT' 'Action=REPLACE' \
        '[Module-3]' 'Name=SETUP.INI' 'Type=INI' 'Action=APPEND' 'NewName=SETUP.INI' \
        'Language=GB'
    crlf "$work/LETTER.DOC" 'Dear #Name!,' 'Yours sincerely'
    crlf "$work/README.TXT" 'New readme'
    crlf "$work/SETUP.INI" '[Letters]' 'Paper=A4'
    make_package INSTALL.LZH INSTALL.INI LETTER.DOC README.TXT SETUP.INI

    crlf "$work/DECLINE.INI" '[Package]' 'Name=Declined' '[Veldrak]' 'Version=3.0B' \
        '[Module-1]' 'Name=DECLINE.TXT' 'Type=TXT'
    crlf "$work/DECLINE.TXT" 'Never installed'
    make_package DECLINE.LZH DECLINE.INI DECLINE.TXT

    crlf "$work/OTHERVER.INI" '[Package]' 'Name=Old version' '[Veldrak]' 'Version=2.3A' \
        '[Module-1]' 'Name=OLD.TXT' 'Type=TXT'
    crlf "$work/OLD.TXT" 'For 2.3A'
    make_package OTHERVER.LZH OTHERVER.INI OLD.TXT

    crlf "$work/OTHERLNG.INI" '[Package]' 'Name=German only' '[Veldrak]' 'Version=3.0B' \
        'Language=D' '[Module-1]' 'Name=GERMAN.TXT' 'Type=TXT'
    crlf "$work/GERMAN.TXT" 'Nur Deutsch'
    make_package OTHERLNG.LZH OTHERLNG.INI GERMAN.TXT

    crlf "$work/ALREADY.INI" '[Package]' 'Name=Already there' '[Veldrak]' 'Version=3.0B' \
        '[Comment-GB]' '1=Installed before' '[Module-1]' 'Name=ALREADY.TXT' 'Type=TXT'
    crlf "$work/ALREADY.TXT" 'Installed before'
    make_package ALREADY.LZH ALREADY.INI ALREADY.TXT

    crlf "$work/FAILING.INI" '[Package]' 'Name=Failing' '[Veldrak]' 'Version=3.0B' \
        'Language=GB' '[Module-1]' 'Name=FIRST.DOC' 'Type=DOC' 'Crc=' \
        'Catalog0=GB:MU-DOC.CAT:FIRST.DOC,The first' '[Module-2]' 'Name=README.TXT' \
        'Type=TXT' 'Action=REPLACE' '[Module-3]' 'Name=LONG.TXT' 'Type=TXT'
    crlf "$work/FIRST.DOC" 'First of three'
    crlf "$work/README.TXT" 'Readme of the failing package'
    seq 1 2000 | sed 's/^/Line number /; s/$/\r/' >"$work/LONG.TXT"
    make_package FAILING.LZH FAILING.INI FIRST.DOC README.TXT LONG.TXT
    damage_last_member "$PKG/FAILING.LZH"
    touch -d '2000-01-01 00:00:00' "$PKG/FAILING.LZH"

    crlf "$work/BADINI.INI" '[Package]' 'Version=1.0' '[Veldrak]' 'Version=3.0B' \
        'Language=GB' '[Module-1]' 'Name=BAD.TXT' 'Type=TEXT' '[Module-2]' 'Name=BAD.TXT' \
        'Type=TXT' 'Action=MOVE' '[Modul-3]' 'Name=BAD.TXT' '[Module-4]' 'Name=BAD.TXT' \
        'Type=TXT' 'Language=GB XX'
    crlf "$work/BAD.TXT" 'Bad'
    make_package BADINI.LZH BADINI.INI BAD.TXT

    local comment=() line
    for line in $(seq 1 40); do comment+=("$line=Line $line of a long comment"); done
    crlf "$work/DAMAGED.INI" '[Package]' 'Name=Damaged' '[Veldrak]' 'Version=3.0B' \
        '[Comment-GB]' "${comment[@]}" '[Module-1]' 'Name=GOOD.TXT' 'Type=TXT'
    crlf "$work/GOOD.TXT" 'Good part'
    make_package DAMAGED.LZH GOOD.TXT DAMAGED.INI
    damage_last_member "$PKG/DAMAGED.LZH"
    touch -d '2000-01-01 00:00:00' "$PKG/DAMAGED.LZH"
    rmdir "$work"
    # lhasa finds the two damaged archives damaged and the others sound.
    local archive
    for archive in "$PKG"/*.LZH; do
        if lhasa t "$archive" >/dev/null 2>&1; then
            [[ $archive == */FAILING.LZH || $archive == */DAMAGED.LZH ]] && fail "lhasa finds $archive sound"
        else
            [[ $archive == */FAILING.LZH || $archive == */DAMAGED.LZH ]] || fail "lhasa finds $archive damaged"
        fi
    done
    (cd "$PKG" && for archive in *.LZH; do echo "$(sha1sum <"$archive" | cut -c1-40) $archive"; done) \
        >"$SCRATCH/archives"

    crlf "$VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B' 'Language=GB' '[Quom]' 'Format=1' \
        'SourceDir=C:\VELDRAK\PKG\' "Files=$SESSION_FILES" 'LogFile1=C:\VELDRAK\KEM.LOG' \
        'LogFile2=C:\VELDRAK\INSTALL.LOG'
}

# tree_listing <file>: every directory and file below C:\ in order; an archive with whether
# its bytes are those new_session_tree made and its date and time (UTC), the log files left
# out (compared on their own), every other file with its content, line ends shown as ^M$.
tree_listing() {
    (cd "$SCRATCH/C" && find . -mindepth 1 | LC_ALL=C sort | while read -r path; do
        if [[ -d $path ]]; then
            echo "$path/"
        elif [[ $path == *.LOG ]]; then
            echo "$path (log)"
        elif [[ $path == *.LZH ]]; then
            local same=changed
            grep -qxF "$(sha1sum <"$path" | cut -c1-40) ${path##*/}" "$SCRATCH/archives" && same=unchanged
            echo "$path $same, dated $(TZ=UTC date -r "$path" '+%Y-%m-%d %H:%M:%S')"
        else
            echo "$path:"
            cat -A "$path" | sed 's/^/    /'
            [[ -n $(tail -c1 "$path") ]] && echo '    (no line end)'
        fi
    done) >"$1"
}

FIXTURES="$E2E_SOURCE_DIR/tests/e2e/fixtures/session"

# compare <name> <fixture> <actual file>: exactly, or the fixture written anew when
# KEM_UPDATE_FIXTURES is 1.
compare() {
    if [[ ${KEM_UPDATE_FIXTURES:-} == 1 ]]; then
        cp "$3" "$FIXTURES/$2"
    elif ! diff -u "$FIXTURES/$2" "$3" >"$SCRATCH/diff"; then
        fail "$1 differs from fixtures/session/$2"
        cat "$SCRATCH/diff"
    fi
}

# compare_results: after the session, the log file (time stamps and memory figures
# normalised), the record file (time stamps normalised, line ends shown) and the tree.
compare_results() {
    tr -d '\r' <"$VELDRAK/KEM.LOG" |
        sed -E 's/^[0-9]{8} [0-9]{6} Open logfile$/YYYYMMDD HHMMSS Open logfile/' >"$SCRATCH/log"
    normalise_memory "$SCRATCH/log"
    compare log log.txt "$SCRATCH/log"
    sed -E 's/^[0-9]{8} [0-9]{6} /YYYYMMDD HHMMSS /' "$VELDRAK/INSTALL.LOG" | cat -A >"$SCRATCH/record"
    compare record record.txt "$SCRATCH/record"
    tree_listing "$SCRATCH/tree"
    compare tree tree.txt "$SCRATCH/tree"
}
