#!/usr/bin/env bash
# Proves that the README's two commands do all the set-up on a fresh
# machine: makes a minimal Debian 12 root with debootstrap (from the mirror
# this machine's own apt sources name), puts a clean clone of this
# repository and ../shared beside each other in it, checks that an ordinary
# user is stopped at once with the one apt-get line, then runs
# scripts/demo.sh and scripts/test.sh there as root, which install what
# they need. Where debootstrap cannot run (not root, no debootstrap, no
# network to the mirror, no chroot or mount namespace allowed) it says why
# in one line and exits 0. Usage: scripts/fresh-machine-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
suite=bookworm  # Debian 12

skip() {
  echo "fresh-machine-check: skipped: $*"
  exit 0
}
fail() {
  echo "fresh-machine-check: $*" >&2
  exit 1
}

# The first plain Debian 12 ("deb ... bookworm") source of this machine's
# apt: one-line entries in sources.list and sources.list.d/*.list, deb822
# stanzas in sources.list.d/*.sources.
apt_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == suite) { print $i; exit }
      }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '
      function field(line) { sub(/^[^:]*:[ \t]*/, "", line); return line }
      BEGIN { RS = ""; FS = "\n" }
      {
        types = uris = suites = ""; enabled = "yes"
        for (k = 1; k <= NF; k++) {
          if ($k ~ /^#/) continue
          if ($k ~ /^Types:/) types = field($k)
          else if ($k ~ /^URIs:/) uris = field($k)
          else if ($k ~ /^Suites:/) suites = field($k)
          else if ($k ~ /^Enabled:/) enabled = field($k)
        }
        if (enabled == "no" || (" " types " ") !~ / deb /) next
        if ((" " suites " ") ~ (" " suite " ")) { split(uris, first, /[ \t]+/); print first[1]; exit }
      }' "$file"
  done | grep -m1 -E '^https?://' || true
}

[ "$(id -u)" -eq 0 ] || skip "not root (debootstrap and chroot need root)"
command -v debootstrap >/dev/null 2>&1 || skip "debootstrap is not installed (apt-get install debootstrap)"
command -v git >/dev/null 2>&1 || skip "git is not installed, so the repository cannot be cloned"
mirror=$(apt_mirror)
[ -n "$mirror" ] || skip "no Debian 12 ($suite) mirror in this machine's apt sources"
wget -q -T 20 -t 2 -O /dev/null "${mirror%/}/dists/$suite/Release" 2>/dev/null ||
  skip "the mirror $mirror cannot be reached"
unshare --mount --propagation private chroot / /bin/true 2>/dev/null ||
  skip "this machine allows no chroot in a mount namespace"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/palix-fresh.XXXXXX")
# The mounts below live only in the namespace of the run, so nothing of
# this machine is mounted under $work when it is removed.
trap 'rm -rf --one-file-system "$work"' EXIT
root="$work/root"
started=$SECONDS

echo "fresh-machine-check: debootstrap --variant=minbase $suite from $mirror"
if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -n 20 "$work/debootstrap.log" >&2
  fail "debootstrap failed"
fi

# What a new user has: a clean clone of the committed tree, ../shared beside it.
# (A checkout owned by another user is still ours to clone.)
git -c safe.directory="$repo" clone -q --no-hardlinks "$repo" "$root/srv/palix"
if [ -d "$repo/../shared" ]; then
  cp -r "$repo/../shared" "$root/srv/shared"
else
  echo "fresh-machine-check: no ../shared beside the repository; the sample tests will be skipped"
fi

# Runs in the chroot in a private mount namespace: its own /proc, a devpts
# of its own for tmux, a tmpfs /dev/shm; a login's plain environment.
inside() {
  local user=$1
  shift
  unshare --mount --propagation private bash -euc '
    root=$1; user=$2; shift 2
    mount -t proc proc "$root/proc"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    mount -t tmpfs tmpfs "$root/dev/shm"
    exec chroot --userspec="$user" "$root" \
      env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
      bash -c "cd /srv/palix && $*"' inside "$root" "$user" "$@"
}

# An ordinary user is stopped before anything is built, with the line that fixes it.
for command in scripts/demo.sh scripts/test.sh; do
  status=0
  out=$(inside nobody:nogroup "$command" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "$command as an ordinary user on a fresh machine: status $status, not 1:"$'\n'"$out"
  grep -qE '^    sudo apt-get install [a-z0-9]' <<<"$out" ||
    fail "$command as an ordinary user gave no apt-get install line:"$'\n'"$out"
  echo "fresh-machine-check: $command as an ordinary user stops with: $(grep -m1 'apt-get install' <<<"$out" | sed 's/^ *//')"
done
[ ! -e "$root/srv/palix/build" ] || fail "an ordinary user's run built something before it stopped"

# Root: the README's two commands, once each, as they stand.
inside root:root scripts/demo.sh || fail "scripts/demo.sh failed on a fresh machine"
[ -f "$root/srv/palix/build/demo-board/FILES/UPLOADS/ALLFILES.ZIP" ] ||
  fail "scripts/demo.sh left no list archive on a fresh machine"
inside root:root scripts/test.sh | tee "$work/test.log" || fail "scripts/test.sh failed on a fresh machine"
# No chromium here, so the browser test is skipped: test.sh must say which and why.
awk 'named { exit !($0 ~ /^  [A-Za-z0-9_]+\.[A-Za-z0-9_]+: ./) } /^Skipped, and why:$/ { named = 1 }
     END { if (!named) exit 1 }' "$work/test.log" ||
  fail "scripts/test.sh named no skipped test with its reason"
echo "fresh-machine-check: scripts/demo.sh and scripts/test.sh passed in a fresh Debian 12 root ($((SECONDS - started)) s)"
