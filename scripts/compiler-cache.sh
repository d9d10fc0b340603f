# shellcheck shell=bash disable=SC2034  # each value is read by the scripts that source this
# Sourced by the scripts that configure the test command's gcc builds (the tests', the gates',
# the arm64 and Windows editions'): compilerCache holds CMake's options for the compiler launcher,
# ccache when the caller asked for it with MARSH_WALTZ_COMPILER_CACHE=1 (scripts/test.sh does,
# with CCACHE_DIR under ~/.cache/marsh-waltz/), and none otherwise. A new machine still compiles
# everything once; a second run compiles only what changed. Always set, so that a build folder
# configured once with the cache and once without follows the latest call. emcc is never
# launched through it (ccache does not know its driver), and the release builds without it, so
# that building a release twice proves that the compiler itself gives the same bytes.
compilerCache=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if [[ ${MARSH_WALTZ_COMPILER_CACHE:-} == 1 ]] && command -v ccache >/dev/null; then
    compilerCache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The tests' builds (testBuildType) are the release configuration, what every edition ships
# with, and carry line tables only (lineTables, -g1): all that a sanitizer's, valgrind's or a
# crash's backtrace shows, file and line, for a fifth less compile time than full debugging
# information (the tests' build took 212 s of processor time from nothing with -g, 175 with
# -g1). gdb shows no local variables in them: to step through a test, configure a build of your
# own.
lineTables=-g1
testBuildType=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=$lineTables"
    "-DCMAKE_CXX_FLAGS=$lineTables")
