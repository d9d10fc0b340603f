# shellcheck shell=bash
# Sourced by what builds a release a second time to compare it with the first (verify-release.sh
# and the release's tests): buildAgain TARBALL WORK OUTPUT [RELEASE_OPTION...] unpacks the source
# TARBALL under WORK, deeper and under another name than the first build's folder, and releases
# it into OUTPUT in another time zone, locale (a comma for the decimal point), umask, HOME and,
# where allowed (as root), host name, on one core; the library caches stay shared. It says what it
# varied, and fails when the build does.
buildAgain() {
    local tarball=$1 work=$2 output=$3 unpacked variations core hostName=()
    shift 3
    mkdir -p "$work/somewhere/else/entirely" "$work/home" "$work/locales"
    tar -xzf "$tarball" -C "$work/somewhere/else/entirely"
    unpacked=("$work"/somewhere/else/entirely/*)
    variations=(TZ=Pacific/Kiritimati "HOME=$work/home"
        "XDG_CACHE_HOME=${XDG_CACHE_HOME:-$HOME/.cache}")
    if localedef -i de_DE -f UTF-8 "$work/locales/de_DE.UTF-8" 2>/dev/null; then
        variations+=("LOCPATH=$work/locales" LC_ALL=de_DE.UTF-8)
    else
        variations+=(LC_ALL=C.UTF-8)
    fi
    core=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
    if unshare --uts true 2>/dev/null; then
        # shellcheck disable=SC2016  # expanded by sh
        hostName=(unshare --uts sh -c 'hostname another-machine && exec "$0" "$@"')
    fi
    echo "== the second build, in ${unpacked[0]}: ${variations[*]}, umask 002, core" \
        "$core${hostName[0]:+, another host name}"
    (umask 002 && env "${variations[@]}" "${hostName[@]}" taskset -c "$core" \
        bash "${unpacked[0]}/scripts/release.sh" --output "$output" "$@")
}
