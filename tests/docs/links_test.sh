#!/usr/bin/env bash
# The link check on small pages of its own: each row is one line put into a page beside a target
# page with known headings, and whether the check must pass it or name it as broken, with what it
# must say.
# Usage: links_test.sh WORK_DIR
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
work=$1
rm -rf "$work"
mkdir -p "$work"

cat >"$work/target.md" <<'EOF'
# Top

## When it stops with "panic: …"

## Two `code` words

## Again

## Again

## The [linked](target.md) heading

## Screens of 1920 × 1080, Zoë's
EOF
: >"$work/picture.png"
mkdir "$work/scripts"
: >"$work/scripts/real.sh"

fence='```'
# name | the line | "ok", or the text the report must hold
cases=(
    "a page that exists|[a](target.md)|ok"
    "a page that does not|[a](missing.md)|no file or folder"
    "a heading of another page|[a](target.md#top)|ok"
    "a heading that is not there|[a](target.md#nope)|no heading in"
    "quotes, a colon and an ellipsis dropped from an anchor|[a](target.md#when-it-stops-with-panic-)|ok"
    "code in a heading counts without its backticks|[a](target.md#two-code-words)|ok"
    "a repeated heading's second anchor|[a](target.md#again-1)|ok"
    "a repeated heading has no third anchor|[a](target.md#again-2)|no heading in"
    "a link in a heading counts by its text|[a](target.md#the-linked-heading)|ok"
    "letters beyond ASCII kept, symbols dropped|[a](target.md#screens-of-1920--1080-zoës)|ok"
    "an anchor is not matched in another case|[a](target.md#Top)|no heading in"
    "a heading of the same page|[a](#a-heading-here)|ok"
    "a missing heading of the same page|[a](#bottom)|no heading in"
    "a picture that exists|![p](picture.png)|ok"
    "a picture that does not|![p](nopicture.png)|no file or folder"
    "a link with a title|[a](target.md \"Target\")|ok"
    "a folder|[a](.)|ok"
    "an absolute path|[a](/target.md)|an absolute path"
    "an HTML picture that does not exist|<img src=\"nopicture.png\" alt=\"\">|no file or folder"
    "a reference definition|[ref]: missing.md|no file or folder"
    "a link with a scheme is not followed|[a](https://example.org/missing.md)|ok"
    "a link in a code span is no link|\`[a](missing.md)\`|ok"
    "a link in an indented code block is no link|    [a](missing.md)|ok"
    "a link in a fenced code block is no link|$fence|[a](missing.md)|$fence|ok"
    "a path in code that exists|Run \`bash scripts/real.sh --quick\`.|ok"
    "a path in code that does not|Run \`bash scripts/moved.sh\`, then.|no file of the repository"
    "a path in a code block that does not|    bash scripts/moved.sh|no file of the repository"
    "a path in a fenced code block that does not|$fence|bash scripts/moved.sh|$fence|no file of the"
    "a pattern in code that matches|\`scripts/real.*\`|ok"
    "a pattern in code that matches nothing|\`scripts/gone*.sh\`|no file of the repository"
    "a folder in code|\`scripts/\`|ok"
    "a build's folder is no folder of the repository|\`build-video/video.mp4\`|ok"
    "a path in words, not code, is not checked|scripts/moved.sh|ok"
    "a path in a code span over two lines|Run \`bash|scripts/moved.sh\` now.|no file of the repository"
    "a link in a code span over two lines is no link|Some \`code|[a](missing.md)\` here.|ok"
    "a blank line ends a code span left open|An open \`span||[a](missing.md)|no file or folder"
)
failures=0
for row in "${cases[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    name=${fields[0]}
    expected=${fields[-1]}
    {
        echo "# A page"
        echo
        echo "## A heading here"
        echo
        printf '%s\n' "${fields[@]:1:${#fields[@]}-2}"
    } >"$work/page.md"
    status=0
    (cd "$work" && bash "$here/links.sh" page.md) >"$work/out" 2>&1 || status=$?
    if [[ "$expected" == ok ]]; then
        if ((status == 0)); then
            echo "ok: $name"
            continue
        fi
        problem="the check refused it"
    elif ((status == 0)); then
        problem="the check passed it"
    elif ! grep -qE "^page.md:[5-7]: broken " "$work/out"; then
        problem="the report does not name page.md and the line"
    elif ! grep -qF -- "$expected" "$work/out"; then
        problem="the report does not say '$expected'"
    else
        echo "ok: $name"
        continue
    fi
    echo "FAIL: $name: $problem; it said:" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
done
((failures == 0)) || {
    echo "FAIL: $failures of ${#cases[@]} cases" >&2
    exit 1
}
