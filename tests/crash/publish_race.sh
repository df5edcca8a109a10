#!/usr/bin/env bash
# Several nodes publishing the same section (the same list archive) at
# once, as two nightly events or a sysop's manual run during the event do:
# 2 nodes, 8 nodes, two runs on the same node, and 2 nodes of which one is
# killed half way (a next run follows), each repeated. After
# all have ended the board must hold exactly one entry for the archive,
# naming the archive on disk with its size, every other entry once
# (tests/crash/board_invariant.py); and every run must be honest: exit 0
# only when it published (and then it was counted and logged once), exit 1
# with its reason when it could not.
#
# Usage: tests/crash/publish_race.sh [BUILD_DIR]
# Environment: RACE_ROUNDS (default 10), RACE_DIR (work directory, default
# a new one under /tmp, kept when a round left a fault).
set -euo pipefail

# shellcheck source=tests/crash/crash_common.sh
source "$(dirname "$0")/crash_common.sh"
rounds="${RACE_ROUNDS:-10}"
work="${RACE_DIR:-$(mktemp -d /tmp/palix-race.XXXXXX)}"
mkdir -p "$work"

base="$work/base"
rm -rf "$base"
make_crash_board "$base" --nodes 8
(cd "$base" && env -u PALIX_DRIVES WWIV_INSTANCE=1 "$palix" 1 </dev/null >"$work/normal.out" 2>&1) ||
  { echo "the first publish of the race's board failed" >&2; exit 1; }
# The lines of a run that went well, numbers left out: a run that could not
# publish must say something else.
normal_lines() { sed 's/[0-9][0-9]*/#/g' "$1" | sort -u; }
normal_lines "$work/normal.out" >"$work/normal.lines"
log_name=$(cd "$base/LOGS" && ls)

# One round: the nodes given start together on a fresh copy of the board.
# With RACE_KILL_FIRST=1 the first of them is killed (kill -9) at a random
# moment of its run, and a next run on node 3 follows the others.
race() {
  local label="$1" round="$2"
  shift 2
  local dir="$work/$label-$round"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -a "$base" "$dir/board"
  local pids=() i=0 node
  for node in "$@"; do
    if [ "$i" = 0 ] && [ "${RACE_KILL_FIRST:-0}" = 1 ]; then
      # exec all the way: the job's process is palix itself.
      (cd "$dir/board" && exec env -u PALIX_DRIVES WWIV_INSTANCE="$node" "$palix" 1 </dev/null >"$dir/out.$i" 2>&1) &
    else
      (cd "$dir/board" && exec env -u PALIX_DRIVES WWIV_INSTANCE="$node" timeout 120 "$palix" 1 \
        </dev/null >"$dir/out.$i" 2>&1) &
    fi
    pids+=($!)
    i=$((i + 1))
  done
  local faults=() published=0 rc first=0
  if [ "${RACE_KILL_FIRST:-0}" = 1 ]; then
    # A publish here takes about 50 ms.
    sleep "0.$(printf '%03d' $((RANDOM % 50)))"
    # Only while the job is still that palix (a pid is not taken again
    # before it is waited for, but be sure).
    if tr '\0' ' ' <"/proc/${pids[0]}/cmdline" 2>/dev/null | grep -qF "$palix"; then
      kill -KILL "${pids[0]}" 2>/dev/null && echo "$label" >>"$work/killed"
    fi
    wait "${pids[0]}" 2>/dev/null || true
    first=1
  fi
  for ((i = first; i < ${#pids[@]}; ++i)); do
    rc=0
    wait "${pids[$i]}" || rc=$?
    case "$rc" in
      0)
        published=$((published + 1))
        grep -q 'successful!' "$dir/out.$i" || faults+=("run $i exited 0 without saying it uploaded")
        ;;
      1)
        if grep -q 'successful!' "$dir/out.$i"; then
          faults+=("run $i said it uploaded, and exited 1")
        elif [ -z "$(normal_lines "$dir/out.$i" | comm -23 - "$work/normal.lines")" ]; then
          faults+=("run $i exited 1 without a reason")
        fi
        ;;
      *) faults+=("run $i exited $rc: $(tail -n 1 "$dir/out.$i")") ;;
    esac
  done
  echo "$label $published $(($# - first))" >>"$work/tally"
  local grew="$published"
  if [ "$first" = 1 ]; then
    # The next run completes or undoes what the killed node left, and publishes.
    rc=0
    (cd "$dir/board" && env -u PALIX_DRIVES WWIV_INSTANCE=3 timeout 120 "$palix" 1 </dev/null >"$dir/out.next" 2>&1) ||
      rc=$?
    [ "$rc" = 0 ] || faults+=("the next run exited $rc: $(tail -n 1 "$dir/out.next")")
    # The killed node's upload counts too when it got as far as its commit.
    grew="$((published + 1)),$((published + 2))"
    published=$((published + 1))
  fi
  [ "$published" -gt 0 ] || faults+=("no run published")
  local logged
  logged=$(tail -c +"$(($(stat -c %s "$base/LOGS/$log_name") + 1))" "$dir/board/LOGS/$log_name" |
    grep -c '^# ALLFILES.ZIP' || true)
  if [ "$first" = 1 ]; then
    [ "$logged" -ge "$published" ] && [ "$logged" -le $((published + 1)) ] ||
      faults+=("$published runs published (with the next) but $logged uploads were logged")
  else
    [ "$logged" -eq "$published" ] || faults+=("$published runs exited 0 but $logged uploads were logged")
  fi
  local check
  check=$("$checker" "$base" "$dir/board" --expect published --uploads-grew "$grew" \
    --temp-prefix TEMP) || true
  [ -z "$check" ] || while IFS= read -r line; do faults+=("$line"); done <<<"$check"
  if [ ${#faults[@]} -gt 0 ]; then
    printf 'FAULT %s round %s (nodes %s; %s exited 0): ' "$label" "$round" "$*" "$published"
    printf '%s; ' "${faults[@]}" | sed 's/; $/\n/'
    return 1
  fi
  rm -rf "$dir"
}

total=0 faulty=0
for round in $(seq 1 "$rounds"); do
  for setup in "2-nodes:1 2" "8-nodes:1 2 3 4 5 6 7 8" "same-node:1 1"; do
    total=$((total + 1))
    # shellcheck disable=SC2086
    race "${setup%%:*}" "$round" ${setup#*:} || faulty=$((faulty + 1))
  done
  total=$((total + 1))
  RACE_KILL_FIRST=1 race "2-nodes-one-killed" "$round" 1 2 || faulty=$((faulty + 1))
done
awk '{ done[$1] += $2; runs[$1] += $3 } END { for (l in done) printf "race: %s: %d of %d runs published\n", l, done[l], runs[l] }' \
  "$work/tally" | sort
[ ! -e "$work/killed" ] || echo "race: $(wc -l <"$work/killed") of $rounds killed nodes were killed before they ended"
echo "race: $total rounds, $faulty left a fault"
if [ "$faulty" -gt 0 ]; then
  echo "race: the faulty rounds' boards are kept in $work" >&2
  exit 1
fi
[ -n "${RACE_DIR:-}" ] || rm -rf "$work"
