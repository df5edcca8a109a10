#!/usr/bin/env bash
# Crash and fault sweep of one publish on the real binary. On a small
# generated board whose list archive is already published (an upload
# directory of 300 entries, three other directories, zip and unzip), it
# counts the system calls that change files in one run of `palix 1` (writes,
# renames, removals, truncation and reservation, syncs, directories made
# and removed), then
# for every such call N runs palix once with strace making that call
#   kill   deliver SIGKILL there (a crash),
#   term   deliver SIGTERM there (the sysop's or the system's stop),
#   eio    fail it with EIO,
#   enospc fail it with ENOSPC (writes, reservations, syncs, new directories),
#   eacces fail an openat with EACCES (a board file that cannot be opened
#          or created, as a NAME.EXT of mode 444),
# and, for every call of the archiver children (zip, unzip, each run in its
# turn), kills the archiver alone or the archiver and palix together.
# After each faulted run palix runs once more normally, on another node (the
# next run must repair or complete whatever was left, and publish), and
# tests/crash/board_invariant.py checks the board against the copy from
# before. The faulted run may exit 0 only when it did the whole job; a run
# that survived its fault (term, eio, enospc, a killed archiver) must leave
# the board consistent by itself.
#
# Usage: tests/crash/publish_sweep.sh [BUILD_DIR]
# Environment:
#   SWEEP_JOBS   points run at once (default: the number of processors)
#   SWEEP_DIR    work directory (default: a new one under /tmp, removed
#                at the end unless a point left a fault)
#   SWEEP_MODES  which of kill term eio enospc eacces archiver to run (default all)
#   SWEEP_PENDING 1: list the points whose run failed and left its publish,
#                with whole lists and a journal, for the next run to finish
#   SWEEP_FIRST  1: sweep the board's first publish (no list archive yet)
#                instead of one that replaces the archive
# Prints how many points were tried and which left a fault; exits 1 when any did.
set -euo pipefail

# shellcheck source=tests/crash/crash_common.sh
source "$(dirname "$0")/crash_common.sh"
jobs="${SWEEP_JOBS:-$(nproc)}"
modes="${SWEEP_MODES:-kill term eio enospc eacces archiver}"
work="${SWEEP_DIR:-$(mktemp -d /tmp/palix-sweep.XXXXXX)}"
mkdir -p "$work"
syscalls=write,writev,pwrite64,rename,renameat,renameat2,unlink,unlinkat,ftruncate,fallocate,fsync,fdatasync,mkdir,mkdirat,rmdir

# The board, published once so that the sweep replaces a list archive with
# its entry and extended description; and a directory outside the board
# that nothing may touch.
base="$work/base"
rm -rf "$base"
mkdir -p "$base/outside"
make_crash_board "$base/board"
printf 'a file of someone else\n' >"$base/outside/victim.txt"
run_palix() {  # DIR [strace args...]: one headless run of section 1 in DIR, on node SWEEP_NODE (1)
  local dir="$1"
  shift
  (cd "$dir" && env -u PALIX_DRIVES PALIX_WORKERS=0 WWIV_INSTANCE="${SWEEP_NODE:-1}" timeout 120 "$@" "$palix" 1 \
    </dev/null >>"$dir/../run.out" 2>&1)
}
if [ "${SWEEP_FIRST:-0}" != 1 ]; then
  run_palix "$base/board" || { echo "the first publish of the sweep's board failed" >&2; exit 1; }
  # The last listing's description one line longer than today's will be
  # (its date or totals were longer), so NAME.EXT shrinks in the sweep.
  python3 - "$base/board/DATA/UPLOADS.EXT" <<'EOF'
import sys
path = sys.argv[1]
data, out, at = open(path, "rb").read(), b"", 0
while at + 15 <= len(data):
    length = int.from_bytes(data[at + 13:at + 15], "little")
    name, text = data[at:at + 13], data[at + 15:at + 15 + length]
    if name.split(b"\0")[0] == b"ALLFILES.ZIP":
        text += b"\r\nA line of the last listing that today's does not have."
    out += name + len(text).to_bytes(2, "little") + text
    at += 15 + length
open(path, "wb").write(out)
EOF
fi
rm -f "$base/run.out"

# The archiver wrappers: each call of zip or unzip is counted; the one
# numbered SWEEP_ARCH_CALL runs under strace with SWEEP_ARCH_INJECT, and with
# SWEEP_ARCH_ALL set a killed archiver takes palix with it (a machine that
# stops in the middle).
mkdir -p "$work/bin"
for tool in zip unzip; do
  real="$(command -v "$tool")"
  cat >"$work/bin/$tool" <<EOF
