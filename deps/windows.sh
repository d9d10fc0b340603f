# shellcheck shell=bash disable=SC2034  # each value is read by scripts/sdl-libraries.sh
# Mingw-w64's settings for scripts/sdl-libraries.sh: Debian's posix-threads cross compilers (GCC
# 12's win32 thread model has no std::thread) through windows/mingw-w64.cmake.
compilerVersion() { x86_64-w64-mingw32-g++-posix --version | sed -n 1p; }
autotools=()
make=(make)
cmakeLauncher=()
host=x86_64-w64-mingw32
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
zlibHost=(CHOST=x86_64-w64-mingw32)
cflags=-O2
keyFiles=("$root/windows/mingw-w64.cmake")
# CMake's own Release flags, with the work folder mapped away (prefixMap, see sdl-libraries.sh).
cmakeToolchain() {
    toolchainOptions=(--toolchain "$root/windows/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
        "-DMARSH_WALTZ_WINDOWS_DEPS=$prefix" "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG $prefixMap"
        "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG $prefixMap")
}
pngOptions=()
# SDL's disk audio driver and software renderer stay in: the Windows tests record the music and
# grab the picture through them.
sdlOptions=()
