# shellcheck shell=bash
# Sourced by the scripts that configure the test command's gcc builds (the tests', the gates',
# the arm64 and Windows editions'): compilerCache holds CMake's options for the compiler launcher,
# ccache when the caller asked for it with MARSH_WALTZ_COMPILER_CACHE=1 (scripts/test.sh does,
# with CCACHE_DIR under ~/.cache/marsh-waltz/), and none otherwise. A new machine still compiles
# everything once; a second run compiles only what changed. Always set, so that a build folder
# configured once with the cache and once without follows the latest call. emcc is never
# launched through it (ccache does not know its driver), and the release builds without it, so
# that building a release twice proves that the compiler itself gives the same bytes.
# shellcheck disable=SC2034  # read by the scripts that source this
compilerCache=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if [[ ${MARSH_WALTZ_COMPILER_CACHE:-} == 1 ]] && command -v ccache >/dev/null; then
    compilerCache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
