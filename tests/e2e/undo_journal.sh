#!/usr/bin/env bash
# The whole program as a process with the undo journal KEM.UND that a killed run left in
# its start directory: the interrupted installation is undone before the configuration is
# read and the run goes on; a damaged journal ends the run with exit code 2, changing
# nothing.
# Usage: bash undo_journal.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" journal

# journal_line <text>: the record's line, its CRC-32 (from gzip's trailer) first.
journal_line() {
    local crc
    crc=$(printf '%s' "$1" | gzip -c | tail -c8 | head -c4 | od -An -tx4 | tr -d ' \n')
    printf '%s %s\r\n' "${crc^^}" "$1"
}

# The tree as the killed run left it: MAIN.PRG replaced (the old one saved as MAIN.BAK),
# NEW.PRG added into the new directory NEW, and the journal of those changes.
killed_tree() {
    new_veldrak_tree GB
    write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "${PLAIN_INI[@]}"
    local nl=$SCRATCH/C/VELDRAK/GB
    printf 'new main' >"$nl/MAIN.PRG"
    printf 'old main' >"$nl/MAIN.BAK"
    mkdir "$nl/NEW"
    printf 'partial' >"$nl/NEW/NEW.PRG"
    {
        journal_line 'R .BAK C:\VELDRAK\GB\MAIN.PRG'
        journal_line 'D C:\VELDRAK\GB\MAIN.PRG'
        journal_line 'M C:\VELDRAK\GB\NEW\'
        journal_line 'D C:\VELDRAK\GB\NEW\NEW.PRG'
    } >"$SCRATCH/C/VELDRAK/KEM.UND"
    touch -d '2026-12-20 23:59:58' "$SCRATCH/C/VELDRAK/KEM.UND"
}

