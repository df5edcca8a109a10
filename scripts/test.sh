#!/usr/bin/env bash
# Builds PALIX and runs every test.
# Installs what it needs first when run as root on Debian, or names the
# one apt-get command that does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
need_packages scripts/test.sh "${palix_test_packages[@]}"
build=${BUILD_DIR:-build}

# Prints each skipped test of the last ctest run with the reason it gave
# (ctest itself only says "(Skipped)"; the reason is in the test's output).
skip_reasons() {
  local log="$build/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk '
    / Testing: / { test = $NF }
    /: Skipped$/ { reason = ""; collecting = 1; next }
    collecting && /^\[  SKIPPED \]/ {
      printf "  %s: %s\n", test, (reason == "" ? "(no reason given)" : reason)
      collecting = 0; next
    }
    collecting { reason = (reason == "" ? $0 : reason " " $0) }
  ' "$log" | sort | { mapfile -t skipped; if [ ${#skipped[@]} -gt 0 ]; then
    echo "Skipped, and why:"; printf '%s\n' "${skipped[@]}"; fi; }
}

# Runs ctest, then names what it skipped; its status is ctest's.
run_tests() {
  local status=0
  "$@" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=$?
  skip_reasons
  return "$status"
}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPALIX_WERROR=ON -DPALIX_TESTS=ON ${CMAKE_EXTRA:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
run_tests env
# Again with three workers under every test's listing: the walk that reads
# and formats directories on worker threads must write what one thread does.
run_tests env PALIX_TEST_WORKERS=3
