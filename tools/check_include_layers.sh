#!/usr/bin/env bash
# Fails when a source file under src/ includes a header of a subsystem above its own.
# The subsystems in order, each may use only those before it; src/main.cpp may use all.
# Usage: bash check_include_layers.sh <src-dir>
set -u
LAYERS=(platform foundation archive console ini engine descriptor driver)
src=${1:?usage: check_include_layers.sh <src-dir>}

rank() {
    local i
    for i in "${!LAYERS[@]}"; do
        [[ ${LAYERS[$i]} == "$1" ]] && { echo "$i"; return; }
    done
    echo -1
}

failures=0
while IFS= read -r -d '' file; do
    relative=${file#"$src"/}
    if [[ $relative == */* ]]; then
        own=$(rank "${relative%%/*}")
        if [[ $own -lt 0 ]]; then
            echo "FAIL $relative: in no subsystem folder"
            failures=$((failures + 1))
            continue
        fi
    else
        own=${#LAYERS[@]} # the program entry
    fi
    while IFS= read -r line; do
        header=${line#*\"}
        header=${header%%\"*}
        [[ $header == */* ]] || continue
        used=$(rank "${header%%/*}")
        if [[ $used -lt 0 || $used -gt $own ]]; then
            echo "FAIL $relative includes $header"
            failures=$((failures + 1))
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)

if [[ $failures -ne 0 ]]; then
    echo "$failures include(s) against the subsystem order"
    exit 1
fi
echo "every include follows the subsystem order"