# run <name> <expected exit code>: the transcript in $SCRATCH/out.
run() {
    (cd "$SCRATCH/C/VELDRAK" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" \
        >"$SCRATCH/out" 2>"$SCRATCH/err" </dev/null)
    local rc=$?
    [[ $rc -eq $2 ]] || fail "$1: exit code $rc, expected $2"
}

killed_tree
run undone 0
expect "$BANNER
Undoing the installation interrupted on 20261220 235958
UNDO THE INSTALLATION!
Delete file C:\\VELDRAK\\GB\\NEW\\NEW.PRG
Delete directory C:\\VELDRAK\\GB\\NEW
Delete file C:\\VELDRAK\\GB\\MAIN.PRG
Rename file C:\\VELDRAK\\GB\\MAIN.BAK to C:\\VELDRAK\\GB\\MAIN.PRG"
head -n 7 "$SCRATCH/out" >"$SCRATCH/head"
same_transcript undone "$SCRATCH/expected" "$SCRATCH/head"
[[ $(cat "$SCRATCH/C/VELDRAK/GB/MAIN.PRG") == 'old main' ]] || fail "undone: MAIN.PRG not restored"
[[ ! -e $SCRATCH/C/VELDRAK/GB/MAIN.BAK && ! -e $SCRATCH/C/VELDRAK/GB/NEW ]] ||
    fail "undone: the backup or the new directory is left"
[[ ! -e $SCRATCH/C/VELDRAK/KEM.UND ]] || fail "undone: the journal is left"
[[ ! -e $SCRATCH/C/VELDRAK/KEM.INI ]] || fail "undone: the run did not go on"
grep -q '^Installation done$' "$SCRATCH/out" || fail "undone: the package was not installed"
[[ ! -e $SCRATCH/C/VELDRAK/KEM.UND ]] || fail "undone: the installation left a journal"

# The second line changed under its checksum: refused, nothing changed.
killed_tree
sed -i '2s/MAIN/MAIX/' "$SCRATCH/C/VELDRAK/KEM.UND"
cp -a "$SCRATCH/C" "$SCRATCH/before"
run damaged 2
expect "$BANNER
ERROR - The undo journal C:\\VELDRAK\\KEM.UND is damaged; nothing is undone
ERROR -   Its records cannot be trusted: put back by hand what the interrupted installation changed
ERROR -   (its backups are .BAK and .BU0 to .BU9), then run with JOURNAL=ASIDE
ERROR -   JOURNAL=ASIDE keeps the journal under a new name, undoes nothing of it and goes on
$EXIT_MESSAGES"
same_transcript damaged "$SCRATCH/expected" "$SCRATCH/out"
diff -r "$SCRATCH/before" "$SCRATCH/C" >/dev/null || fail "damaged: the tree was changed"
rm -rf "$SCRATCH/before"

# The way on: JOURNAL=ASIDE keeps the damaged journal under the first free name, never
# over an existing file, undoes nothing of it and installs as usual.
printf 'older' >"$SCRATCH/C/VELDRAK/KEM.U00"
(cd "$SCRATCH/C/VELDRAK" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$KEM" JOURNAL=ASIDE \
    >"$SCRATCH/out" 2>"$SCRATCH/err" </dev/null)
rc=$?
[[ $rc -eq 0 ]] || fail "aside: exit code $rc, expected 0"
expect "$BANNER
WARNING - The undo journal C:\\VELDRAK\\KEM.UND is set aside as C:\\VELDRAK\\KEM.U01; the installation it records is not undone"
head -n 2 "$SCRATCH/out" >"$SCRATCH/head"
same_transcript aside "$SCRATCH/expected" "$SCRATCH/head"
[[ $(cat "$SCRATCH/C/VELDRAK/KEM.U00") == older ]] || fail "aside: KEM.U00 was overwritten"
[[ -f $SCRATCH/C/VELDRAK/KEM.U01 && ! -e $SCRATCH/C/VELDRAK/KEM.UND ]] ||
    fail "aside: the journal was not set aside as KEM.U01"
[[ $(cat "$SCRATCH/C/VELDRAK/GB/MAIN.PRG") == 'new main' ]] || fail "aside: MAIN.PRG was undone"
grep -q '^Installation done$' "$SCRATCH/out" || fail "aside: the package was not installed"

# A journal bound to C:\VELDRAK\ found in the same host directory under another mapping
# (there it is D:\VELDRAK, and C: is another tree): its paths would lead into the other
# tree. Refused, both trees unchanged.
killed_tree
dev_ino=$(stat -c '%d %i' "$SCRATCH/C/VELDRAK")
host=$(realpath "$SCRATCH/C/VELDRAK")
{
    journal_line "B $dev_ino C:\\VELDRAK\\ $host"
    cat "$SCRATCH/C/VELDRAK/KEM.UND"
} >"$SCRATCH/bound"
mv "$SCRATCH/bound" "$SCRATCH/C/VELDRAK/KEM.UND"
touch -d '2026-12-20 23:59:58' "$SCRATCH/C/VELDRAK/KEM.UND"
mkdir -p "$SCRATCH/other"
cp -a "$SCRATCH/C/VELDRAK" "$SCRATCH/other/VELDRAK"
rm "$SCRATCH/other/VELDRAK/KEM.UND"
cp -a "$SCRATCH/C" "$SCRATCH/before"
cp -a "$SCRATCH/other" "$SCRATCH/other-before"
(cd "$SCRATCH/C/VELDRAK" && DOS_DRIVE_C="$SCRATCH/other" DOS_DRIVE_D="$SCRATCH/C" timeout 20 \
    "$KEM" >"$SCRATCH/out" 2>"$SCRATCH/err" </dev/null)
rc=$?
[[ $rc -eq 2 ]] || fail "other mapping: exit code $rc, expected 2"
grep -qF 'ERROR - The undo journal D:\VELDRAK\KEM.UND belongs to another directory; nothing is undone' \
    "$SCRATCH/out" || fail "other mapping: no refusal"
grep -qF "ERROR -   written for C:\VELDRAK\ at $host (device ${dev_ino% *}, inode ${dev_ino#* })" \
    "$SCRATCH/out" || fail "other mapping: the place written for is not named"
grep -qF "ERROR -   found in D:\VELDRAK\ at $host" "$SCRATCH/out" ||
    fail "other mapping: the place found in is not named"
diff -r "$SCRATCH/before" "$SCRATCH/C" >/dev/null || fail "other mapping: the tree was changed"
diff -r "$SCRATCH/other-before" "$SCRATCH/other" >/dev/null ||
    fail "other mapping: the other tree was changed"
# Under its own mapping it is undone.
run bound 0
[[ $(cat "$SCRATCH/C/VELDRAK/GB/MAIN.PRG") == 'old main' ]] || fail "bound: MAIN.PRG not restored"
[[ ! -e $SCRATCH/C/VELDRAK/KEM.UND ]] || fail "bound: the journal is left"
rm -rf "$SCRATCH/before" "$SCRATCH/other" "$SCRATCH/other-before"

e2e_finish "undo journal"
