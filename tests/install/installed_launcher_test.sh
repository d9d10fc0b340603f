#!/usr/bin/env bash
# Installs into a throw-away prefix and starts the installed launcher from elsewhere, the way a
# desktop menu does; each start must reach the window and end with status 0 on Escape. First, the
# launcher's own options, which must answer without starting the intro.
# Usage: installed_launcher_test.sh BUILD_DIR WORK_DIR PROJECT_VERSION   (needs DISPLAY, xdotool)
set -euo pipefail
build=$1
work=$2
version=$3

here=$(dirname "$(readlink -f "$0")")
source "$here/installed_tree.sh"
source "$here/../../scripts/intro-window.sh"

installTree "$build" "$work"

for file in bin/marsh-waltz libexec/marsh-waltz/marsh-waltz \
    share/marsh-waltz/resources/{rosa.png,font3.png,plover2.png,quietharbour.xm} \
    share/applications/marsh-waltz.desktop \
    share/icons/hicolor/{32x32,48x48,64x64,128x128}/apps/marsh-waltz.png; do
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
read -r -a menuCommand <<<"$exec"
[[ -x "$prefix/bin/${menuCommand[0]}" ]] || fail "Exec=$exec does not start the installed launcher"
[[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ]] || fail "Icon=$icon is not installed"

# The launcher's options, each started with no display and no sound driver named: an intro
# started by mistake would end with a "panic: " report and status 2, where an answer of the
# launcher's own comes at once with 0 and nothing on standard error. Other words go to the intro,
# which then shows that it ran by that report. Each row: name | expected status | a line that
# standard output must hold (or "-" for none at all) | a text standard error must hold (or "-"
# for none at all) | the arguments.
optionCases=(
    "--help answers and starts nothing|0|Usage: marsh-waltz [--from-menu]|-|--help"
    "--help names the manual page|0|The manual page: man marsh-waltz|-|--help"
    "--version gives the name and the project's version|0|marsh-waltz $version|-|--version"
    "--help after --from-menu only answers|0|Usage: marsh-waltz [--from-menu]|-|--from-menu|--help"
    "an unknown option is refused, named|2|-|marsh-waltz: unknown option '--full'|--full"
    "an unknown short option is refused, named|2|-|marsh-waltz: unknown option '-f'|-f"
    "an unknown option after a word is refused too|2|-|unknown option '--verbose'|word|--verbose"
    "a word that is no option goes on to the intro|2|-|panic: no display could be opened|word"
    "after -- even --help goes on to the intro|2|-|panic: no display could be opened|--|--help"
)
optionFailures=0
for row in "${optionCases[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    name=${fields[0]} expected=${fields[1]} wantOut=${fields[2]} wantErr=${fields[3]}
    status=0
    (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER \
        timeout 20 "$prefix/bin/marsh-waltz" "${fields[@]:4}" >"$work/stdout" 2>"$work/stderr") ||
        status=$?
    problems=()
    [[ "$status" == "$expected" ]] || problems+=("status $status, not $expected")
    if [[ "$wantOut" == - ]]; then
        [[ ! -s "$work/stdout" ]] || problems+=("standard output is not empty")
    else
        grep -qxF -- "$wantOut" "$work/stdout" || problems+=("standard output lacks '$wantOut'")
    fi
    if [[ "$wantErr" == - ]]; then
        [[ ! -s "$work/stderr" ]] || problems+=("standard error is not empty")
    else
        grep -qF -- "$wantErr" "$work/stderr" || problems+=("standard error lacks '$wantErr'")
    fi
    if ((${#problems[@]} == 0)); then
        echo "ok: $name"
    else
        echo "FAIL: $name: ${problems[*]}; standard output, then standard error:" >&2
        cat "$work/stdout" "$work/stderr" >&2
        optionFailures=$((optionFailures + 1))
    fi
done
((optionFailures == 0)) || fail "$optionFailures of the launcher's option cases failed"

# The intro's window, whether PID is the intro or the launcher of a menu start, its parent.
windowOf() {
    local process
    for process in "$1" $(pgrep -P "$1" || true); do
        xdotool search --all --pid "$process" --name '^Marsh Waltz$' 2>/dev/null || true
    done | tail -1
}

# Starts COMMAND... in WORKDIR, sends Escape once its window has been up for two seconds, and echoes
# the exit status; a run that does not end within 30 s is killed. The window is looked up afresh
# for every key: SDL may replace its first X window when the renderer is created.
runUntilEscape() {
    local workdir=$1 pid window escapeAt="" started=$SECONDS status=0
    shift
    (cd "$workdir" && exec "$@" >stdout 2>stderr) &
    pid=$!
    while isRunning "$pid"; do
        if ((SECONDS - started >= 30)); then
            kill -KILL $(pgrep -P "$pid") "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            echo hang
            return
        fi
        window=$(windowOf "$pid")
        if [[ -n "$window" && -z "$escapeAt" ]]; then
            escapeAt=$((SECONDS + 2))
        elif [[ -n "$window" ]] && ((SECONDS >= escapeAt)); then
            sendEscape "$window"
            escapeAt=$((SECONDS + 1))
        fi
        sleep 0.2
    done
    wait "$pid" || status=$?
    echo "$status"
}

# Ways a user reaches the launcher: by its path; through a symbolic link on PATH, as the desktop
# entry's bare Exec name does; with the menu entry's own command; and after the whole installed
# tree has been moved. A normal end shows no dialog: a fake one records any that would be shown.
mkdir -p "$work/elsewhere" "$work/on-path"
ln -s "$prefix/bin/marsh-waltz" "$work/on-path/marsh-waltz"
ln -s "$(dirname "$(readlink -f "$0")")/fake_dialog.sh" "$work/on-path/zenity"
export DIALOG_LOG="$work/dialog.log"
moved="$work/moved tree"
cases=(
    "by path|$prefix/bin/marsh-waltz"
    "through a link on PATH|marsh-waltz"
    "with the menu entry's command|${exec// /|}"
    "after moving the tree|$moved/bin/marsh-waltz"
)
failures=0
for row in "${cases[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    name=${fields[0]}
    if [[ "$name" == "after moving the tree" ]]; then
        rm -f "$work/on-path/marsh-waltz"
        mv "$prefix" "$moved"
    fi
    rm -f "$work/elsewhere/stdout" "$work/elsewhere/stderr"
    status=$(PATH="$work/on-path:$PATH" runUntilEscape "$work/elsewhere" "${fields[@]:1}")
    if [[ "$status" == 0 ]]; then
        echo "ok: $name"
    else
        echo "FAIL: $name: status $status; standard error:" >&2
        cat "$work/elsewhere/stderr" >&2
        failures=$((failures + 1))
    fi
done
if [[ -e "$DIALOG_LOG" ]]; then
    echo "FAIL: a normal end showed a dialog:" >&2
    cat "$DIALOG_LOG" >&2
    failures=$((failures + 1))
fi
((failures == 0))
