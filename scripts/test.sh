#!/usr/bin/env bash
# Builds PALIX and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPALIX_WERROR=ON -DPALIX_TESTS=ON ${CMAKE_EXTRA:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# Again with three workers under every test's listing: the walk that reads
# and formats directories on worker threads must write what one thread does.
PALIX_TEST_WORKERS=3 ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
