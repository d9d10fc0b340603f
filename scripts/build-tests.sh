#!/usr/bin/env bash
# Configures and builds build-test, the tests' build: the intro, its editions, the generators, the
# tests and the benchmarks, in the release configuration with line tables
# (scripts/compiler-cache.sh), warnings as errors. ctest runs it, clang-tidy reads its compile
# commands and dependency files, and the gates' memcheck and the benchmarks' figures use its
# programs (scripts/checks.sh, bench/). Configured in this one place, so that no script
# configures it another way and makes the next one build it all again.
# Usage: scripts/build-tests.sh [TARGET...]   (after scripts/install-deps.sh --test; default:
#   everything)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake -S . -B build-test "${testBuildType[@]}" -DMARSH_WALTZ_TESTS=ON \
    -DMARSH_WALTZ_BENCH=ON -DMARSH_WALTZ_WERROR=ON "${compilerCache[@]}" >/dev/null
cmake --build build-test -j"$(nproc)" "${targets[@]}"
