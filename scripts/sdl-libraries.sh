#!/usr/bin/env bash
# The one recipe for the libraries of the web (emscripten) and Windows (mingw-w64) editions: SDL2,
# SDL2_image (PNG only, with libpng and zlib: the desktop's decoder, so a damaged picture gets the
# desktop's report), SDL2_mixer (with libmodplug linked in) and libmodplug, static, from Debian's
# own source packages pinned in deps/sources.sha256. What differs per toolchain is in
# deps/TOOLCHAIN.sh. Cached per recipe outside the work tree; prints the prefix on standard
# output, progress on standard error. The toolchain must be installed (web-deps.sh and
# windows-deps.sh install it, then run this).
# Usage: sdl-libraries.sh web|windows
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=${1:-}
settings=$root/deps/$toolchain.sh
if [[ ! $toolchain =~ ^[a-z0-9-]+$ || ! -f $settings ]]; then
    echo "usage: sdl-libraries.sh TOOLCHAIN, with deps/TOOLCHAIN.sh: web or windows" >&2
    exit 2
fi
source "$root/scripts/common.sh"
pins=$root/deps/sources.sha256
# The toolchain's settings: compilerVersion, the launchers (autotools, make, cmakeLauncher), the
# compilers, host and flags of the autotools builds, its CMake options (cmakeToolchain, pngOptions,
# sdlOptions) and the files besides its settings that shape the result (keyFiles).
# shellcheck source=SCRIPTDIR/../deps/web.sh
source "$settings"

# The pinned version of a source package, as its archive in deps/sources.sha256 names it.
sourceVersion() {
    awk -v package="$1" '{ split($2, name, "_"); if (name[1] == package) print name[2] }' "$pins" |
        sed -E 's/(\+dfsg)?\.orig\..*//'
}
# The answers of SDL's configure checks for this toolchain, recorded from an earlier configure:
# used only when they were recorded with this very compiler.
checks=$root/deps/$toolchain-sdl-checks.cmake
compiler=$(compilerVersion)
seed=()
if [[ -f $checks && $(sed -n 2p "$checks") == "# $compiler" ]]; then
    seed=(-C "$checks")
fi

# The start of every CMake configure: the toolchain's launcher, its options and the prefix.
cmakeCommon() {
    local toolchainOptions
    cmakeToolchain
    cmakeOptions=("${cmakeLauncher[@]}" cmake "${toolchainOptions[@]}"
        "-DCMAKE_INSTALL_PREFIX=$prefix" -DBUILD_SHARED_LIBS=OFF
        -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)
}

# SDL2 alone: its configure is the longest step, run beside the three small libraries.
buildSdl() {
    local cmakeOptions
    cmakeCommon
    step "SDL2 configure" "${cmakeOptions[@]}" "${seed[@]}" -S libsdl2 -B build-sdl2 \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
        -DSDL_CCACHE=OFF "${sdlOptions[@]}"
    buildAndInstall SDL2 build-sdl2
    # The checks' answers, for deps/$toolchain-sdl-checks.cmake (see recordChecks).
    mkdir -p "$prefix/share"
    recordChecks build-sdl2/CMakeCache.txt "$prefix/share/sdl-checks.cmake"
}

# libmodplug, zlib and libpng, each with its own build system.
buildSmallLibraries() {
    local cmakeOptions
    cmakeCommon
    # The autotools host: emscripten's wasm32 is unknown to libmodplug's config.sub, and configure
    # cannot run test programs for either target. Its basic support keeps the XM reader (tried
    # first, as on the desktop) and drops the readers of formats the intro never plays.
    step "libmodplug configure" -C libmodplug "${autotools[@]}" ./configure --host="$host" \
        CC="$cc" CXX="$cxx" --prefix="$prefix" --enable-static --disable-shared \
        CFLAGS="$cflags" CXXFLAGS="$cflags -DMODPLUG_BASIC_SUPPORT"
    step "libmodplug build" -C libmodplug "${make[@]}" -j"$jobs"
    step "libmodplug install" -C libmodplug "${make[@]}" install

    # zlib's configure cross-builds the static library when told the compiler (and, for mingw,
    # the target); Debian's zlib source leaves out the Windows make files.
    step "zlib configure" -C zlib env "${zlibHost[@]}" CC="$cc" CFLAGS="$cflags" \
        "${autotools[@]}" ./configure --static --prefix="$prefix"
    step "zlib build" -C zlib "${make[@]}" -j"$jobs" libz.a
    step "zlib install" -C zlib "${make[@]}" install

    step "libpng configure" "${cmakeOptions[@]}" -S libpng1.6 -B build-png -DPNG_SHARED=OFF \
        -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
        -DSKIP_INSTALL_FILES=ON "${pngOptions[@]}" "-DZLIB_LIBRARY=$prefix/lib/libz.a" \
        "-DZLIB_INCLUDE_DIR=$prefix/include"
    buildAndInstall libpng build-png
}

