#!/usr/bin/env bash
# clang-tidy over some folders of the tree, from one build's compile database: scripts/checks.sh
# runs it over the desktop build's folders, the web and Windows test stages over their own
# editions. A cross build's compiler is not clang, so clang-tidy is told the target it builds for
# and, where clang's driver would not find them, that compiler's own C++ library folders.
# A file found clean is remembered under ~/.cache/marsh-waltz/clang-tidy/, by a key of all that
# its verdict depends on: clang-tidy's version, this script and its options, the settings files,
# the file's compile commands and the contents of every file those compiles read (the build's
# dependency files list them, the system's headers too). The same key again needs no second
# reading. A file whose dependency file is missing, or older than a file it lists, is always read.
# Prints each finding once and fails when there is any; the whole log stays in BUILD/clang-tidy.log.
# One reading of a build at a time: a second one waits for the first, and then reads only what
# the first did not find clean (scripts/test.sh's first reading and the gate after it).
# Usage: scripts/clang-tidy.sh BUILD FOLDER...
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
shift
folders=$(IFS='|' && echo "$*")
started=$SECONDS
exec {reading}>"$build/clang-tidy.lock"
if ! flock --nonblock "$reading"; then
    echo "clang-tidy: waiting for the reading of $build that is running"
    flock "$reading"
    echo "clang-tidy: that reading ended after $((SECONDS - started)) s"
    started=$SECONDS
fi
cache=${XDG_CACHE_HOME:-$HOME/.cache}/marsh-waltz/clang-tidy
mkdir -p "$cache"
# Verdicts not asked for in a month are of trees long gone.
find "$cache" -type f -mtime +30 -delete

# The compiler of the database's first entry stands for the whole build.
compiler=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' "$build/compile_commands.json" | head -n 1)
extra=()
case $compiler in
*em++ | *emcc)
    # emcc's own flags for clang: the target, the sysroot of its C and C++ libraries and its
    # predefined names.
    read -r -a flags < <("$compiler" --cflags)
    for flag in "${flags[@]}"; do
        extra+=("-extra-arg=$flag")
    done
    ;;
*mingw32-g++* | *mingw32-gcc*)
    # clang knows the target but not Debian's folder names for mingw's libstdc++; the C headers
    # and clang's own intrinsics are found as they are.
    extra+=("-extra-arg=--target=$("$compiler" -dumpmachine)")
    while read -r folder; do
        extra+=("-extra-arg=-isystem$folder")
    done < <("$compiler" -std=c++20 -xc++ -E -v /dev/null 2>&1 |
        sed -n '/^#include <...> search starts here:/,/^End of search list./s/^ \(.*\/c++.*\)/\1/p')
    ;;
esac

# The database's entries for the folders, a line each: the file, the entry's folder, its object
# and its command. CMake writes one field to a line.
declare -A commands dependencyFiles
files=()
while IFS=$'\t' read -r file directory object command; do
    [[ -n ${commands[$file]+set} ]] || files+=("$file")
    commands[$file]+="$command"$'\n'
    dependencyFiles[$file]+="${object:+$directory/$object.d}"$'\n'
done < <(awk -v pattern="^$PWD/($folders)/" '
    function value(line) { sub(/^[^:]*: "/, "", line); sub(/",?$/, "", line); return line }
    /^ *"directory":/ { directory = value($0) }
    /^ *"command":/ { command = value($0) }
    /^ *"file":/ {
        file = value($0)
        if (file !~ pattern) next
        object = match(command, / -o [^ ]+/) ? substr(command, RSTART + 4, RLENGTH - 4) : ""
        print file "\t" directory "\t" object "\t" command
    }' "$build/compile_commands.json")
if ((${#files[@]} == 0)); then
    echo "clang-tidy: no file of $* in $build/compile_commands.json" >&2
    exit 1
fi

# dependenciesOf FILE: every file its compiles read, a line each; fails when a dependency file is
# missing or a file it lists changed after it was written (the list may then be out of date).
dependenciesOf() {
    local list listed newer
    while read -r list; do
        [[ -n $list && -f $list ]] || return 1
        mapfile -t listed < <(sed -e 's/^[^:]*: *//' -e 's/\\$//' "$list" | tr -s ' ' '\n' |
            sed '/^$/d')
        # A file named relative to the compile's folder is not followed; such a unit is read.
        ((${#listed[@]} > 0)) && ! printf '%s\n' "${listed[@]}" | grep -qv '^/' || return 1
        # A listed file gone (find fails) means the list is out of date too.
        newer=$(find "${listed[@]}" -newer "$list" -print -quit 2>/dev/null) || return 1
        [[ -z $newer ]] || return 1
        printf '%s\n' "${listed[@]}"
    done < <(printf '%s' "${dependencyFiles[$1]}")
}

settings=$(
    {
        clang-tidy --version
        cat "$0"
        printf '%s\n' "${extra[@]}"
        find . \( -path './build*' -o -path ./.git -o -path ./dist -o -name node_modules \) \
            -prune -o -type f -name .clang-tidy -print | LC_ALL=C sort | xargs cat
    } | sha256sum | cut -c1-64
)
declare -A dependencies digest key
for file in "${files[@]}"; do
    dependencies[$file]=$(dependenciesOf "$file") || dependencies[$file]=
done
# Each file read once for its digest, however many compiles read it.
while read -r sum path; do
    digest[$path]=$sum
done < <(printf '%s\n' "${dependencies[@]}" | sed '/^$/d' | LC_ALL=C sort -u |
    xargs -r -d '\n' sha256sum)
toRead=()
for file in "${files[@]}"; do
    if [[ -n ${dependencies[$file]} ]]; then
        key[$file]=$(
            {
                echo "$settings"
                printf '%s' "${commands[$file]}"
                while read -r path; do
                    echo "${digest[$path]} $path"
                done <<<"${dependencies[$file]}" | LC_ALL=C sort -u
            } | sha256sum | cut -c1-64
        )
        if [[ -f $cache/${key[$file]} ]]; then
            touch "$cache/${key[$file]}"
            continue
        fi
    fi
    toRead+=("$file")
done

# readFile FILE LOG: clang-tidy over one file; a clean one is remembered.
readFile() {
    clang-tidy -p "$build" -quiet "${extra[@]}" "$1" >"$2" 2>&1 || return 1
    [[ -z ${key[$1]:-} ]] || : >"$cache/${key[$1]}"
}
logs=$build/clang-tidy.d
rm -rf "$logs"
mkdir -p "$logs"
running=0
failed=0
for index in "${!toRead[@]}"; do
    if ((running >= $(nproc))); then
        wait -n || failed=1
        running=$((running - 1))
    fi
    readFile "${toRead[$index]}" "$logs/$index.log" &
    running=$((running + 1))
done
while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
done
shopt -s nullglob
cat /dev/null "$logs"/*.log >"$build/clang-tidy.log"

if ((failed)); then
    sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E '(warning|error):' | sort -u >&2
    echo "clang-tidy found the above in $* ($build); the whole log is $build/clang-tidy.log" >&2
    exit 1
fi
echo "clang-tidy: $* clean ($build; read ${#toRead[@]} of ${#files[@]} files, the rest" \
    "unchanged since found clean; $((SECONDS - started)) s)"
