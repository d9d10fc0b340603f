#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks what it holds and what it depends on.
# Usage: debian_package_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2

source "$(dirname "$(readlink -f "$0")")/installed_tree.sh"

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
packages=("$work"/marsh-waltz_*.deb)
[[ ${#packages[@]} == 1 && -f "${packages[0]}" ]] || fail "expected one package, found: ${packages[*]}"
deb=${packages[0]}

# Every file with its mode, owned by root, and nothing else (no build or test leftovers).
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ { print $1, $2, $6 }' "$work/contents" | sort >"$work/files"
sort >"$work/expected" <<'LIST'
-rwxr-xr-x root/root ./usr/bin/marsh-waltz
-rwxr-xr-x root/root ./usr/libexec/marsh-waltz/marsh-waltz
-rwxr-xr-x root/root ./usr/libexec/xscreensaver/marsh-waltz
-rw-r--r-- root/root ./usr/share/applications/marsh-waltz.desktop
-rw-r--r-- root/root ./usr/share/applications/screensavers/marsh-waltz.desktop
-rw-r--r-- root/root ./usr/share/doc/marsh-waltz/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/marsh-waltz/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/marsh-waltz.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/marsh-waltz.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/marsh-waltz.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/marsh-waltz.png
-rw-r--r-- root/root ./usr/share/marsh-waltz/resources/font3.png
-rw-r--r-- root/root ./usr/share/marsh-waltz/resources/plover2.png
-rw-r--r-- root/root ./usr/share/marsh-waltz/resources/quietharbour.xm
-rw-r--r-- root/root ./usr/share/marsh-waltz/resources/rosa.png
-rw-r--r-- root/root ./usr/share/man/man6/marsh-waltz.6.gz
-rw-r--r-- root/root ./usr/share/metainfo/org.example.marshwaltz.metainfo.xml
-rw-r--r-- root/root ./usr/share/xscreensaver/config/marsh-waltz.xml
LIST
diff -u "$work/expected" "$work/files" || fail "package contents differ from the list above"

# The package must pull in the SDL2 runtime libraries the program is linked against.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 libc6 libstdc++6; do
    sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxF "$library" || fail "Depends lacks $library"
done
[[ $(dpkg-deb -f "$deb" Suggests) == *xscreensaver* ]] || fail "Suggests lacks xscreensaver"
# What SDL opens at run time to draw on the console with no desktop (tests/console proves it).
recommends=$(dpkg-deb -f "$deb" Recommends)
for library in libegl1 libgles2 libgl1-mesa-dri libgbm1; do
    sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$recommends" | grep -qxF "$library" ||
        fail "Recommends lacks $library, which the console needs: see packaging/CMakeLists.txt"
done
# The screensaver listing names the hack where the package puts it: not the build's prefix, not
# CPack's staging folder.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/screensavers/marsh-waltz.desktop |
    grep -qxF 'Exec="/usr/libexec/xscreensaver/marsh-waltz" --root' ||
    fail "the screensaver entry's Exec does not name /usr/libexec/xscreensaver/marsh-waltz"
[[ $(dpkg-deb -f "$deb" Package) == marsh-waltz ]] || fail "wrong package name"
[[ $(dpkg-deb -f "$deb" Architecture) == $(dpkg --print-architecture) ]] || fail "wrong architecture"

# The packaged program is stripped, so the package carries no debugging data.
dpkg-deb -x "$deb" "$work/root"
file "$work/root/usr/libexec/marsh-waltz/marsh-waltz" | grep -q ', stripped' || fail "program not stripped"

# Debian's own checks, with no errors and no warnings. At --info level lintian still remarks
# hardening-no-bindnow and hardening-no-fortify-functions (the build keeps the compiler's
# defaults; Debian's own builds add -z now and _FORTIFY_SOURCE through dpkg-buildflags) and
# binary-has-unneeded-section .comment (CPack's plain strip keeps the compiler's name).
lintian --no-cfg --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || {
    cat "$work/lintian" >&2
    fail "lintian has errors or warnings: fix them, or override one with a reason next to it"
}
echo "ok: $(basename "$deb")"
