#!/usr/bin/env bash
# Builds the foundation benchmark with optimisation and prints its figures.
# Usage: bench/foundation/run.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j 2 --target foundation_bench
exec build-bench/bin/foundation_bench "$@"
