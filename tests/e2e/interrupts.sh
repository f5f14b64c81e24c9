#!/usr/bin/env bash
# SIGINT sent to the whole program at several points of a large installation (300 modules,
# about 10 MB, each with its CRC line): while the checksums are computed, at the first copy
# and at a quarter, half and three quarters of the copies. Each run is undone and ends with
# exit code 255 and the report of the break; the tree is then as before, byte for byte; and
# a second run installs the package cleanly. Then SIGTERM while a huge descriptor is read
# and a large catalog rewritten, and SIGINT while a package archive is opened and a large
# member decoded: each break is taken there, not at the end of that work.
# Usage: bash interrupts.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" interrupts
# Job control: the program in the background keeps SIGINT's own disposition.
set -m

VELDRAK="$SCRATCH/C/VELDRAK"
python3 "$2/tools/make_large_package.py" "$SCRATCH" BIG 300 10000000 ||
    { fail "the package could not be made"; e2e_finish interrupts; }

# The tree as it is before every run: the language GB, the CRC script, the package; kept in
# $SCRATCH/saved to start each run from.
new_veldrak_tree GB
rm -f "$VELDRAK/PKG/A.LZH"
mv "$SCRATCH/BIG.LZH" "$VELDRAK/PKG/"
mkdir -p "$VELDRAK/LHA"
printf '@ECHO OFF\r\nCALC-CRC ..\\GB\\X.TXT    1234  89ABCDEF\r\nECHO done\r\n' >"$VELDRAK/LHA/CRC-GB.BAT"
cp -a "$SCRATCH/C" "$SCRATCH/saved"

configure() {
    write_ini "$VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B' 'Language=GB' '[Quom]' 'Format=1' \
        'SourceDir=C:\VELDRAK\PKG\' 'Files=BIG.LZH' 'LogFile1=C:\VELDRAK\KEM.LOG' \
        'LogFile2=C:\VELDRAK\INSTALL.LOG'
}

# snapshot <file>: every directory and file below C:\ with its content's checksum; the
# consumed configuration, the logs and the descriptor the package loop extracts left out.
snapshot() {
    (cd "$SCRATCH/C" && find . -mindepth 1 | sort |
        grep -v -e '/KEM.INI$' -e '\.LOG$' -e '/PKG/BIG.INI$' | while read -r path; do
            if [[ -d $path ]]; then echo "$path/"; else echo "$path $(sha1sum <"$path")"; fi
        done) >"$1"
}
snapshot "$SCRATCH/before"

