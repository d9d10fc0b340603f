#!/usr/bin/env bash
# Runs the real intro against damaged copies of each resource file (empty, cut short, single bytes
# and bursts overwritten, another format under the right name), one run per copy in a fresh
# working directory. Each run must end with status 0 (the library took the file; the run is ended
# with Escape) or with status 2 and a first line "panic: ...": never a signal, another status or
# a hang. Prints the count of each outcome per file. Deterministic: the damage comes from a
# fixed seed.
# Usage: damaged_resources.sh BINARY RESOURCES_DIR FAILURES_DIR [RESOURCE...]
#   (needs Xvfb and xdotool) With RESOURCE names, only their copies are damaged (each with the
#   same cases as in a whole run); ctest runs one resource per case, side by side.
set -euo pipefail

source "$(dirname "$(realpath "$0")")/run_intro.sh"
binary=$(realpath "$1")
resources=$(realpath "$2")
failures=$3

files=(rosa.png font3.png plover2.png quietharbour.xm)
damaged=("${@:4}")
((${#damaged[@]} > 0)) || damaged=("${files[@]}")
work=$(mktemp -d)
# A private X server: the runs take no turn on the shared display.
trap 'stopXvfb; rm -rf "$work"' EXIT
startXvfb
requireDisplay
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
useRuntimeDirectoryIn "$work"
rm -rf "$failures"
RANDOM=20260501

# Sets `random` to a random offset below $1, wider than bash's 15-bit RANDOM. Never called in
# a command substitution: a subshell draws from a freshly seeded RANDOM, and the cases would no
# longer be the same from run to run.
randomBelow() {
    random=$((((RANDOM << 15) | RANDOM) % $1))
}

# Sets `escapes` to $1 random bytes, as printf escapes.
randomBytes() {
    local i byte
    escapes=""
    for ((i = 0; i < $1; i++)); do
        printf -v byte '\\x%02x' $((RANDOM % 256))
        escapes+=$byte
    done
}

# Overwrites the file $1 at offset $2 with the bytes given as printf escapes in $3.
overwrite() {
    # shellcheck disable=SC2059
    printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# Sets `case` to the path of the next case of the current resource, named NN-WHAT so that a
# failure tells how to make it again.
newCase() {
    case=$into/$(printf '%02d' "$n")-$1
    n=$((n + 1))
}

# Writes the damaged copies of resource $1 into directory $2, one file per case.
makeCases() {
    local name=$1 original=$resources/$1
    into=$2 n=0
    local size
    size=$(stat -c %s "$original")

    newCase empty
    : >"$case"
    # Cut inside the signature, the first header, the first chunks and all through the data.
    local cut
    for cut in 1 8 33 100 $((size / 8)) $((size / 3)) $((size / 2)) $((size - 12)) \
        $((size - 1)); do
        ((cut > 0 && cut < size)) || continue
        newCase "cut-at-$cut"
        head -c "$cut" "$original" >"$case"
    done
    # One byte overwritten: half of them in the headers, where the structure lives.
    local i at
    for i in $(seq 8); do
        randomBelow $((i % 2 && size > 400 ? 400 : size))
        at=$random
        newCase "byte-at-$at"
        cp "$original" "$case"
        randomBytes 1
        overwrite "$case" "$at" "$escapes"
    done
    # Bursts of 16 to 271 random bytes.
    local length
    for i in $(seq 5); do
        randomBelow "$size"
        at=$random
        length=$((16 + RANDOM % 256))
        newCase "burst-at-$at-of-$length"
        cp "$original" "$case"
        randomBytes "$length"
        overwrite "$case" "$at" "$escapes"
    done
    # Another format under this name: text, and the other kind of resource.
    newCase text
    printf 'not a resource\n' >"$case"
    if [[ "$name" == *.png ]]; then
        newCase music-module
        cp "$resources/quietharbour.xm" "$case"
    else
        newCase picture
        cp "$resources/rosa.png" "$case"
    fi
}

outcomes=(exit0 panic libpng+panic signal badexit hang)
declare -A count
failed=0
for name in "${files[@]}"; do
    for outcome in "${outcomes[@]}"; do
        count[$name,$outcome]=0
    done
    cases=$work/cases-$name
    mkdir -p "$cases"
    # Every resource's copies are made, so that the fixed seed gives each the same cases however
    # many are run.
    makeCases "$name" "$cases"
    [[ " ${damaged[*]} " == *" $name "* ]] || continue
    for case in "$cases"/*; do
        run=$work/run
        rm -rf "$run"
        mkdir -p "$run/resources"
        for other in "${files[@]}"; do
            ln -s "$resources/$other" "$run/resources/$other"
        done
        rm "$run/resources/$name"
        cp "$case" "$run/resources/$name"

        runIntro "$binary" "$run" 0 30
        count[$name,$outcome]=$((count[$name,$outcome] + 1))
        if [[ $outcome != exit0 && $outcome != panic && $outcome != libpng+panic ]]; then
            failed=1
            mkdir -p "$failures"
            cp "$case" "$failures/$name-$(basename "$case")"
            cp "$run/stderr" "$failures/$name-$(basename "$case").stderr"
            echo "FAIL $name $(basename "$case"): $outcome (status ${exitStatus:-none}," \
                "first line: ${firstLine:-none}); kept in $failures" >&2
        fi
    done
done

printf '%-18s' "resource" "${outcomes[@]}"
echo
for name in "${damaged[@]}"; do
    printf '%-18s' "$name"
    for outcome in "${outcomes[@]}"; do
        printf '%-18s' "${count[$name,$outcome]}"
    done
    echo
done
exit "$failed"
