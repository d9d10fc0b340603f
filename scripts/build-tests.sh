#!/usr/bin/env bash
# Configures and builds build-test, the tests' build: the intro, its editions, the generators, the
# tests and the benchmarks, warnings as errors. ctest runs it, and clang-tidy reads its compile
# commands and dependency files (scripts/checks.sh). Configured in this one place, so that no
# script configures it another way and makes the next one build it all again.
# Usage: scripts/build-tests.sh   (after scripts/install-deps.sh --test)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARSH_WALTZ_TESTS=ON \
    -DMARSH_WALTZ_BENCH=ON -DMARSH_WALTZ_WERROR=ON "${compilerCache[@]}" >/dev/null
cmake --build build-test -j"$(nproc)"
