# shellcheck shell=bash
# Sourced by the scripts that make a fresh Debian 12 root (clean-room.sh, the arm64 and console
# tests' roots).
# debianEntries prints the Debian archive entries for bookworm, its updates and security, as this
# machine's apt has them, one "deb URI SUITE main" line each: a new root reaches the archive the way
# the machine does, and no host name is assumed.
debianEntries() {
    {
        grep -hs -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list \
            /etc/apt/sources.list.d/*.list | sed -E 's/\[[^]]*\]//' | awk '{ print $2, $3 }' || true
        awk -v RS= '
            /(^|\n)Enabled:[[:space:]]*no/ { next }
            /(^|\n)Types:[^\n]*deb([[:space:]]|$)/ {
                uris = ""; suites = ""
                n = split($0, lines, "\n")
                for (i = 1; i <= n; i++) {
                    if (lines[i] ~ /^URIs:/) uris = substr(lines[i], 6)
                    if (lines[i] ~ /^Suites:/) suites = substr(lines[i], 8)
                }
                nu = split(uris, u, " "); ns = split(suites, s, " ")
                for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j]
            }' /etc/apt/sources.list.d/*.sources 2>/dev/null
    } | awk '$2 ~ /^bookworm(-updates|-security)?$/ && !seen[$0]++ { print "deb " $1 " " $2 " main" }'
}

# requireDebianEntries: sets `mirrors` to debianEntries' lines; ends the script with the reason
# when apt's sources name none.
requireDebianEntries() {
    mapfile -t mirrors < <(debianEntries)
    if ((${#mirrors[@]} == 0)); then
        echo "apt's sources (/etc/apt/sources.list and sources.list.d/) name no Debian archive" \
            "for bookworm; add the Debian mirror you use and run this again." >&2
        exit 1
    fi
}
