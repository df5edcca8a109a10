# Sourced by the scripts that build PALIX: the Debian packages each needs,
# and need_packages, which installs the missing ones or says how to.

# To configure and build palix and make-board.
palix_build_packages=(cmake ninja-build g++ libncurses-dev nlohmann-json3-dev)
# The demo board's archivers.
palix_demo_packages=("${palix_build_packages[@]}" zip unzip)
# The tests: GoogleTest, the archivers the demo board names, tmux for the
# terminal tests, python3 to serve the web page's links over HTTP, its
# html5lib to validate the web site's pages and feedparser to read the feed
# of new files back. (The browser tests run when chromium is installed and
# are skipped with their reason otherwise.)
palix_test_packages=("${palix_demo_packages[@]}" libgtest-dev tmux python3 python3-html5lib python3-feedparser)

# need_packages WHO PACKAGE...: returns when every package is installed.
# Root with apt-get installs the missing ones; anyone else is stopped at
# once with the one command that installs them all.
need_packages() {
  local who=$1
  shift
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "$who: not a Debian system (no dpkg-query); it needs the equivalents of: $*" >&2
    return 0
  fi
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "$who: these Debian packages are missing: ${missing[*]}" >&2
    echo "Install them, then run $who again:" >&2
    echo "    sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "$who: installing ${missing[*]}" >&2
  if ! apt-get update -q >&2 ||
     ! DEBIAN_FRONTEND=noninteractive apt-get install -q -y --no-install-recommends "${missing[@]}" >&2; then
    echo "$who: apt-get could not install them; fix that and run:" >&2
    echo "    apt-get install ${missing[*]}" >&2
    exit 1
  fi
}
