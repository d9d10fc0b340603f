#!/usr/bin/env bash
# The web edition's toolchain and libraries: installs Debian's emscripten, then builds SDL2,
# SDL2_image (with libpng and zlib: the desktop's PNG decoder, so a damaged picture gets the
# desktop's report), SDL2_mixer and libmodplug for WebAssembly from Debian's own source
# packages, pinned in deps/sources.sha256 (scripts/fetch-sources.sh). The result is cached per
# recipe outside the work tree, so only the first run on a machine pays. Prints the prefix on
# standard output; progress goes to standard error.
# With --test it also installs Debian's Chromium for the browser tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"

packages=(emscripten cmake make python3 xz-utils bzip2)
[[ "${1:-}" == "--test" ]] && packages+=(chromium)
installPackages "${packages[@]}"

# Debian's emcc finds its acorn only there.
export NODE_PATH=/usr/share/nodejs

buildLibraries() {
    bash "$root/scripts/fetch-sources.sh" "$work/sources" || exit 1
    cd "$work/sources" || exit 1
    # For size: the libraries are linked with link-time optimisation into the intro.
    local sizeFlags="-Oz -flto"
    local cmakeCommon=(-DCMAKE_BUILD_TYPE=MinSizeRel
        "-DCMAKE_C_FLAGS_MINSIZEREL=$sizeFlags -DNDEBUG"
        "-DCMAKE_CXX_FLAGS_MINSIZEREL=$sizeFlags -DNDEBUG" "-DCMAKE_INSTALL_PREFIX=$prefix"
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)

    echo "Building libmodplug (about a minute)" >&2
    # Its config.sub predates wasm32, and configure cannot run test programs here.
    # Its basic support keeps the XM reader (tried first, as on the desktop) and drops the
    # readers of formats the intro never plays.
    local modplug=libmodplug-0.8.9.0
    step "libmodplug configure" -C "$modplug" emconfigure ./configure --host=i686-pc-linux-gnu \
        --prefix="$prefix" --enable-static --disable-shared CFLAGS="$sizeFlags" \
        CXXFLAGS="$sizeFlags -DMODPLUG_BASIC_SUPPORT"
    step "libmodplug build" -C "$modplug" emmake make -j"$jobs"
    step "libmodplug install" -C "$modplug" emmake make install

    echo "Building zlib and libpng" >&2
    local zlib=zlib-1.2.13.dfsg
    step "zlib configure" -C "$zlib" env CFLAGS="$sizeFlags" emconfigure ./configure --static \
        --prefix="$prefix"
    step "zlib build" -C "$zlib" emmake make -j"$jobs" libz.a
    step "zlib install" -C "$zlib" emmake make install
    step "libpng configure" emcmake cmake -S libpng-1.6.39 -B build-png "${cmakeCommon[@]}" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
        "-DZLIB_LIBRARY=$prefix/lib/libz.a" "-DZLIB_INCLUDE_DIR=$prefix/include"
    buildAndInstall libpng build-png

    echo "Building SDL2 (about ten minutes: its configure checks each run emcc)" >&2
    # Only the subsystems and drivers the intro uses; SDL_Init still asks for joystick and
    # haptic. Nor SDL's software renderer, YUV and run-length code or generated blitters: the
    # intro draws with the accelerated renderer and converts only its paletted pictures at
    # start-up.
    local leanSdl="-DSDL_VIDEO_RENDER_SW=0 -DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_AUTO=0"
    step "SDL2 configure" emcmake cmake -S SDL2-2.26.5 -B build-sdl2 "${cmakeCommon[@]}" \
        "-DCMAKE_C_FLAGS=$leanSdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
        -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_CCACHE=OFF -DSDL_PTHREADS=OFF \
        -DSDL_POWER=OFF -DSDL_SENSOR=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF \
        -DSDL_HIDAPI=OFF -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DUMMYVIDEO=OFF \
        -DSDL_OFFSCREEN=OFF -DSDL_OPENGL=OFF -DSDL_SYSTEM_ICONV=OFF
    buildAndInstall SDL2 build-sdl2

    echo "Building SDL2_image and SDL2_mixer" >&2
    local format imageFormats=()
    for format in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
        imageFormats+=("-DSDL2IMAGE_$format=OFF")
    done
    step "SDL2_image configure" emcmake cmake -S SDL2_image-2.6.3 -B build-image \
        "${cmakeCommon[@]}" "-DSDL2_DIR=$prefix/lib/cmake/SDL2" -DSDL2IMAGE_VENDORED=OFF \
        -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF \
        -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF "${imageFormats[@]}" \
        "-DPNG_LIBRARY=$prefix/lib/libpng16.a" "-DPNG_PNG_INCLUDE_DIR=$prefix/include" \
        "-DZLIB_LIBRARY=$prefix/lib/libz.a" "-DZLIB_INCLUDE_DIR=$prefix/include"
    buildAndInstall SDL2_image build-image

    # The tracker decoder linked in, not loaded at run time: there is no run-time loading here.
    step "SDL2_mixer configure" emcmake cmake -S SDL2_mixer-2.6.2 -B build-mixer \
        "${cmakeCommon[@]}" "-DSDL2_DIR=$prefix/lib/cmake/SDL2" -DSDL2MIXER_VENDORED=OFF \
        -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_MOD=ON \
        -DSDL2MIXER_MOD_MODPLUG=ON -DSDL2MIXER_MOD_MODPLUG_SHARED=OFF -DSDL2MIXER_MOD_XMP=OFF \
        "-Dmodplug_INCLUDE_PATH=$prefix/include/libmodplug" \
        "-Dmodplug_LIBRARY=$prefix/lib/libmodplug.a" \
        -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
        -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=OFF
    buildAndInstall SDL2_mixer build-mixer
}

# Everything that shapes the result names the cache folder: this recipe, the pinned sources and
# the compiler.
key=$(recipeKey "$0" "$root/deps/sources.sha256" <(emcc --version | sed -n 1p))
buildCached web-deps "sdl2-2.26.5-$key" buildLibraries
