#!/usr/bin/env bash
# Starts the installed launcher as the menu entry does and as a terminal does, while the real
# intro fails for real reasons, with fake dialog programs on PATH that record what they were asked
# to show. A menu start shows the "panic: " line in the preferred dialog; a terminal start shows
# none; both pass the intro's standard error and exit status on unchanged. A TERM sent to the
# launcher of a menu start must reach the intro.
# Usage: menu_start_test.sh BUILD_DIR WORK_DIR   (needs DISPLAY, xdotool and pgrep)
set -euo pipefail
build=$1
work=$2
fakeDialog=$(dirname "$(readlink -f "$0")")/fake_dialog.sh

source "$(dirname "$(readlink -f "$0")")/installed_tree.sh"
# isRunning, shared with the other scripts that start the intro.
source "$(dirname "$(readlink -f "$0")")/../../scripts/intro-window.sh"

installTree "$build" "$work"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11
testDisplay=$DISPLAY

# The command the desktop runs: Exec holds plain words, no quoting and no field codes.
exec=$(sed -n 's/^Exec=//p' "$prefix/share/applications/marsh-waltz.desktop")
read -r -a menuCommand <<<"$exec"
[[ "${menuCommand[0]}" == marsh-waltz && ${#menuCommand[@]} -gt 1 ]] ||
    fail "Exec=$exec: the menu entry must start the launcher with its menu flag"

# Only these tools and the fakes are on PATH, so a real dialog program installed here can neither
# be picked nor wait for a click. If the launcher comes to need another tool, add it here.
mkdir -p "$work/tools"
for tool in dirname readlink mktemp sed tail cat rm; do
    ln -s "$(command -v "$tool")" "$work/tools/$tool"
done

broken="$work/tree without its background"
cp -a "$prefix" "$broken"
rm "$broken/share/marsh-waltz/resources/rosa.png"

nowhere=""
for number in $(seq 950 999); do
    if [[ ! -e /tmp/.X11-unix/X$number && ! -e /tmp/.X$number-lock ]]; then
        nowhere=:$number
        break
    fi
done
[[ -n "$nowhere" ]] || fail "no free display number in :950-:999 to stand for a missing X server"

# Puts fake dialog programs under the names in DIALOGS into $work/fakes, with no log yet.
makeFakes() {
    local name
    rm -rf "$work/fakes" "$work/dialog.log"
    mkdir "$work/fakes"
    for name in $1; do
        ln -s "$fakeDialog" "$work/fakes/$name"
    done
}

# Runs COMMAND... from an unrelated folder with the launcher of TREE and the fake dialogs named in
# DIALOGS first on PATH; sets status and leaves standard error in $work/stderr.
startLauncher() {
    local tree=$1 display=$2
    makeFakes "$3"
    shift 3
    status=0
    # shellcheck disable=SC2030  # the fakes' PATH is for this start alone
    (
        cd "$work"
        export DISPLAY=$display DIALOG_LOG="$work/dialog.log"
        export PATH="$work/fakes:$tree/bin:$work/tools"
        exec "$@"
    ) 2>"$work/stderr" || status=$?
}

# The intro itself, started the way the launcher starts it, gives the status and report to expect.
failures=(
    "no X server at DISPLAY|$prefix|$nowhere|x11"
    "the background missing from the installed tree|$broken|$testDisplay|rosa.png"
)
for row in "${failures[@]}"; do
    IFS='|' read -r name tree display mention <<<"$row"
    expected=0
    (
        cd "$tree/share/marsh-waltz"
        DISPLAY=$display exec "$tree/libexec/marsh-waltz/marsh-waltz"
    ) 2>"$work/expected" || expected=$?
    panic=$(sed -n '/^panic: /p' "$work/expected" | tail -n 1)
    [[ $expected == 2 && "$panic" == *"$mention"* ]] ||
        fail "$name: the intro itself ended with $expected and '$panic'; this case no longer fails"

    startLauncher "$tree" "$display" "zenity kdialog xmessage" marsh-waltz
    [[ $status == 2 ]] || fail "$name, from a terminal: status $status instead of the intro's 2"
    diff -u "$work/expected" "$work/stderr" ||
        fail "$name, from a terminal: standard error differs from the intro's own"
    [[ ! -e "$work/dialog.log" ]] ||
        fail "$name, from a terminal: a dialog was shown: $(cat "$work/dialog.log")"

    startLauncher "$tree" "$display" "zenity kdialog xmessage" "${menuCommand[@]}"
    [[ $status == 2 ]] || fail "$name, from the menu: status $status instead of the intro's 2"
    diff -u "$work/expected" "$work/stderr" ||
        fail "$name, from the menu: standard error differs from the intro's own"
    grep -qsF -- "$panic" "$work/dialog.log" ||
        fail "$name, from the menu: no dialog showed '$panic'"
    echo "ok: $name: a dialog from the menu, none from a terminal"
done

# Which dialog program a menu start uses, by what the desktop has.
preferences=(
    "zenity kdialog xmessage|zenity"
    "kdialog xmessage|kdialog"
    "xmessage|xmessage"
    "|none"
)
for row in "${preferences[@]}"; do
    IFS='|' read -r dialogs wanted <<<"$row"
    startLauncher "$prefix" "$nowhere" "$dialogs" "${menuCommand[@]}"
    [[ $status == 2 ]] || fail "with '$dialogs': status $status instead of 2"
    grep -q '^panic: ' "$work/stderr" || fail "with '$dialogs': no report on standard error"
    shown=none
    [[ -e "$work/dialog.log" ]] && shown=$(sed -n 's/^program: //p' "$work/dialog.log")
    [[ "$shown" == "$wanted" ]] ||
        fail "with '$dialogs' on PATH the dialog came from $shown, not $wanted"
    echo "ok: with '${dialogs:-no dialog program}' the report is shown by $wanted"
done

# A session ends a menu start by signalling the launcher, which must hand the TERM to the intro:
# the intro ends as on any quit request, and no intro is left running without its launcher.
makeFakes zenity
# shellcheck disable=SC2031  # the fakes' PATH is for this start alone
(
    cd "$work"
    export DIALOG_LOG="$work/dialog.log" PATH="$work/fakes:$prefix/bin:$work/tools"
    exec "${menuCommand[@]}"
) 2>"$work/stderr" &
launcher=$!
intro=""
for _ in $(seq 150); do
    isRunning "$launcher" || break
    for child in $(pgrep -P "$launcher" || true); do
        if xdotool search --all --pid "$child" --name '^Marsh Waltz$' >/dev/null 2>&1; then
            intro=$child
        fi
    done
    [[ -n "$intro" ]] && break
    sleep 0.2
done
if [[ -z "$intro" ]]; then
    kill -KILL "$launcher" 2>/dev/null || true
    cat "$work/stderr" >&2
    fail "a menu start showed no window within 30 s; its standard error is above"
fi
kill -TERM "$launcher"
for _ in $(seq 150); do
    isRunning "$launcher" || break
    sleep 0.2
done
if isRunning "$launcher" || isRunning "$intro"; then
    kill -KILL "$intro" "$launcher" 2>/dev/null || true
    fail "TERM to the launcher of a menu start did not end the intro within 30 s"
fi
status=0
wait "$launcher" || status=$?
[[ $status == 0 ]] ||
    fail "after TERM a menu start ended with $status, not 0; stderr: $(cat "$work/stderr")"
[[ ! -e "$work/dialog.log" ]] || fail "a menu start ended by TERM showed a dialog"
echo "ok: TERM to the launcher of a menu start ends the intro with status 0"