#!/bin/sh
n=\$(( \$(cat "\$SWEEP_STATE/calls" 2>/dev/null || echo 0) + 1 ))
echo \$n >"\$SWEEP_STATE/calls"
if [ -n "\${SWEEP_COUNT:-}" ]; then
  exec strace -qq -o "\$SWEEP_STATE/call.\$n" -e trace=$syscalls "$real" "\$@"
fi
if [ "\$n" = "\${SWEEP_ARCH_CALL:-}" ]; then
  strace -qq -o /dev/null -e trace=$syscalls -e inject="\$SWEEP_ARCH_INJECT" "$real" "\$@"
  rc=\$?
  if [ \$rc -ge 128 ]; then
    [ -z "\${SWEEP_ARCH_ALL:-}" ] || kill -KILL \$PPID
    # Ended by a signal as the archiver itself was, not by an exit status.
    kill -\$((rc - 128)) \$\$
  fi
  exit \$rc
fi
exec "$real" "\$@"
EOF
  chmod +x "$work/bin/$tool"
done

# Count the calls of one publish: palix's own, and each archiver call's.
count="$work/count"
rm -rf "$count"
mkdir -p "$count/state"
cp -a "$base/board" "$count/board"
(export SWEEP_STATE="$count/state" SWEEP_COUNT=1 PATH="$work/bin:$PATH"
  run_palix "$count/board" strace -qq -y -o "$count/trace" -e trace=$syscalls,openat) || {
  echo "the counting run failed:" >&2
  cat "$count/run.out" >&2
  exit 1
}
# The run without a fault must pass the check itself.
"$checker" "$base/board" "$count/board" --expect published --uploads-grew 1 --logged ||
  { echo "sweep: a publish without any fault already fails the check" >&2; exit 1; }
# What it synced, and when (a power cut may lose whatever was not), and
# whether each list changed in one write.
sync_faults=$("$crash_dir/sync_order.py" "$count/trace" "$count/board/FILES/UPLOADS/ALLFILES.ZIP" \
  "$count/board/DATA/UPLOADS.DIR" "$count/board/DATA/UPLOADS.EXT" | sed 's/^/  /') || true
calls_of() { sed -n 's/^\([a-z0-9_]*\)(.*/\1/p' "$1" | sort | uniq -c | awk '{ print $2, $1 }'; }

points="$work/points"
: >"$points"
while read -r call n; do
  for ((k = 1; k <= n; ++k)); do
    for mode in $modes; do
      if [ "$call" = openat ]; then
        [ "$mode" = eacces ] && echo "$mode $call $k" >>"$points"
        continue
      fi
      case "$mode" in
        kill | term | eio) echo "$mode $call $k" >>"$points" ;;
        enospc) case "$call" in write | writev | pwrite64 | fallocate | fsync | fdatasync | mkdir | mkdirat)
          echo "$mode $call $k" >>"$points" ;; esac ;;
      esac
    done
  done
done < <(calls_of "$count/trace")
if [[ " $modes " == *" archiver "* ]]; then
  for file in "$count/state"/call.*; do
    [ -e "$file" ] || continue
    which="${file##*.}"
    while read -r call n; do
      for ((k = 1; k <= n; ++k)); do
        echo "archiver $call $k $which" >>"$points"
        echo "archiver-all $call $k $which" >>"$points"
      done
    done < <(calls_of "$file")
  done
fi
rm -rf "$count"

