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
source "$root/scripts/common.sh"
toolchain=$root/windows/mingw-w64.cmake

packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake make
    xz-utils bzip2 zip)
[[ "${1:-}" == "--test" ]] && packages+=(wine wine64 unzip xvfb xauth xdotool x11-utils)
installPackages "${packages[@]}"

cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix

buildLibraries() {
    bash "$root/scripts/fetch-sources.sh" "$work/sources" || exit 1
    cd "$work/sources" || exit 1
    local cmakeCommon=(--toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release
        "-DMARSH_WALTZ_WINDOWS_DEPS=$prefix" "-DCMAKE_INSTALL_PREFIX=$prefix"
        -DBUILD_SHARED_LIBS=OFF)

    echo "Building libmodplug (about a minute)" >&2
    local modplug=libmodplug-0.8.9.0
    step "libmodplug configure" -C "$modplug" ./configure --host=x86_64-w64-mingw32 CC="$cc" \
        CXX="$cxx" --prefix="$prefix" --enable-static --disable-shared CFLAGS=-O2 CXXFLAGS=-O2
    step "libmodplug build" -C "$modplug" make -j"$jobs"
    step "libmodplug install" -C "$modplug" make install

    echo "Building zlib and libpng" >&2
    # Debian's zlib source leaves out the Windows make files; its configure cross-builds the
    # static library when told the target.
    local zlib=zlib-1.2.13.dfsg
    step "zlib configure" -C "$zlib" env CHOST=x86_64-w64-mingw32 CC="$cc" CFLAGS=-O2 \
        ./configure --static --prefix="$prefix"
    step "zlib build" -C "$zlib" make -j"$jobs" libz.a
    step "zlib install" -C "$zlib" make install
    step "libpng configure" cmake -S libpng-1.6.39 -B build-png "${cmakeCommon[@]}" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
        "-DZLIB_LIBRARY=$prefix/lib/libz.a" "-DZLIB_INCLUDE_DIR=$prefix/include"
    buildAndInstall libpng build-png

    echo "Building SDL2 (about five minutes)" >&2
    # SDL's disk audio driver and software renderer stay in: the Windows tests record the music
    # and grab the picture through them.
    step "SDL2 configure" cmake -S SDL2-2.26.5 -B build-sdl2 "${cmakeCommon[@]}" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_CCACHE=OFF
    buildAndInstall SDL2 build-sdl2

    echo "Building SDL2_image and SDL2_mixer" >&2
    local format imageFormats=()
    for format in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
        imageFormats+=("-DSDL2IMAGE_$format=OFF")
    done
    step "SDL2_image configure" cmake -S SDL2_image-2.6.3 -B build-image "${cmakeCommon[@]}" \
        "-DSDL2_DIR=$prefix/lib/cmake/SDL2" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF \
        -DSDL2IMAGE_PNG=ON "${imageFormats[@]}" "-DPNG_LIBRARY=$prefix/lib/libpng16.a" \
        "-DPNG_PNG_INCLUDE_DIR=$prefix/include" "-DZLIB_LIBRARY=$prefix/lib/libz.a" \
        "-DZLIB_INCLUDE_DIR=$prefix/include"
    buildAndInstall SDL2_image build-image

    # The tracker decoder linked in: by default SDL2_mixer looks for it as a DLL at run time and,
    # not finding one beside the program, silently plays nothing. MODPLUG_STATIC keeps its header
    # from declaring the functions as DLL imports.
    step "SDL2_mixer configure" cmake -S SDL2_mixer-2.6.2 -B build-mixer "${cmakeCommon[@]}" \
        -DCMAKE_C_FLAGS=-DMODPLUG_STATIC \
        "-DSDL2_DIR=$prefix/lib/cmake/SDL2" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
        -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_MOD=ON -DSDL2MIXER_MOD_MODPLUG=ON \
        -DSDL2MIXER_MOD_MODPLUG_SHARED=OFF -DSDL2MIXER_MOD_XMP=OFF \
        "-Dmodplug_INCLUDE_PATH=$prefix/include/libmodplug" \
        "-Dmodplug_LIBRARY=$prefix/lib/libmodplug.a" \
        -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
        -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=OFF
    buildAndInstall SDL2_mixer build-mixer
}

# Everything that shapes the result names the cache folder: this recipe, the toolchain file, the
# pinned sources and the compiler.
key=$(recipeKey "$0" "$toolchain" "$root/deps/sources.sha256" <($cxx --version | sed -n 1p))
buildCached windows-deps "sdl2-2.26.5-$key" buildLibraries
