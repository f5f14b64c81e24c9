# Shared set-up of the whole-program scripts in tests/e2e (sourced, not run as a test):
# the program under test, a scratch directory removed at the end, failure counting, a
# fresh drive C: holding C:\VELDRAK, and the texts every run shows.

# The source tree, for its fixtures.
E2E_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)

# e2e_init <path-to-kem> <tag>: KEM (absolute), SCRATCH (/tmp/kem-e2e-<tag>-XXXXXX, removed
# at exit after e2e_before_exit, where the script defines one) and failures=0.
e2e_init() {
    KEM=$(realpath "$1")
    SCRATCH=$(mktemp -d "/tmp/kem-e2e-$2-XXXXXX")
    trap e2e_exit EXIT
    failures=0
}

# e2e_require <command>: the script fails at once where the command is not installed.
e2e_require() {
    command -v "$1" >/dev/null || {
        echo "FAIL $1 is not installed"
        exit 1
    }
}

e2e_exit() {
    declare -F e2e_before_exit >/dev/null && e2e_before_exit
    rm -rf "$SCRATCH"
}

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# ended_how <output file>: the program's last error line and the space left on the scratch
# disk, for a failure's message: a full disk ends a run with RTE 101.
ended_how() {
    local error free
    error=$(grep -a 'ERROR' "$1" 2>/dev/null | tail -1 | tr -d '\r')
    free=$(df -Pk "$SCRATCH" | awk 'NR == 2 { print $4 }')
    echo "${error:-no error line}; $free KB free on the scratch disk"
}

# e2e_finish <what>: the count of failures and exit code 1, or "all <what> cases passed".
e2e_finish() {
    if [[ $failures -ne 0 ]]; then
        echo "$failures failure(s)"
        exit 1
    fi
    echo "all $1 cases passed"
}

# new_veldrak_tree [language directories...]: a fresh drive C: in $SCRATCH/C holding
# C:\VELDRAK with the language directories, VELDRAK.EXE and the package directory PKG with
# the package A.LZH that PLAIN_INI names (tests/support/fixtures, made by
# tools/make_package_fixtures.sh).
new_veldrak_tree() {
    local dirs=() language
    for language in "$@"; do dirs+=("$SCRATCH/C/VELDRAK/$language"); done
    rm -rf "$SCRATCH/C"
    mkdir -p "${dirs[@]}" "$SCRATCH/C/VELDRAK/PKG"
    printf 'MZ' >"$SCRATCH/C/VELDRAK/VELDRAK.EXE"
    cp "$E2E_SOURCE_DIR/tests/support/fixtures/A.LZH" "$SCRATCH/C/VELDRAK/PKG/A.LZH"
}

# write_ini <file> [lines...]: the lines (one argument each) with CR LF line ends.
write_ini() {
    local file=$1 line
    shift
    : >"$file"
    for line in "$@"; do printf '%s\r\n' "$line" >>"$file"; done
}

