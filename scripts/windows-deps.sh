#!/usr/bin/env bash
# The Windows edition's toolchain and libraries: installs Debian's mingw-w64, then cross-builds
# SDL2, SDL2_image (with libpng and zlib), SDL2_mixer (with libmodplug linked in) and libmodplug
# as static libraries from Debian's own source packages, pinned in deps/sources.sha256
# (scripts/fetch-sources.sh). The result is cached per recipe outside the work tree, so only the
# first run on a machine pays. Prints the prefix on standard output; progress goes to standard
# error.
# With --test it also installs what the Windows tests need: Wine, an X server and its tools.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/windows/mingw-w64.cmake

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900)

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake make
    xz-utils bzip2 zip)
[[ "${1:-}" == "--test" ]] && packages+=(wine wine64 unzip xvfb xauth xdotool x11-utils)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}" >&2
    "${apt[@]}" update >&2
    "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >&2
fi

cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
# Everything that shapes the result names the cache folder: this recipe, the toolchain file, the
# pinned sources and the compiler.
key=$(cat "$0" "$toolchain" "$root/deps/sources.sha256" <($cxx --version | sed -n 1p) |
    sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/marsh-waltz/windows-deps
prefix=$cache/sdl2-2.26.5-$key
if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/marsh-waltz-windows-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/build.log
fail() {
    echo "windows-deps: $1 failed; the last lines of its log:" >&2
    tail -n 40 "$log" >&2
    exit 1
}

bash "$root/scripts/fetch-sources.sh" "$work/sources"
cd "$work/sources"

# Installed in place; the .complete mark, written last, says the prefix is whole.
build=$prefix
rm -rf "$build"
mkdir -p "$build"
cmakeCommon=(--toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release
    "-DMARSH_WALTZ_WINDOWS_DEPS=$build" "-DCMAKE_INSTALL_PREFIX=$build" -DBUILD_SHARED_LIBS=OFF)
jobs=$(nproc)

echo "Building libmodplug (about a minute)" >&2
# Each step chained with &&: a subshell whose failure is tested runs without set -e.
(
    cd libmodplug-0.8.9.0 &&
        ./configure --host=x86_64-w64-mingw32 CC=$cc CXX=$cxx --prefix="$build" --enable-static \
            --disable-shared CFLAGS=-O2 CXXFLAGS=-O2 &&
        make -j"$jobs" && make install
) >"$log" 2>&1 || fail "libmodplug"

echo "Building zlib and libpng" >&2
# Debian's zlib source leaves out the Windows make files; its configure cross-builds the
# static library when told the target.
(
    cd zlib-1.2.13.dfsg &&
        CHOST=x86_64-w64-mingw32 CC=$cc CFLAGS=-O2 ./configure --static --prefix="$build" &&
        make -j"$jobs" libz.a && make install
) >"$log" 2>&1 || fail "zlib"
cmake -S libpng-1.6.39 -B build-png "${cmakeCommon[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
    "-DZLIB_LIBRARY=$build/lib/libz.a" "-DZLIB_INCLUDE_DIR=$build/include" >"$log" 2>&1 ||
    fail "libpng configure"
(cmake --build build-png -j"$jobs" && cmake --install build-png) >"$log" 2>&1 || fail "libpng"

echo "Building SDL2 (about five minutes)" >&2
# SDL's disk audio driver and software renderer stay in: the Windows tests record the music and
# grab the picture through them.
cmake -S SDL2-2.26.5 -B build-sdl2 "${cmakeCommon[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF -DSDL_CCACHE=OFF >"$log" 2>&1 || fail "SDL2 configure"
(cmake --build build-sdl2 -j"$jobs" && cmake --install build-sdl2) >"$log" 2>&1 || fail "SDL2"

echo "Building SDL2_image and SDL2_mixer" >&2
imageFormats=()
for format in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
    imageFormats+=("-DSDL2IMAGE_$format=OFF")
done
cmake -S SDL2_image-2.6.3 -B build-image "${cmakeCommon[@]}" \
    "-DSDL2_DIR=$build/lib/cmake/SDL2" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF \
    -DSDL2IMAGE_PNG=ON "${imageFormats[@]}" "-DPNG_LIBRARY=$build/lib/libpng16.a" \
    "-DPNG_PNG_INCLUDE_DIR=$build/include" "-DZLIB_LIBRARY=$build/lib/libz.a" \
    "-DZLIB_INCLUDE_DIR=$build/include" >"$log" 2>&1 || fail "SDL2_image configure"
(cmake --build build-image -j"$jobs" && cmake --install build-image) >"$log" 2>&1 ||
    fail "SDL2_image"

# The tracker decoder linked in: by default SDL2_mixer looks for it as a DLL at run time and, not
# finding one beside the program, silently plays nothing. MODPLUG_STATIC keeps its header from
# declaring the functions as DLL imports.
cmake -S SDL2_mixer-2.6.2 -B build-mixer "${cmakeCommon[@]}" -DCMAKE_C_FLAGS=-DMODPLUG_STATIC \
    "-DSDL2_DIR=$build/lib/cmake/SDL2" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_MOD=ON -DSDL2MIXER_MOD_MODPLUG=ON \
    -DSDL2MIXER_MOD_MODPLUG_SHARED=OFF -DSDL2MIXER_MOD_XMP=OFF \
    "-Dmodplug_INCLUDE_PATH=$build/include/libmodplug" \
    "-Dmodplug_LIBRARY=$build/lib/libmodplug.a" \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=OFF >"$log" 2>&1 ||
    fail "SDL2_mixer configure"
(cmake --build build-mixer -j"$jobs" && cmake --install build-mixer) >"$log" 2>&1 ||
    fail "SDL2_mixer"

touch "$build/.complete"
echo "$prefix"
