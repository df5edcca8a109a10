#!/usr/bin/env bash
# Checks what a built tree installs and packages: `cmake --install` into a
# temporary DESTDIR (the program runs, the manual page lints, the format
# pages are there, development tools are not), the systemd units verified
# against an installed copy, and the Debian package's files, dependencies,
# changelog and copyright, and lintian's verdict on it (an error fails).
# Run after a build: scripts/check-install.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "check-install: $*" >&2
  failures=$((failures + 1))
}
# Runs a linter; any output at all counts as a finding.
quiet() {
  local out
  if ! out=$("$@" 2>&1) || [ -n "$out" ]; then
    fail "$* reports:"$'\n'"$out"
  fi
}

expected_version=$("$build/palix" --version)

# The licence: LICENSE is the Apache License 2.0 word for word, as Debian
# ships it, and the package's copyright file names it.
common_licence=/usr/share/common-licenses/Apache-2.0
[ ! -f "$common_licence" ] || cmp -s LICENSE "$common_licence" || fail "LICENSE is not the text of $common_licence"
grep -qx 'License: Apache-2.0' packaging/copyright || fail "packaging/copyright does not name the Apache-2.0 licence"

# --- cmake --install into a staging root, as a distribution package does.
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >/dev/null
prefix="$root/usr/local"
[ -x "$prefix/bin/palix" ] || fail "bin/palix is not installed"
[ "$("$prefix/bin/palix" --version)" = "$expected_version" ] || fail "the installed palix does not answer --version"
bin_entries=$(ls -A "$prefix/bin")
[ "$bin_entries" = "palix" ] || fail "bin/ holds more than palix: $bin_entries"
found=$(find "$root" -name 'make-board*' -o -name '*_tests')
[ -z "$found" ] || fail "development tools installed: $found"
for page in doc/*.md README.md packaging/copyright; do
  [ -f "$prefix/share/doc/palix/$(basename "$page")" ] || fail "$page is not installed under share/doc/palix"
done

manual="$prefix/share/man/man1/palix.1.gz"
if [ -f "$manual" ]; then
  zcat "$manual" | cmp -s - man/palix.1 || fail "share/man/man1/palix.1.gz is not man/palix.1"
  quiet mandoc -T lint -W warning "$manual"
  quiet sh -c 'zcat "$1" | groff -ww -z -man' groff "$manual"
  # What man itself reports while formatting (groff warnings, missing macros).
  warnings=$(MANWIDTH=80 man --warnings -P cat -l "$manual" 2>&1 >/dev/null) || fail "man -l fails on palix.1"
  [ -z "$warnings" ] || fail "man -l warns on palix.1:"$'\n'"$warnings"
  MANWIDTH=80 man -P cat -l "$manual" 2>/dev/null | grep -q '^EXIT STATUS' || fail "man -l shows no page for palix.1"
else
  fail "share/man/man1/palix.1.gz is not installed"
fi

# --- The units, installed under a real prefix so that the binary they run
# and the manual page they name exist; systemd-analyze reads them offline.
live="$work/live"
cmake --install "$build" --prefix "$live" >/dev/null
units=("$live/lib/systemd/system/palix@.service" "$live/lib/systemd/system/palix@.timer")
for unit in "${units[@]}"; do
  [ -f "$unit" ] || fail "$(basename "$unit") is not installed"
done
quiet env MANPATH="$live/share/man" systemd-analyze verify "${units[@]}"
crontab="$live/share/doc/palix/examples/palix.crontab"
grep -qF "$live/bin/palix --quiet --board " "$crontab" || fail "the crontab line does not run the installed palix quietly"

# --- The Debian package.
rm -f "$build"/palix_*.deb
cpack_log=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack -G DEB fails:"$'\n'"$cpack_log"
debs=("$build"/palix_*.deb)
deb=${debs[0]}
if [ -f "$deb" ]; then
  contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  for path in ./usr/bin/palix ./usr/share/man/man1/palix.1.gz ./usr/share/doc/palix/wwiv-ini.md \
              ./usr/share/doc/palix/README.md ./usr/share/doc/palix/copyright \
              ./usr/share/doc/palix/changelog.Debian.gz \
              ./usr/lib/systemd/system/palix@.service ./usr/lib/systemd/system/palix@.timer; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
  done
  ! grep -q 'make-board\|_tests$' <<<"$contents" || fail "the package holds development tools"
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libc6 'libncursesw6'; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
  done
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for tool in zip unzip; do
    grep -qE "(^|, )$tool( |,|$)" <<<"$recommends" || fail "Recommends lacks $tool: $recommends"
  done
  unpacked="$work/deb"
  dpkg-deb -x "$deb" "$unpacked"
  [ "$("$unpacked/usr/bin/palix" --version)" = "$expected_version" ] || fail "the packaged palix does not answer --version"
  grep -q "^ExecStart=/usr/bin/palix " "$unpacked/usr/lib/systemd/system/palix@.service" ||
    fail "the packaged service does not run /usr/bin/palix"
  version=$(dpkg-deb -f "$deb" Version)
  zcat "$unpacked/usr/share/doc/palix/changelog.Debian.gz" | head -n 1 | grep -qF "palix ($version) " ||
    fail "changelog.Debian.gz does not begin with the package's version $version (packaging/changelog)"
  # Debian policy as lintian checks it: any error fails, warnings are shown.
  # (As root it says that running as root is not recommended; that line is not a finding.)
  lintian_status=0
  lintian_out=$(lintian --fail-on error "$deb" 2>&1) || lintian_status=$?
  lintian_out=$(grep -v 'running with root privileges is not recommended' <<<"$lintian_out" || true)
  if [ "$lintian_status" -ne 0 ]; then
    fail "lintian finds errors in the package:"$'\n'"$lintian_out"
  elif [ -n "$lintian_out" ]; then
    echo "check-install: lintian on $(basename "$deb"):"$'\n'"$lintian_out"
  fi
else
  fail "cpack made no palix_*.deb"
fi

if [ "$failures" -gt 0 ]; then
  echo "check-install: $failures problem(s)" >&2
  exit 1
fi
echo "check-install: installed tree, manual page, units and package are sound"
