#!/usr/bin/env bash
# The installed AppStream metadata, manual page and changelog, read by the tools that read them on
# a desktop, and the release they name, which must be the project's version.
# Usage: desktop_metadata_test.sh BUILD_DIR WORK_DIR PROJECT_VERSION
set -euo pipefail
build=$1
work=$2
version=$3

source "$(dirname "$(readlink -f "$0")")/installed_tree.sh"

installTree "$build" "$work"
metainfo="$prefix/share/metainfo/org.example.marshwaltz.metainfo.xml"
manual="$prefix/share/man/man6/marsh-waltz.6.gz"
copyright="$prefix/share/doc/marsh-waltz/copyright"
changelog="$prefix/share/doc/marsh-waltz/changelog.gz"
for file in "$metainfo" "$manual" "$copyright" "$changelog"; do
    [[ -f "$file" ]] || fail "not installed: ${file#"$prefix/"}"
done

# The whole tree, so the launchable must name the installed menu entry. Pedantic remarks count
# too: software centres show the text as it is, so there should be nothing to remark on.
if ! appstreamcli validate-tree --no-net --pedantic --explain "$prefix" >"$work/appstream" 2>&1 ||
    grep -qE '^ *[EWIP]: ' "$work/appstream"; then
    cat "$work/appstream" >&2
    fail "appstreamcli has remarks on the installed metainfo or the menu entry it launches"
fi
echo "ok: appstreamcli validate-tree --pedantic has no remarks"

# man warns about what it cannot lay out; groff -ww about every macro misuse; lexgrog reads the
# NAME line that apropos and whatis show.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" >"$work/manual.txt" 2>"$work/man"
gzip -dc "$manual" | groff -ww -man -z 2>>"$work/man"
if [[ -s "$work/man" ]]; then
    cat "$work/man" >&2
    fail "the manual page has the warnings above"
fi
gzip -dc "$manual" >"$work/marsh-waltz.6"
lexgrog "$work/marsh-waltz.6" | grep -q 'marsh-waltz - ' ||
    fail "lexgrog finds no whatis line in the manual page: $(lexgrog "$work/marsh-waltz.6")"
echo "ok: the manual page lays out without warnings and has a whatis line"

# One release, one version everywhere: a new version needs an entry in each of these.
gzip -dc "$changelog" >"$work/changelog"
changelogVersion=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
changelogDate=$(date -u -d "@$(dpkg-parsechangelog -l "$work/changelog" -S Timestamp)" +%F)
read -r metainfoVersion metainfoDate < <(
    sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' "$metainfo" | head -n 1)
manualVersion=$(sed -n 's/^\.TH .*"Marsh Waltz \([^"]*\)".*/\1/p' "$work/marsh-waltz.6")
for row in "debian/changelog|$changelogVersion" "the metainfo's newest release|$metainfoVersion" \
    "the manual page's title line|$manualVersion"; do
    [[ "${row#*|}" == "$version" ]] ||
        fail "${row%%|*} names version '${row#*|}', the project $version: bring it up to date"
done
[[ "$metainfoDate" == "$changelogDate" ]] ||
    fail "release $version is dated $metainfoDate in the metainfo, $changelogDate in the changelog"
echo "ok: changelog, metainfo and manual page all name release $version of $changelogDate"

# The screensaver's listing names the hack where this install put it (quoted: the prefix has a
# space), and passes the desktop's checker; its settings file names the hack and has the music
# checkbox.
saverEntry="$prefix/share/applications/screensavers/marsh-waltz.desktop"
saverSettings="$prefix/share/xscreensaver/config/marsh-waltz.xml"
[[ -x "$prefix/libexec/xscreensaver/marsh-waltz" ]] ||
    fail "not installed: libexec/xscreensaver/marsh-waltz"
grep -qxF "Exec=\"$prefix/libexec/xscreensaver/marsh-waltz\" --root" "$saverEntry" ||
    fail "the screensaver entry's Exec does not name the installed hack: $(grep '^Exec=' "$saverEntry")"
desktop-file-validate --no-hints "$saverEntry" || fail "desktop-file-validate rejects $saverEntry"
if ! grep -q '^<screensaver name="marsh-waltz" ' "$saverSettings" ||
    ! grep -q '<boolean id="music" .*arg-set="--music"/>' "$saverSettings"; then
    fail "the settings file is not XScreenSaver's form for marsh-waltz with the music checkbox"
fi
echo "ok: the screensaver's entry names the installed hack; its settings file reads"
