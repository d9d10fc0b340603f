#!/usr/bin/env bash
# What scripts/release.sh refuses, and what a failing or interrupted release leaves behind: a clear
# message, a non-zero status, no folder under the final name, no process still running, and an
# earlier release folder of the version as it was.
set -uo pipefail
source "$(dirname "$0")/common.sh"
# isRunning: a killed child whose parent is gone may stay a zombie until something reaps it, and
# a zombie does not run.
source "$(dirname "$0")/../../scripts/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/marsh-waltz-release-failures.XXXXXX")
# gpg starts an agent for the test's own keyring below; it goes with the keyring.
trap 'GNUPGHOME=$work/gnupg gpgconf --kill gpg-agent 2>/dev/null; rm -rf "$work"' EXIT
tree=$(copySource "$work/source")
# The releases' own work folders, where their processes run.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
version=${tree##*marsh-waltz-}

# A checkout of its own holding the tree under test, committed, then made dirty (this works from
# an unpacked source tarball too).
cp -a "$tree" "$work/clone"
rm "$work/clone/.source-date-epoch"
git -C "$work/clone" init -q
git -C "$work/clone" add -A
git -C "$work/clone" -c user.name=t -c user.email=t@example.org commit -q -m t
echo changed >>"$work/clone/README.md"
echo new >"$work/clone/stray file.txt"
mkdir "$work/gnupg"
chmod 700 "$work/gnupg"

# name | where to run | arguments | status | what the message must say
cases=(
    "a dirty tree is refused with its changed and new files named|$work/clone|--output $work/out|1|README.md"
    "a dirty tree's new file is named too|$work/clone|--output $work/out|1|stray file.txt"
    "an unknown option is refused and named|$tree|--output $work/out --frobnicate|2|unknown option --frobnicate"
    "an option without its value is refused|$tree|--output|2|--output needs a value"
    "a signing key that gpg lacks is refused|$tree|--output $work/out --sign no-such-key@example.org|1|no secret key \"no-such-key@example.org\""
)
for case in "${cases[@]}"; do
    IFS='|' read -r title where arguments status says <<<"$case"
    rm -rf "$work/out"
    # shellcheck disable=SC2086  # the arguments, split on purpose
    message=$(GNUPGHOME=$work/gnupg bash "$where/scripts/release.sh" $arguments 2>&1)
    got=$?
    if ((got != status)); then
        failed "$title: exit status $got, not $status; it said: $message"
    elif [[ $message != *"$says"* ]]; then
        failed "$title: the message should say \"$says\"; it said: $message"
    elif compgen -G "$work/out/*marsh-waltz*" >/dev/null; then
        failed "$title: it left $(ls -A "$work/out"); a refused release writes no folder"
    else
        pass "$title"
    fi
done

# What it answers without building: its usage and its version, on standard output, status 0.
# name | arguments | what standard output must say
answers=(
    "--help says what it is, its options and where the rest is told|--help|--output DIR"
    "--help names the README's section|--help|README"
    "--version names it and its version|--version|marsh-waltz release $version"
)
for case in "${answers[@]}"; do
    IFS='|' read -r title arguments says <<<"$case"
    got=0
    answer=$(bash "$tree/scripts/release.sh" "$arguments" 2>"$work/answer.err") || got=$?
    if ((got != 0)) || [[ $answer != *"$says"* || -s $work/answer.err ]]; then
        failed "$title: status $got, standard output: $answer; standard error: $(cat "$work/answer.err")"
    else
        pass "$title"
    fi
done

# An earlier release folder of this version, which a failed or stopped release must leave alone.
earlier() {
    rm -rf "$work/out"
    mkdir -p "$work/out/marsh-waltz-$version"
    echo earlier >"$work/out/marsh-waltz-$version/SHA256SUMS"
}
# leftovers TITLE: what a failed release must not leave.
leftovers() {
    if [[ $(cat "$work/out/marsh-waltz-$version/SHA256SUMS" 2>/dev/null) != earlier ]]; then
        failed "$1: the earlier release folder was replaced or removed; only a complete release may replace it"
    elif [[ -n $(find "$work/out" -mindepth 1 -maxdepth 1 ! -name "marsh-waltz-$version") ]]; then
        failed "$1: it left $(ls -A "$work/out") beside the earlier release; the temporary folder should go"
    elif compgen -G "$TMPDIR/marsh-waltz-release*" >/dev/null; then
        failed "$1: it left its work folder $(echo "$TMPDIR"/marsh-waltz-release*)"
    elif pgrep -f -- "$TMPDIR" >/dev/null; then
        failed "$1: processes of the release still run: $(pgrep -af -- "$TMPDIR" | head -n 5)"
    else
        pass "$1"
    fi
}

# A step that fails: the web edition's build, broken in this copy.
cp "$tree/scripts/web.sh" "$work/web.sh"
printf '#!/usr/bin/env bash\necho "the web build breaks here" >&2\nexit 3\n' >"$tree/scripts/web.sh"
earlier
message=$(bash "$tree/scripts/release.sh" --output "$work/out" --only source,web 2>&1)
got=$?
if ((got == 0)) || [[ $message != *'step "web edition" failed'*"the web build breaks here"* ]]; then
    failed "a failing step should be named with the end of its log and give a non-zero status; got $got and: $message"
else
    leftovers "a failing step is named, and leaves no folder and no process behind"
fi
cp "$work/web.sh" "$tree/scripts/web.sh"

# Ctrl+C in the middle of a step that has a child of its own running (the web edition's build,
# standing in for a make with compilers under it, and never done before the key comes, however
# fast the machine), sent as a terminal does, to the whole foreground process group: with job
# control on, the release runs in a group of its own and, unlike a plain background job, does
# not ignore SIGINT; nor when this test itself runs as one (as in the test command's background),
# since env gives it back SIGINT's default, as a terminal's shell has it.
# shellcheck disable=SC2016  # the stand-in's own lines, expanded when it runs
printf '%s\n' '#!/usr/bin/env bash' 'sleep 300 &' 'echo "$!" >"$RELEASE_TEST_CHILD"' 'wait' \
    >"$tree/scripts/web.sh"
earlier
set -m
env --default-signal=INT RELEASE_TEST_CHILD="$work/child" bash "$tree/scripts/release.sh" \
    --output "$work/out" --only source,web >"$work/interrupted.log" 2>&1 &
release=$!
set +m
for _ in $(seq 600); do
    [[ -s $work/child ]] && break
    sleep 0.1
done
kill -INT -- "-$release"
wait "$release"
got=$?
child=$(cat "$work/child" 2>/dev/null)
if [[ -z $child ]]; then
    failed "the web step never started, so Ctrl+C was not tried in its middle: $(cat "$work/interrupted.log")"
elif ((got != 130)) || ! grep -q interrupted "$work/interrupted.log"; then
    failed "Ctrl+C should end the release with status 130 and say so; got $got and: $(tail -n 5 "$work/interrupted.log")"
elif isRunning "$child"; then
    failed "Ctrl+C left the step's own child running (process $child); the release should stop its step's whole session"
else
    leftovers "Ctrl+C in the middle of a step leaves no folder under the final name and no process"
fi
cp "$work/web.sh" "$tree/scripts/web.sh"

# And signed: a key of the test's own, without a passphrase; the smallest release, the source.
export GNUPGHOME=$work/gnupg
gpg --batch --quiet --passphrase '' --quick-gen-key release-test@example.org default default never 2>/dev/null
rm -rf "$work/out"
if ! message=$(bash "$tree/scripts/release.sh" --output "$work/out" --only source \
    --sign release-test@example.org 2>&1); then
    failed "a signed release failed: $message"
elif ! (cd "$work/out/marsh-waltz-$version" && sha256sum --quiet -c SHA256SUMS &&
    gpg --batch --quiet --verify SHA256SUMS.asc SHA256SUMS 2>/dev/null); then
    failed "a signed release's SHA256SUMS.asc should verify with gpg --verify; see the signature step of scripts/release.sh"
else
    pass "a signed release's SHA256SUMS and its signature verify"
fi

if ((failures > 0)); then
    echo "$failures of the release's failure checks failed; see scripts/release.sh" >&2
    exit 1
fi
