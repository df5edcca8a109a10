#!/usr/bin/env bash
# Seeds each harness from a demo board and the sample boards, runs all of
# them at once for a bounded time, and fails when any of them finds an
# input that crashes, overruns, leaks or hangs; that input is kept in
# fuzz-findings/ (printed at the end).
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_EACH]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS_EACH]}
seconds=${2:-60}
# Absolute paths: the harnesses work in a scratch directory of their own.
work="$(realpath "$build")/fuzz-work"
findings="$PWD/fuzz-findings"
samples="${PALIX_SAMPLES_DIR:-$PWD/../shared/samples}"
rm -rf "$work"
mkdir -p "$work/board" "$findings"

"$build/make-board" demo "$work/board" >/dev/null

# seed NAME PATTERN...: the files (case ignored) of the demo board and the
# samples whose names match, into the harness's seed directory.
seed() {
  local name=$1
  shift
  mkdir -p "$work/seeds/$name" "$work/corpus/$name"
  local roots=("$work/board")
  [ -d "$samples" ] && roots+=("$samples")
  for pattern in "$@"; do
    find "${roots[@]}" -type f -iname "$pattern" -size -1024k -print0 |
      while IFS= read -r -d '' file; do
        cp "$file" "$work/seeds/$name/$(echo "$file" | md5sum | cut -c1-16)"
      done
  done
  # A harness always has something to start from.
  [ -n "$(ls -A "$work/seeds/$name")" ] || printf '\n' >"$work/seeds/$name/empty"
}
seed fuzz_ini_reader 'wwiv.ini' '*.ini'
seed fuzz_dirs_cnf 'dirs.cnf'
seed fuzz_records 'config.dat' 'config.ovr' 'status.dat' 'dirs.dat' 'archiver.dat'
seed fuzz_name_dir '*.dir'
seed fuzz_name_ext '*.ext'
seed fuzz_text_format 'dirs.cnf' 'wwiv.ini'
seed fuzz_json '*.json'
seed fuzz_download_summary 'palixtop.dat'

pids=()
names=()
for harness in "$build"/fuzz_*; do
  [ -x "$harness" ] || continue
  name=$(basename "$harness")
  [ -d "$work/seeds/$name" ] || seed "$name" '*.dat'
  # -timeout: an input that takes longer than this is a hang, a finding too.
  "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$work/corpus/$name" "$work/seeds/$name" \
    >"$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -m1 'stat::number_of_executed_units' "$work/${names[$i]}.log" | awk '{print $2}')
    echo "${names[$i]}: no finding in ${seconds}s (${runs:-?} inputs)"
  else
    failed=1
    echo "${names[$i]}: FINDING, see $work/${names[$i]}.log"
    tail -n 30 "$work/${names[$i]}.log"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "inputs kept in $findings:"
  ls -l "$findings"
  exit 1
fi
