#!/usr/bin/env bash
# Installs into a throw-away prefix and starts the installed launcher from elsewhere, the way a
# desktop menu does; each start must reach the window and end with status 0 on Escape.
# Usage: installed_launcher_test.sh BUILD_DIR WORK_DIR   (needs DISPLAY and xdotool)
set -euo pipefail
build=$1
work=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
# A space in the prefix catches unquoted paths in the launcher.
prefix="$work/installed tree"
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/marsh-waltz libexec/marsh-waltz/marsh-waltz \
    share/marsh-waltz/resources/{rosa.png,font3.png,plover2.png,quietharbour.xm} \
    share/applications/marsh-waltz.desktop share/icons/hicolor/{32x32,48x48,64x64,128x128}/apps/marsh-waltz.png; do
    [[ -f "$prefix/$file" ]] || fail "not installed: $file"
done
[[ -x "$prefix/bin/marsh-waltz" ]] || fail "launcher is not executable"
file "$prefix/share/icons/hicolor/128x128/apps/marsh-waltz.png" | grep -q '128 x 128, 8-bit/color RGBA' ||
    fail "128x128 icon: $(file -b "$prefix/share/icons/hicolor/128x128/apps/marsh-waltz.png")"

# The menu entry must be valid and name the installed launcher and icon.
desktop="$prefix/share/applications/marsh-waltz.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
exec=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -x "$prefix/bin/$exec" ]] || fail "Exec=$exec is not the installed launcher"
[[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ]] || fail "Icon=$icon is not installed"

# True while the process runs; an ended child not yet waited for is a zombie, not alive.
isRunning() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ "$state" != Z* ]]
}

# Starts COMMAND in WORKDIR, sends Escape once its window has been up for two seconds, and echoes
# the exit status; a run that does not end within 30 s is killed. The window is looked up afresh
# for every key: SDL may replace its first X window when the renderer is created.
runUntilEscape() {
    local workdir=$1 command=$2 pid window escapeAt="" started=$SECONDS status=0
    (cd "$workdir" && exec "$command" >stdout 2>stderr) &
    pid=$!
    while isRunning "$pid"; do
        if ((SECONDS - started >= 30)); then
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            echo hang
            return
        fi
        window=$(xdotool search --all --pid "$pid" --name '^Marsh Waltz$' 2>/dev/null | tail -1 || true)
        if [[ -n "$window" && -z "$escapeAt" ]]; then
            escapeAt=$((SECONDS + 2))
        elif [[ -n "$window" ]] && ((SECONDS >= escapeAt)); then
            xdotool key --window "$window" Escape 2>/dev/null || true
            escapeAt=$((SECONDS + 1))
        fi
        sleep 0.2
    done
    wait "$pid" || status=$?
    echo "$status"
}

# Ways a user reaches the launcher: by its path; through a symbolic link on PATH, as the desktop
# entry's bare Exec name does; and after the whole installed tree has been moved.
mkdir -p "$work/elsewhere" "$work/on-path"
ln -s "$prefix/bin/marsh-waltz" "$work/on-path/marsh-waltz"
moved="$work/moved tree"
cases=(
    "by path|$prefix/bin/marsh-waltz"
    "through a link on PATH|marsh-waltz"
    "after moving the tree|$moved/bin/marsh-waltz"
)
failures=0
for row in "${cases[@]}"; do
    name=${row%%|*}
    command=${row#*|}
    if [[ "$name" == "after moving the tree" ]]; then
        rm -f "$work/on-path/marsh-waltz"
        mv "$prefix" "$moved"
    fi
    rm -f "$work/elsewhere/stdout" "$work/elsewhere/stderr"
    status=$(PATH="$work/on-path:$PATH" runUntilEscape "$work/elsewhere" "$command")
    if [[ "$status" == 0 ]]; then
        echo "ok: $name"
    else
        echo "FAIL: $name: status $status; standard error:" >&2
        cat "$work/elsewhere/stderr" >&2
        failures=$((failures + 1))
    fi
done
((failures == 0))
