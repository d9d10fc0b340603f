#!/usr/bin/env bash
# Checks that every relative link in the README and the pages of docs/ names a file or folder that
# exists and, after a "#", a heading of that page, with the anchors GitHub gives headings. Links
# with a scheme (https:, mailto:) are left alone, and so is whatever is inside code. Then the
# paths that code names in the repository's own folders (`scripts/test.sh`, `bash
# tests/web/run.sh`, `src/lifecycle.*`), in code spans and code blocks, from the current folder: a
# file moved or renamed leaves them behind. Prints each broken link and path with its file and line; needs no network and takes
# about a second.
# Usage: tests/docs/links.sh [FILE.md...]   (by default README.md and docs/*.md of this checkout,
#        from its top folder)
set -euo pipefail
# Lower case and letters are Unicode's in this locale, as in GitHub's anchors.
export LC_ALL=C.UTF-8

if (($# == 0)); then
    cd "$(dirname "$(readlink -f "$0")")/../.."
    set -- README.md docs/*.md
fi

# The patterns, kept in variables as bash wants them.
linkInText='^(.*)!?\[([^]]*)\]\([^)]*\)(.*)$'
tagInText='^(.*)<[^>]*>(.*)$'
heading='^ {0,3}#{1,6}[[:space:]]+'
angledLink='\]\(<([^>]*)>[^)]*\)(.*)$'
plainLink='\]\(([^)[:space:]]*)[^)]*\)(.*)$'
definition='^ {0,3}\[[^]]+\]:[[:space:]]+<?([^>[:space:]]+)'
htmlAddress='(href|src)="([^"]*)"(.*)$'
scheme='^[[:alpha:]][[:alnum:]+.-]*:'
lineAnchor='^L[0-9]+(-L[0-9]+)?$'

# anchorOf TEXT: the anchor GitHub makes of a heading's text: what the reader sees of it (a
# link's text, code without its backticks, no tags), in lower case, with everything but letters,
# digits, "_", "-" and spaces taken out and each space made a "-".
anchorOf() {
    local text=$1
    while [[ "$text" =~ $linkInText ]]; do
        text="${BASH_REMATCH[1]}${BASH_REMATCH[2]}${BASH_REMATCH[3]}"
    done
    while [[ "$text" =~ $tagInText ]]; do
        text="${BASH_REMATCH[1]}${BASH_REMATCH[2]}"
    done
    text=${text,,}
    text=${text//[^[:alnum:]_ -]/}
    echo "${text// /-}"
}

# FILE split into its prose and its code, each record "P<tab>NUMBER<tab>PROSE" for every line, the
# line without its code, or "C<tab>NUMBER<tab>CODE" for a line of a code block or a code span (one
# that goes on over the next lines of its paragraph is one record, at its last line). A code
# block is fenced, or indented by four spaces after a blank line.
splitCode() {
    awk '
        function out(kind, text) { print kind "\t" NR "\t" text }
        /^ ? ? ?(```|~~~)/ { fenced = !fenced; blank = 0; out("P", ""); next }
        fenced { out("P", ""); out("C", $0); next }
        /^(    |\t)/ && (blank || indented) && !inSpan {
            indented = 1; out("P", ""); out("C", $0); next
        }
        { indented = 0; blank = ($0 ~ /^[ \t]*$/) }
        blank { inSpan = 0; out("P", ""); next }
        {
            line = $0; prose = ""
            while (line != "") {
                at = index(line, "`")
                if (at == 0) {
                    if (inSpan) span = span line; else prose = prose line
                    line = ""
                } else if (inSpan) {
                    out("C", span substr(line, 1, at - 1)); inSpan = 0
                    line = substr(line, at + 1)
                } else {
                    prose = prose substr(line, 1, at - 1); inSpan = 1; span = ""
                    line = substr(line, at + 1)
                }
            }
            if (inSpan) span = span " "
            out("P", prose)
        }
    ' "$1"
}
# The prose of FILE, "NUMBER<tab>PROSE" a line, and its code, "NUMBER<tab>CODE" a record.
proseOf() {
    splitCode "$1" | sed -n 's/^P\t//p'
}
codeOf() {
    splitCode "$1" | sed -n 's/^C\t//p'
}

# The repository's own top folders, which a path in code may start with: not the builds'.
declare -A topFolders=()
for folder in */ .[!.]*/; do
    folder=${folder%/}
    [[ -d "$folder" && "$folder" != build* && "$folder" != .git && "$folder" != dist ]] &&
        topFolders[$folder]=1
done

# Puts the anchors of the headings of FILE in anchorCache[FILE], one a line; a repeated one gets
# "-1", "-2", … as on GitHub.
declare -A anchorCache=()
readAnchors() {
    local file=$1 number line anchor
    if [[ -z "${anchorCache[$file]+set}" ]]; then
        local -A seen=()
        local list=""
        while IFS=$'\t' read -r number line; do
            [[ "$line" =~ $heading ]] || continue
            # The heading's own text, code spans included: without the backticks and the hashes.
            line=$(sed -n "${number}p" "$file" | sed -E 's/^ {0,3}#{1,6}[[:space:]]+//; s/[[:space:]]+#+[[:space:]]*$//; s/`//g')
            anchor=$(anchorOf "$line")
            if [[ -n "${seen[$anchor]+set}" ]]; then
                seen[$anchor]=$((seen[$anchor] + 1))
                anchor="$anchor-${seen[$anchor]}"
            else
                seen[$anchor]=0
            fi
            list+="$anchor"$'\n'
        done < <(proseOf "$file")
        anchorCache[$file]=$list
    fi
}

broken=0
links=0
# report FILE LINE WHAT TARGET REASON, WHAT a link or a path.
report() {
    echo "$1:$2: broken $3 '$4': $5" >&2
    broken=$((broken + 1))
}

for file in "$@"; do
    [[ -f "$file" ]] || {
        echo "$file: no such file to check" >&2
        broken=$((broken + 1))
        continue
    }
    folder=$(dirname "$file")
    while IFS=$'\t' read -r number line; do
        targets=()
        rest=$line
        # Inline links and pictures: ](target) or ](target "title") or ](<target>).
        while [[ "$rest" =~ $angledLink || "$rest" =~ $plainLink ]]; do
            targets+=("${BASH_REMATCH[1]}")
            rest=${BASH_REMATCH[2]}
        done
        # Reference definitions, and the addresses of HTML tags.
        if [[ "$line" =~ $definition ]]; then
            targets+=("${BASH_REMATCH[1]}")
        fi
        rest=$line
        while [[ "$rest" =~ $htmlAddress ]]; do
            targets+=("${BASH_REMATCH[2]}")
            rest=${BASH_REMATCH[3]}
        done
        for target in "${targets[@]}"; do
            [[ "$target" =~ $scheme || "$target" == //* ]] && continue
            links=$((links + 1))
            path=${target%%#*}
            anchor=""
            [[ "$target" == *"#"* ]] && anchor=${target#*#}
            path=${path//%20/ }
            if [[ -z "$path" ]]; then
                resolved=$file
            elif [[ "$path" == /* ]]; then
                report "$file" "$number" link "$target" "an absolute path; links must be relative"
                continue
            else
                resolved="$folder/$path"
            fi
            if [[ ! -e "$resolved" ]]; then
                report "$file" "$number" link "$target" "no file or folder $resolved"
                continue
            fi
            [[ -n "$anchor" ]] || continue
            if [[ "$resolved" != *.md ]]; then
                [[ "$anchor" =~ $lineAnchor ]] ||
                    report "$file" "$number" link "$target" "an anchor in $resolved, which has no headings"
                continue
            fi
            readAnchors "$resolved"
            grep -qxF -- "$anchor" <<<"${anchorCache[$resolved]}" ||
                report "$file" "$number" link "$target" "no heading in $resolved has the anchor #$anchor"
        done
    done < <(proseOf "$file")
done

paths=0
for file in "$@"; do
    [[ -f "$file" ]] || continue
    while IFS=$'\t' read -r number span; do
        read -r -a words <<<"$span"
        for word in "${words[@]}"; do
            word=${word%[,;:.)]}
            [[ "$word" == [!/]*/* && -n "${topFolders[${word%%/*}]+set}" ]] || continue
            # Brace lists, elisions and npm's folders are not paths of the repository itself.
            [[ "$word" == *'{'* || "$word" == *…* || "$word" == *node_modules* ]] && continue
            paths=$((paths + 1))
            compgen -G "$word" >/dev/null ||
                report "$file" "$number" path "$word" "no file of the repository is there"
        done
    done < <(codeOf "$file")
done

if ((broken > 0)); then
    echo "links: $broken broken of $links relative links and $paths paths in code in $# files" >&2
    exit 1
fi
echo "links: all $links relative links and $paths paths in code in $# files name what exists"