buildImage() {
    local cmakeOptions format imageFormats=()
    cmakeCommon
    for format in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
        imageFormats+=("-DSDL2IMAGE_$format=OFF")
    done
    # The SDL2 of this prefix: the one in emscripten's sysroot would ask for its ports.
    step "SDL2_image configure" "${cmakeOptions[@]}" -S libsdl2-image -B build-image \
        "-DSDL2_DIR=$prefix/lib/cmake/SDL2" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF \
        -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF "${imageFormats[@]}" \
        "-DPNG_LIBRARY=$prefix/lib/libpng16.a" "-DPNG_PNG_INCLUDE_DIR=$prefix/include" \
        "-DZLIB_LIBRARY=$prefix/lib/libz.a" "-DZLIB_INCLUDE_DIR=$prefix/include"
    buildAndInstall SDL2_image build-image
}

# The tracker decoder linked in: by default SDL2_mixer loads it at run time and, finding none,
# silently plays nothing. MODPLUG_STATIC keeps its header from declaring DLL imports on Windows.
buildMixer() {
    local cmakeOptions
    cmakeCommon
    step "SDL2_mixer configure" "${cmakeOptions[@]}" -S libsdl2-mixer -B build-mixer \
        -DCMAKE_C_FLAGS=-DMODPLUG_STATIC "-DSDL2_DIR=$prefix/lib/cmake/SDL2" \
        -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
        -DSDL2MIXER_MOD=ON -DSDL2MIXER_MOD_MODPLUG=ON -DSDL2MIXER_MOD_MODPLUG_SHARED=OFF \
        -DSDL2MIXER_MOD_XMP=OFF "-Dmodplug_INCLUDE_PATH=$prefix/include/libmodplug" \
        "-Dmodplug_LIBRARY=$prefix/lib/libmodplug.a" -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF \
        -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF \
        -DSDL2MIXER_WAVE=OFF
    buildAndInstall SDL2_mixer build-mixer
}

# recordChecks CACHE FILE: the answers of the configure checks in a CMake cache (the entries that
# check_include_file, check_symbol_exists and their kin leave, each under a "//Have ..." or
# "//Test ..." note), as an initial cache for cmake -C. Copied to deps/TOOLCHAIN-sdl-checks.cmake,
# they spare the next configure with this compiler its checks: under emcc each check is a compile
# and link of its own, most of ten minutes.
recordChecks() {
    {
        echo "# SDL's configure checks as answered by this compiler (scripts/sdl-libraries.sh):"
        echo "# $compiler"
        awk '/^\/\/(Have|Test) / { check = 1; next }
            check && match($0, /^[A-Za-z0-9_]+:INTERNAL=/) {
                name = substr($0, 1, index($0, ":") - 1)
                printf "set(%s \"%s\" CACHE INTERNAL \"\")\n", name, substr($0, RLENGTH + 1)
            }
            { check = 0 }' "$1" | sort
    } >"$2"
}

buildLibraries() {
    # The work folder is a fresh temporary one; its name is mapped away in all that is compiled
    # (SDL's assertions carry their file names), so that the libraries, and the editions linked
    # with them, come out the same bytes wherever and whenever they are built.
    prefixMap="-ffile-prefix-map=$work/sources=/usr/src/marsh-waltz-libraries"
    cflags="$cflags $prefixMap"
    bash "$root/scripts/fetch-sources.sh" "$work/sources" || exit 1
    cd "$work/sources" || exit 1
    if ((${#seed[@]} == 0)); then
        echo "SDL2's configure makes all its checks (under emcc about ten minutes): none are" \
            "recorded for $compiler in deps/$toolchain-sdl-checks.cmake; copy" \
            "$prefix/share/sdl-checks.cmake there afterwards to spare the next build" >&2
    fi
    echo "Building SDL2 beside libmodplug, zlib and libpng" >&2
    together buildSdl buildSmallLibraries
    echo "Building SDL2_image and SDL2_mixer" >&2
    together buildImage buildMixer
}

# Everything that shapes the result names the cache folder: this recipe, the toolchain's settings
# and the files they name, the recorded checks when used, the pinned sources and the compiler.
key=$(recipeKey "$0" "$settings" "${keyFiles[@]}" "${seed[@]:1}" "$pins" <(echo "$compiler"))
buildCached "$toolchain-deps" "sdl2-$(sourceVersion libsdl2)-$key" buildLibraries
