#!/usr/bin/env bash
# Configures and builds build-bench, the one build that the benchmarks, the gates' release
# configuration and the memcheck share: Release with -g (which changes no code or warning), the
# tests and the benchmarks, warnings as errors. Configured in one place, so that no script
# configures it another way and makes the next one build it all again.
# Usage: bench/build.sh [TARGET...]   (default: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
    -DMARSH_WALTZ_TESTS=ON -DMARSH_WALTZ_TOOLS=OFF -DMARSH_WALTZ_BENCH=ON \
    -DMARSH_WALTZ_WERROR=ON "${compilerCache[@]}" >/dev/null
cmake --build build-bench -j"$(nproc)" "${targets[@]}" >/dev/null
