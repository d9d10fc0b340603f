# shellcheck shell=bash disable=SC2034  # each value is read by scripts/sdl-libraries.sh
# Emscripten's settings for scripts/sdl-libraries.sh: Debian's emcc, libraries built for size (they
# are linked with link-time optimisation into the intro) and SDL cut to what the intro uses.
compilerVersion() { emcc --version | sed -n 1p; }
# Debian's emcc finds its acorn only there.
export NODE_PATH=/usr/share/nodejs
autotools=(emconfigure)
make=(emmake make)
cmakeLauncher=(emcmake)
host=i686-pc-linux-gnu
cc=emcc
cxx=em++
zlibHost=()
cflags="-Oz -flto"
keyFiles=()
cmakeToolchain() {
    toolchainOptions=(-DCMAKE_BUILD_TYPE=MinSizeRel "-DCMAKE_C_FLAGS_MINSIZEREL=$cflags -DNDEBUG"
        "-DCMAKE_CXX_FLAGS_MINSIZEREL=$cflags -DNDEBUG")
}
pngOptions=(-DPNG_HARDWARE_OPTIMIZATIONS=OFF)
# Only the subsystems and drivers the intro uses; SDL_Init still asks for joystick and haptic. Nor
# SDL's software renderer, YUV and run-length code or generated blitters: the intro draws with the
# accelerated renderer and converts only its paletted pictures at start-up.
sdlOptions=("-DCMAKE_C_FLAGS=-DSDL_VIDEO_RENDER_SW=0 -DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_AUTO=0"
    -DSDL_PTHREADS=OFF -DSDL_POWER=OFF -DSDL_SENSOR=OFF
    -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF -DSDL_HIDAPI=OFF -DSDL_DISKAUDIO=OFF
    -DSDL_DUMMYAUDIO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF -DSDL_OPENGL=OFF
    -DSDL_SYSTEM_ICONV=OFF)
