#!/usr/bin/env bash
# Builds PALIX, writes the demo board into build/demo-board, runs the main
# job there (section PALIX-1, node 1) and shows the listing it left in the
# node's temporary directory in this terminal's character set.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target palix make-board

rm -rf build/demo-board
build/make-board demo build/demo-board

status=0
(cd build/demo-board && env -u WWIV_INSTANCE -u PALIX_DRIVES ../palix 1) || status=$?
echo "palix exited with status $status"

listing=build/demo-board/TEMP1/ALLFILES.BBS
if [ -f "$listing" ]; then
  echo "--- $listing ---"
  iconv -f CP437 -t UTF-8 "$listing"
fi
exit "$status"
