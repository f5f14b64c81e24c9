#!/usr/bin/env bash
# Start-up of the whole program in transcript mode: the tool configuration, host detection
# and their failures (exit code 2 and the fallback exit messages), and the Debug dump.
# Usage: bash startup_configuration.sh <path-to-kem> <source-dir>
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_init "$1" startup

# A fresh drive C: holding C:\VELDRAK with VELDRAK.EXE, the language directories NL and GB
# and the package directory PKG.
new_tree() { new_veldrak_tree NL GB; }

GOOD=('[Veldrak]' 'Version=3.0B-P2' 'Language=GB' '[Quom]' 'Format=1'
      'SourceDir=C:\VELDRAK\PKG\' 'Files=A.LZH')

# run <name> <expected exit code> <expected transcript file> [program] [parameters...]
run() {
    local name=$1 code=$2 expected=$3 program=${4:-$KEM}
    shift 4 2>/dev/null || shift $#
    local rc
    (cd "$SCRATCH/C/VELDRAK" && DOS_DRIVE_C="$SCRATCH/C" timeout 20 "$program" "$@" \
        </dev/null >"$SCRATCH/actual")
    rc=$?
    normalise_memory "$SCRATCH/actual"
    [[ $rc -eq $code ]] || fail "$name: exit code $rc, expected $code"
    same_transcript "$name" "$expected" "$SCRATCH/actual"
}

# The summary of a run that installed one package.
SUMMARY='                          Message  2001 
                          Message  2004 
                          Message  2005 
'

# A good configuration: read, deleted, the run goes on to the summary.
new_tree
write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "${GOOD[@]}"
expect "$BANNER
$A_LZH
$SUMMARY"
run good 0 "$SCRATCH/expected"
[[ -e "$SCRATCH/C/VELDRAK/KEM.INI" ]] && fail "good: KEM.INI not deleted"

# A second start without a new file.
expect "$BANNER
ERROR - Descriptor file C:\\VELDRAK\\KEM.INI does not exist
$EXIT_MESSAGES"
run missing 2 "$SCRATCH/expected"

# The Debug dump of a correct file, and the host's Debug line.
new_tree
write_ini "$SCRATCH/C/VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B-P2' 'Language=GB' \
    'CommandLine=/x' '[Quom]' 'Format=1' 'SourceDir=C:\VELDRAK\PKG\' 'Files=A.LZH'
expect "$BANNER
  Checking file C:\\VELDRAK\\KEM.INI : exists
  Checking directory C:\\VELDRAK\\PKG : exists

Dump of KEM.INI
 1:[VELDRAK]
 2: VERSION=3.0B-p2
 3: LANGUAGE=GB 
 4: COMMANDLINE=/x
 5:[QUOM]
 6: FORMAT=1
 7: SOURCEDIR=C:\\VELDRAK\\PKG\\
 8: FILES=A.LZH 
 0: CATDIR=#VeldrakDirectory!#VeldrakLanguage!\\
 0: CRCFILE=#VeldrakDirectory!LHA\\CRC-#VeldrakLanguage!.BAT
 0: LOGFILE2=
 0: LOGFILE1=
  Veldrak found in C:\\VELDRAK\\, version 3.0B-p2, languages: GB NL
  Checking file C:\\VELDRAK\\GB\\KEM.TXT : does not exist
$A_LZH_DEBUG
$SUMMARY"
run debug 0 "$SCRATCH/expected" "$KEM" debug

# A bad line: the line error, then the dump; the file is deleted all the same.
new_tree
write_ini "$SCRATCH/C/VELDRAK/KEM.INI" '[Veldrak]' 'Version=UNKNOWN' '[Quom]' 'Format=1' \
    'SourceDir=C:\VELDRAK\PKG\' 'Files=A.LZH'
expect "$BANNER
ERROR - KEM.INI line 2: Illegal value in \"Version=UNKNOWN\"

Dump of KEM.INI
 1:[VELDRAK]
 2: VERSION=UNKNOWN
 0: LANGUAGE=NL 
 0: COMMANDLINE=
 3:[QUOM]
 4: FORMAT=1
 5: SOURCEDIR=C:\\VELDRAK\\PKG\\
 6: FILES=A.LZH 
 0: CATDIR=
 0: CRCFILE=
 0: LOGFILE2=
 0: LOGFILE1=
$EXIT_MESSAGES"
run bad-line 2 "$SCRATCH/expected"
[[ -e "$SCRATCH/C/VELDRAK/KEM.INI" ]] && fail "bad-line: KEM.INI not deleted"

# A failed check: its error line names the key and what is wrong; the dump follows.
new_tree
write_ini "$SCRATCH/C/VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B' '[Quom]' 'Format=1' 'Files=A.LZH'
expect "$BANNER
ERROR - [Quom] SourceDir is missing; it must name the directory of the package archives, such as SourceDir=C:\\VELDRAK\\PACKAGES\\

Dump of KEM.INI
 1:[VELDRAK]
 2: VERSION=3.0B
 0: LANGUAGE=NL 
 0: COMMANDLINE=
 3:[QUOM]
 4: FORMAT=1
 0: SOURCEDIR=
 5: FILES=A.LZH 
 0: CATDIR=#VeldrakDirectory!#VeldrakLanguage!\\
 0: CRCFILE=#VeldrakDirectory!LHA\\CRC-#VeldrakLanguage!.BAT
 0: LOGFILE2=
 0: LOGFILE1=
$EXIT_MESSAGES"
run failed-check 2 "$SCRATCH/expected"

# Each failed check says which key, its value and what is wrong, and for a directory or file
# where on the host it was looked for. refused <name> <expected error lines> <ini lines...>:
# the error lines, in this order, are the transcript's, and the exit messages end it.
refused() {
    local name=$1 lines=$2
    shift 2
    new_tree
    write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "$@"
    local drive=(DOS_DRIVE_C="$SCRATCH/C")
    [[ -n ${UNMAP:-} ]] && drive=(-u DOS_DRIVE_C)
    (cd "$SCRATCH/C/VELDRAK" && env "${drive[@]}" timeout 20 "$KEM" </dev/null >"$SCRATCH/actual")
    local rc=$?
    [[ $rc -eq 2 ]] || fail "$name: exit code $rc, expected 2"
    grep '^ERROR - ' "$SCRATCH/actual" >"$SCRATCH/errors"
    expect "$lines"
    same_transcript "$name" "$SCRATCH/expected" "$SCRATCH/errors"
    [[ $(tail -n 2 "$SCRATCH/actual") == "$EXIT_MESSAGES" ]] ||
        fail "$name: ends $(tail -n 2 "$SCRATCH/actual")"
}
HOST_C=$(realpath "$SCRATCH")/C
# DOS_DRIVE_C forgotten: drive C: is the start directory, where C:\VELDRAK\PKG is not.
UNMAP=yes refused unmapped "ERROR - [Quom] SourceDir=C:\\VELDRAK\\PKG\\: the directory does not exist
ERROR -   on the host: $HOST_C/VELDRAK/VELDRAK/PKG (drive C: is $HOST_C/VELDRAK, the directory the program started in, as no DOS_DRIVE_ variable is set)" \
    "${GOOD[@]}"
refused no-version "ERROR - [Veldrak] Version is missing; it must name the installed Veldrak version, such as Version=3.0B or Version=3.0B-P2" \
    '[Veldrak]' 'Language=GB' '[Quom]' 'Format=1' 'SourceDir=C:\VELDRAK\PKG\' 'Files=A.LZH'
refused two-languages "ERROR - [Veldrak] Language=GB,NL: names 2 languages; it must name the one language to install for: D, GB or NL" \
    '[Veldrak]' 'Version=3.0B' 'Language=GB,NL' '[Quom]' 'Format=1' 'SourceDir=C:\VELDRAK\PKG\' 'Files=A.LZH'
refused log-directory "ERROR - [Quom] CrcFile=C:\\VELDRAK\\LHA\\CRC.BAT: the file does not exist
ERROR -   on the host: $HOST_C/VELDRAK/LHA/CRC.BAT (drive C: is $HOST_C, from DOS_DRIVE_C)
ERROR - [Quom] LogFile1=C:\\VELDRAK\\LOGS\\KEM.LOG: its directory C:\\VELDRAK\\LOGS does not exist
ERROR -   on the host: $HOST_C/VELDRAK/LOGS (drive C: is $HOST_C, from DOS_DRIVE_C)" \
    "${GOOD[@]}" 'LogFile1=C:\VELDRAK\LOGS\KEM.LOG' 'CrcFile=C:\VELDRAK\LHA\CRC.BAT'

# Host detection failures.
host_failure() {
    local name=$1 line=$2
    expect "$BANNER
$line
$EXIT_MESSAGES"
    run "$name" 2 "$SCRATCH/expected"
}
new_tree
rm "$SCRATCH/C/VELDRAK/VELDRAK.EXE"
mkdir "$SCRATCH/C/VELDRAK/VELDRAK.EXE"
write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "${GOOD[@]}"
host_failure no-veldrak 'ERROR - No VELDRAK found in C:\VELDRAK'

new_tree
rmdir "$SCRATCH/C/VELDRAK/NL" "$SCRATCH/C/VELDRAK/GB"
printf 'x' >"$SCRATCH/C/VELDRAK/GB"
write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "${GOOD[@]}"
host_failure no-languages 'ERROR - VELDRAK in C:\VELDRAK\ does not support any languages'

new_tree
write_ini "$SCRATCH/C/VELDRAK/KEM.INI" '[Veldrak]' 'Version=3.0B' 'Language=D' '[Quom]' \
    'Format=1' 'SourceDir=C:\VELDRAK\PKG\' 'Files=A.LZH'
host_failure other-language \
    'ERROR - VELDRAK in C:\VELDRAK\ does not support language specified in KEM.INI'

# A copy named INST reads INST.INI and names it in its lines.
new_tree
cp "$KEM" "$SCRATCH/inst"
write_ini "$SCRATCH/C/VELDRAK/KEM.INI" "${GOOD[@]}"
write_ini "$SCRATCH/C/VELDRAK/INST.INI" '[Veldrak]' 'Version=3.0B' 'Language=D' '[Quom]' \
    'Format=1' 'SourceDir=C:\VELDRAK\PKG\' 'Files=A.LZH'
expect "INST : Veldrak Installation Tool, v 1.19
ERROR - VELDRAK in C:\\VELDRAK\\ does not support language specified in INST.INI
$EXIT_MESSAGES"
run inst 2 "$SCRATCH/expected" "$SCRATCH/inst"
[[ -e "$SCRATCH/C/VELDRAK/KEM.INI" ]] || fail "inst: KEM.INI was touched"

e2e_finish start-up