# One point: its own copy of the board, the faulted run, the check, the
# next run, the check again. Prints "ok POINT" or "FAULT POINT: why".
one_point() {
  local mode="$1" call="$2" k="$3" which="${4:-}"
  local name="$mode-$call-$k${which:+-call$which}"
  local dir="$work/points.d/$name"
  rm -rf "$dir"
  mkdir -p "$dir/state"
  cp -a "$base/board" "$dir/board"
  cp -a "$base/outside" "$dir/outside"
  local strace_args=() arch_env=()
  case "$mode" in
    kill) strace_args=(strace -qq -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$k") ;;
    term) strace_args=(strace -qq -o /dev/null -e trace="$call" -e inject="$call:signal=TERM:when=$k") ;;
    eio) strace_args=(strace -qq -o /dev/null -e trace="$call" -e inject="$call:error=EIO:when=$k") ;;
    enospc) strace_args=(strace -qq -o /dev/null -e trace="$call" -e inject="$call:error=ENOSPC:when=$k") ;;
    eacces) strace_args=(strace -qq -o /dev/null -e trace="$call" -e inject="$call:error=EACCES:when=$k") ;;
    archiver | archiver-all)
      arch_env=(SWEEP_ARCH_CALL="$which" SWEEP_ARCH_INJECT="$call:signal=KILL:when=$k")
      [ "$mode" = archiver-all ] && arch_env+=(SWEEP_ARCH_ALL=1)
      ;;
  esac
  local rc=0
  # (bash's own "Killed" notice for the faulted run is not wanted.)
  { (export SWEEP_STATE="$dir/state" "${arch_env[@]}" PATH="$work/bin:$PATH"
    run_palix "$dir/board" "${strace_args[@]}") || rc=$?; } 2>/dev/null
  local faults="" notes="" check state
  local survived=1
  case "$mode" in kill | archiver-all) survived=0 ;; esac
  # What the faulted run left, kept for a look at a faulty point.
  cp -a "$dir/board" "$dir/after-fault"
  if [ "$rc" -eq 0 ]; then
    # Exit 0: the whole job, published, counted and logged, nothing pending.
    faults+=$("$checker" "$base/board" "$dir/board" --expect published --uploads-grew 1 --logged \
      --outside "$base/outside:$dir/outside" | sed 's/^/exit 0, but: /') || true
    state=published
  else
    # 137/143: strace passes on the signal that ended palix. A run that
    # survived its fault must leave the lists whole (a publish it could not
    # finish may be left, with its journal, to the next run).
    check=$("$checker" "$base/board" "$dir/board" --allow-pending --verbose \
      --outside "$base/outside:$dir/outside") || true
    state=$(sed -n 's/^state: //p' <<<"$check")
    if [ "$survived" = 1 ]; then
      faults+=$(grep -v '^state: \|^pending: ' <<<"$check" | sed "s/^/exit $rc, left: /") || true
      notes=$(sed -n 's/^pending: //p' <<<"$check")
    fi
    grep -q '^pending: \|left behind' <<<"$check" && state=pending
  fi
  local grew=$((($(upload_counter "$dir/board") - $(upload_counter "$base/board") + 65536) % 65536))
  if [ "$grew" -gt 1 ]; then faults+=$'\n'"the faulted run counted $grew uploads"; fi
  # The next run, as the next night's event, on another node: it must
  # repair what the first node left and publish.
  local rc2=0
  SWEEP_NODE=2 run_palix "$dir/board" || rc2=$?
  [ "$rc2" -eq 0 ] || faults+=$'\n'"the next run exited $rc2: $(tail -n 2 "$dir/run.out" | tr '\n' ' ')"
  # The next run counts its own upload; one cut short after its archive went
  # in, and not yet counted, may be completed and counted by it as well.
  local next_grew="$((grew + 1))"
  [ "$grew" = 0 ] && [ "$state" != before ] && next_grew="1,2"
  faults+=$'\n'$("$checker" "$base/board" "$dir/board" --expect published --uploads-grew "$next_grew" \
    --logged --outside "$base/outside:$dir/outside" | sed 's/^/after the next run: /') || true
  faults=$(printf '%s\n' "$faults" | sed '/^$/d')
  if [ -n "$faults" ]; then
    printf 'FAULT %s (exit %s): %s\n' "$name" "$rc" "$(printf '%s' "$faults" | paste -sd ';' | sed 's/;/; /g')"
  else
    [ -z "$notes" ] || printf 'PENDING %s (exit %s): %s\n' "$name" "$rc" "$(paste -sd ';' <<<"$notes" | sed 's/;/; /g')"
    printf 'ok %s\n' "$name"
    rm -rf "$dir"
  fi
}
export -f one_point run_palix upload_counter
export work base checker palix

total=$(wc -l <"$points")
echo "sweep: $total points ($(awk '{ print $1 }' "$points" | sort | uniq -c | awk '{ printf "%s%s %s", sep, $2, $1; sep = ", " }')), $jobs at a time, in $work"
results="$work/results"
xargs -P "$jobs" -L 1 bash -c 'one_point "$@"' _ <"$points" >"$results"
faulty=$(grep -c '^FAULT' "$results" || true)
pending=$(grep -c '^PENDING' "$results" || true)
grep '^FAULT' "$results" | sort -V || true
if [ -n "$sync_faults" ]; then
  printf 'FAULT the syncs and writes of a plain publish:\n%s\n' "$sync_faults"
  faulty=$((faulty + 1))
fi
echo "sweep: tried $total points, $faulty left a fault"
if [ "$pending" -gt 0 ]; then
  echo "sweep: $pending points ended with status 1 and left their publish, whole lists and a journal, to the next run"
  echo "sweep: (which completed it; SWEEP_PENDING=1 lists them)"
  [ "${SWEEP_PENDING:-0}" != 1 ] || grep '^PENDING' "$results" | sort -V
fi
if [ "$faulty" -gt 0 ]; then
  echo "sweep: the faulty points' boards are kept in $work/points.d" >&2
  exit 1
fi
[ -n "${SWEEP_DIR:-}" ] || rm -rf "$work"
