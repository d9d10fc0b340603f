#!/usr/bin/env bash
# What the Windows tests start in place of a Linux program: the .exe named by INTRO_EXE under Wine,
# in the prefix tests/windows/run.sh prepared; with INTRO_LAUNCHER set, through that launcher
# (start_without_console.exe). Arguments go to the program. Wine passes its exit status on.
set -euo pipefail
if [[ -n "${INTRO_LAUNCHER:-}" ]]; then
    # The launcher hands the path to CreateProcessW, which wants it as Windows spells it.
    exe=${INTRO_EXE//\//\\}
    exec wine "$INTRO_LAUNCHER" "Z:$exe"
fi
exec wine "$INTRO_EXE" "$@"