# Whether the program itself (not the shell starting it) has its SIGINT handler in place.
catches_int() {
    local mask
    [[ $(readlink "/proc/$1/exe" 2>/dev/null) == "$(readlink -f "$KEM")" ]] || return 1
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
    [[ -n $mask ]] && (((16#$mask >> 1) & 1))
}

# start_run: a run of the program from the saved tree in the background, its process id in
# pid (the caller's).
start_run() {
    rm -rf "$SCRATCH/C"
    cp -a "$SCRATCH/saved" "$SCRATCH/C"
    configure
    cd "$VELDRAK" || return
    DOS_DRIVE_C="$SCRATCH/C" "$KEM" </dev/null >"$SCRATCH/out" 2>&1 &
    pid=$!
    cd - >/dev/null || return
}

# interrupt <name> <file>: a run from the saved tree, SIGINT as soon as the file (relative
# to C:\VELDRAK) exists, or after a delay in seconds when it is a number.
interrupt() {
    local name=$1 point=$2
    local pid
    start_run || return
    if [[ $point =~ ^[0-9.]+$ ]]; then
        # The delay counts from when the program takes the break, not from its start, which
        # a slow build (sanitizers) may take longer than the delay for.
        while ! catches_int "$pid" && kill -0 "$pid" 2>/dev/null; do :; done
        sleep "$point"
    else
        while [[ ! -e $VELDRAK/$point ]] && kill -0 "$pid" 2>/dev/null; do :; done
    fi
    kill -INT "$pid" 2>/dev/null
    wait "$pid"
    broken_run_checks "$name" $?
    # Broken during a copy: the screen says that the installation was cut short and undone.
    [[ $point =~ ^[0-9.]+$ ]] ||
        grep -qxF 'ERROR -   The installation in progress was interrupted and has been undone' \
            "$SCRATCH/out" || fail "$name: not said to be interrupted and undone"
}

# broken_run_checks <name> <exit code>: a run ended by a break left the tree as before.
broken_run_checks() {
    local name=$1 rc=$2
    [[ $rc -eq 255 ]] || fail "$name: exit code $rc, expected 255 ($(ended_how "$SCRATCH/out"))"
    grep -qF 'ERROR - RTE 255' "$SCRATCH/out" || fail "$name: no report of the break"
    snapshot "$SCRATCH/after"
    same_transcript "$name: tree" "$SCRATCH/before" "$SCRATCH/after"
    if grep -qF 'Copy file' "$VELDRAK/KEM.LOG"; then
        grep -qxF $'UNDO THE INSTALLATION!\r' "$VELDRAK/KEM.LOG" || fail "$name: no undo in the log"
    fi
    grep -qF 'Installation done' "$VELDRAK/KEM.LOG" && fail "$name: the installation was done"
    [[ -e $VELDRAK/INSTALL.LOG ]] && fail "$name: a record of the package was written"
}

# install_again <name>: the next run on the tree as the break left it installs everything.
install_again() {
    local name=$1 rc
    configure
    (cd "$VELDRAK" && DOS_DRIVE_C="$SCRATCH/C" timeout 60 "$KEM" </dev/null >"$SCRATCH/out" 2>&1)
    rc=$?
    [[ $rc -eq 0 ]] || fail "$name, run again: exit code $rc ($(ended_how "$SCRATCH/out"))"
    grep -qF 'Installation done' "$VELDRAK/KEM.LOG" || fail "$name, run again: not installed"
    grep -qE '^[0-9]{8} [0-9]{6} +BIG\.LZH' "$VELDRAK/INSTALL.LOG" ||
        fail "$name, run again: no record of the package"
    [[ $(ls "$VELDRAK/GB" | grep -c 'TXT$') -eq 150 && $(ls "$VELDRAK/BIN" | wc -l) -eq 150 ]] ||
        fail "$name, run again: not every module was installed"
}

interrupt "while checking" 0.02
install_again "while checking"
interrupt "at the first copy" GB/M000.TXT
interrupt "at a quarter" BIN/M075.BIN
interrupt "at half" GB/M150.TXT
interrupt "at three quarters" BIN/M225.BIN
install_again "at three quarters"

# What the second run installed is what the archive holds.
mkdir -p "$SCRATCH/extracted"
(cd "$SCRATCH/extracted" && lhasa x "$VELDRAK/PKG/BIG.LZH" >/dev/null) || fail "lhasa could not extract"
for file in "$SCRATCH"/extracted/m*; do
    base=$(basename "$file" | tr a-z A-Z)
    case $base in
    *.TXT) cmp -s "$file" "$VELDRAK/GB/$base" || fail "GB/$base differs from the archive" ;;
    *.BIN) cmp -s "$file" "$VELDRAK/BIN/$base" || fail "BIN/$base differs from the archive" ;;
    esac
done

# SIGTERM while a huge file is read or written: the break is taken there, not at its end.
# A descriptor of 1,000,000 comment lines: the signal once the log says it is being read;
# the run must end with the break before the reading is done (no "Installing in" line). A
# catalog of 1,000,000 lines that one module adds an entry to: the signal once the catalog
# starts to change, which is its rewrite; the run is undone and the tree is as before.
LARGE="$SCRATCH/large"
mkdir -p "$LARGE"
python3 "$2/tools/make_scale_tree.py" descriptor "$LARGE" LONG 1000000 &&
    python3 "$2/tools/make_scale_tree.py" package "$LARGE" ONE 1 &&
    python3 "$2/tools/make_scale_tree.py" tree "$LARGE/long" 1000 1000 "$LARGE/LONG.LZH" &&
    python3 "$2/tools/make_scale_tree.py" tree "$LARGE/catalog" 1000000 1000 "$LARGE/ONE.LZH" ||
    fail "the large trees could not be made"

# terminate_large <name> <tree> <ready command>: a run on a copy of the tree, SIGTERM as
# soon as the command succeeds; the run must end with exit code 255 and the report.
terminate_large() {
    local name=$1 rc
    rm -rf "$LARGE/run" "$LARGE/before" "$LARGE/after"
    cp -a "$2" "$LARGE/run"
    (cd "$2/C" && find . -type f ! -name KEM.INI -exec sha1sum {} + | sort) >"$LARGE/before"
    cd "$LARGE/run/C/VELDRAK" || return
    DOS_DRIVE_C="$LARGE/run/C" "$KEM" </dev/null >"$LARGE/out" 2>&1 &
    local pid=$!
    cd - >/dev/null || return
    while ! eval "$3" && kill -0 "$pid" 2>/dev/null; do :; done
    kill -TERM "$pid" 2>/dev/null
    # Generous: the break is taken at the next line; reading or writing all of it takes
    # seconds longer.
    timeout 30 tail --pid="$pid" -f /dev/null || fail "$name: still running long after SIGTERM"
    wait "$pid"
    rc=$?
    [[ $rc -eq 255 ]] || fail "$name: exit code $rc, expected 255"
    grep -qF 'ERROR - RTE 255' "$LARGE/out" || fail "$name: no report of the break"
}

terminate_large "reading a huge descriptor" "$LARGE/long" \
    "grep -qF 'Reading installation descriptor' $LARGE/run/C/VELDRAK/KEM.LOG 2>/dev/null"
grep -qF 'Installing in' "$LARGE/run/C/VELDRAK/KEM.LOG" &&
    fail "reading a huge descriptor: the break waited for the end of the reading"

catalog="$LARGE/run/C/VELDRAK/GB/MU-DOC.CAT"
stamp=$(stat -c %y "$LARGE/catalog/C/VELDRAK/GB/MU-DOC.CAT")
terminate_large "rewriting a large catalog" "$LARGE/catalog" \
    "[[ -e $catalog && \$(stat -c %y $catalog 2>/dev/null) != '$stamp' ]]"
(cd "$LARGE/run/C" && find . -type f ! -name KEM.INI ! -name '*.LOG' ! -name ONE.INI \
    -exec sha1sum {} + | sort) >"$LARGE/after"
same_transcript "rewriting a large catalog: tree" "$LARGE/before" "$LARGE/after"
rm -rf "$LARGE"

# A crafted package in place of the first (tools/make_crafted_package.py): the header of its
# first module is followed by a chain of 10 million extension headers (30 MB), and its other
# three modules of 2 GB each decode from 50 KB, so that their checks alone take many seconds.
rm -rf "$SCRATCH/C"
cp -a "$SCRATCH/saved" "$SCRATCH/C"
python3 "$2/tools/make_crafted_package.py" "$VELDRAK/PKG/BIG.LZH" 10000000 3 2000000000 ||
    fail "the crafted package could not be made"
rm -rf "$SCRATCH/saved"
cp -a "$SCRATCH/C" "$SCRATCH/saved"
snapshot "$SCRATCH/before"

# Whether the process is alive (not ended, nor a zombie) and has the package archive open.
alive() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) && [[ $state != Z ]]
}
has_archive_open() {
    ls -l "/proc/$1/fd" 2>/dev/null | grep -qF "$VELDRAK/PKG/BIG.LZH"
}

# break_soon <name> <seconds>: a run from the saved tree, SIGINT the given time after the
# program has first opened the archive; it must have ended within 2 s of the break.
break_soon() {
    local name=$1 delay=$2 i
    local pid
    start_run || return
    while alive "$pid" && ! has_archive_open "$pid"; do :; done
    sleep "$delay"
    alive "$pid" || fail "$name: the run ended before the break"
    kill -INT "$pid" 2>/dev/null
    for ((i = 0; i < 20; ++i)); do
        alive "$pid" || break
        sleep 0.1
    done
    if alive "$pid"; then
        fail "$name: still running 2 s after the break"
        kill -KILL "$pid"
    fi
    wait "$pid"
    broken_run_checks "$name" $?
}

break_soon "while opening the archive" 0
break_soon "while decoding a large member" 1

e2e_finish interrupts