# A tool configuration for C:\VELDRAK naming one package in C:\VELDRAK\PKG.
PLAIN_INI=('[Veldrak]' 'Version=3.0B' 'Language=GB' '[Quom]' 'Format=1'
    'SourceDir=C:\VELDRAK\PKG\' 'Files=A.LZH')

# The screen lines of the package loop for a configuration naming only C:\VELDRAK\PKG\A.LZH,
# the package that new_veldrak_tree puts there, installed into a tree with the languages
# GB and NL, every question taking its default answer (memory figures as normalise_memory
# leaves them); A_LZH_DEBUG holds the same run with Debug on.
a_lzh_lines() {
    local debug=$1
    printf '%s\n' 'Change directory to C:\VELDRAK\PKG' 'Message  1003 A.LZH' \
        'InsPs: Free memory N [B]' 'Install package C:\VELDRAK\PKG\A.LZH'
    [[ -n $debug ]] && printf '%s\n' '  Opening archive C:\VELDRAK\PKG\A.LZH' \
        '     with file  0 A.INI' '     with file  1 A.TXT'
    printf '%s\n' 'Reading installation descriptor' 'Message  1010 Test package A' \
        'Message  1011 1.0' '' 'Test package A' '' '' \
        'Message  1002 Test package A, Message     1 1.0Message     0     Y' \
        'InsP0: Free memory N [B]' 'Installing in C:\VELDRAK\, language is GB' \
        'Change directory to C:\VELDRAK' 'Installing in C:\VELDRAK\, language is NL'
    local language
    if [[ -n $debug ]]; then
        printf '%s\n' '  ' '  Dump of command list'
        for language in GB NL; do
            printf '%s\n' '  Change directory to C:\VELDRAK\' \
                "  Add file : C:\\VELDRAK\\PKG\\A.LZH>1 -> C:\\VELDRAK\\$language\\A.TXT" \
                '  -- end of module marker --' '  Delete compiled VTX programs'
        done
        printf '%s\n' '  '
        for language in GB NL; do
            printf '%s\n' '  Checking directory C:\VELDRAK : exists' \
                '  Checking file C:\VELDRAK\PKG\A.LZH>1 : exists' \
                "  Checking file C:\\VELDRAK\\$language\\A.TXT : does not exist" \
                "  Checking directory C:\\VELDRAK\\$language : exists" \
                "  Attributes of C:\\VELDRAK\\$language are 10"
        done
    fi
    printf '%s\n' 'InsP1: Free memory N [B]'
    for language in GB NL; do
        printf '%s\n' "Copy file C:\\VELDRAK\\PKG\\A.LZH>1 to C:\\VELDRAK\\$language\\A.TXT"
        [[ -n $debug ]] &&
            printf '%s\n' "  Get attributes of file C:\\VELDRAK\\$language\\A.TXT: 00"
    done
    printf '%s\n' 'InsP2: Free memory N [B]'
    [[ -n $debug ]] && printf '%s\n' '  Rollback : delete C:\VELDRAK\NL\A.TXT' \
        '  Rollback : delete C:\VELDRAK\GB\A.TXT'
    printf '%s\n' 'Installation done' 'InsP3: Free memory N [B]'
    [[ -n $debug ]] && printf '%s\n' '  Get timestamp of file A.INI: 20010203 040506'
    printf '%s\n' 'Set date/time of C:\VELDRAK\PKG\A.LZH' 'Change directory to C:\VELDRAK\PKG' \
        'A.LZHMessage  1006 ' '' 'InsPs: Free memory N [B]'
}
A_LZH=$(a_lzh_lines '')
A_LZH_DEBUG=$(a_lzh_lines debug)

# damage_first_crc <archive>: the CRC-16 of the first member's data (in its level-0 header,
# after the name) changed and the header checksum made right again, so that the damage is
# found only when the member is decoded.
damage_first_crc() {
    local archive=$1 header_size name_length at crc sum
    header_size=$(od -An -tu1 -N1 "$archive")
    name_length=$(od -An -tu1 -j21 -N1 "$archive")
    at=$((22 + name_length))
    crc=$(od -An -tu1 -j"$at" -N1 "$archive")
    printf "\\x$(printf %02x $(((crc ^ 1) & 255)))" | dd of="$archive" bs=1 seek="$at" conv=notrunc 2>/dev/null
    sum=$(od -An -tu1 -v -j2 -N"$header_size" "$archive" | tr -s ' ' '\n' | awk '{s += $1} END {print s % 256}')
    printf "\\x$(printf %02x "$sum")" | dd of="$archive" bs=1 seek=1 conv=notrunc 2>/dev/null
}

# normalise_memory <file>: the free-memory figures of the memory reports replaced by N.
normalise_memory() { sed -i -E 's/(Free memory )[0-9]+ \[B\]/\1N [B]/' "$1"; }

# package_lines <first> <last>: the lines of the transcript in $SCRATCH/actual from the
# first line equal to <first> to the next equal to <last>.
package_lines() { sed -n "/^$1\$/,/^$2\$/p" "$SCRATCH/actual"; }

# expect <text>: the text and a line end in $SCRATCH/expected.
expect() { printf '%s\n' "$1" >"$SCRATCH/expected"; }

# same_transcript <name> <expected file> <actual file>: compared exactly, the diff shown.
same_transcript() {
    if ! diff -u "$2" "$3" >"$SCRATCH/diff"; then
        fail "$1: transcript differs"
        cat "$SCRATCH/diff"
    fi
}

BANNER='KEM : Veldrak Installation Tool, v 1.19'
# The texts of messages 1000 and 1001 after a failed start-up step, before the message
# table is loaded (built-in English); the wait for Enter ends the last line.
EXIT_MESSAGES='The installation did not complete.
Press Enter to return to DOS. '
