#!/usr/bin/env bash
# Builds PALIX, writes the demo board into build/demo-board, runs the main
# job there (section PALIX-1, node 1: listing, list archive, upload) and
# shows what came out: the archive, its new entry in the upload directory's
# list, and the listing taken out of the archive, in this terminal's
# character set.
# Installs what it needs first when run as root on Debian, or names the
# one apt-get command that does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
need_packages scripts/demo.sh "${palix_demo_packages[@]}"

# Configured as scripts/test.sh configures build/, less the tests (no
# GoogleTest needed), so that the tests later build on what this built.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPALIX_WERROR=ON -DPALIX_TESTS=OFF >/dev/null
cmake --build build --target palix make-board

rm -rf build/demo-board
build/make-board demo build/demo-board

status=0
(cd build/demo-board && env -u WWIV_INSTANCE -u PALIX_DRIVES ../palix 1) || status=$?
echo "palix exited with status $status"

archive=build/demo-board/FILES/UPLOADS/ALLFILES.ZIP
if [ -f "$archive" ]; then
  echo "--- the list archive: $archive ---"
  unzip -l "$archive"
  echo "--- its entry in build/demo-board/DATA/UPLOADS.DIR ---"
  build/make-board entry build/demo-board/DATA/UPLOADS.DIR ALLFILES.ZIP | sed 's/\x03[0-9]//g' | iconv -f CP437 -t UTF-8
  echo "--- the listing in it (unzip -p $archive ALLFILES.BBS) ---"
  unzip -p "$archive" ALLFILES.BBS | iconv -f CP437 -t UTF-8
fi
exit "$status"
