# shellcheck shell=bash disable=SC2034
# Shared by the crash sweep and the race (sourced with their arguments):
# the built programs, the board checker, and the small board they publish on.
crash_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$crash_dir/../../build}" && pwd)"
palix="$build/palix"
make_board="$build/make-board"
checker="$crash_dir/board_invariant.py"
if [ ! -x "$palix" ] || [ ! -x "$make_board" ]; then
  echo "build palix and make-board in $build first" >&2
  exit 2
fi
for tool in strace zip unzip python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

# make_crash_board DIR [make-board options]: an upload directory of 300
# entries (a third with extended descriptions) and three other directories,
# zip and unzip as the archivers, section 1 publishing into UPLOADS.
make_crash_board() { "$make_board" generate "$1" --dirs 5 --files 1200 --publish "${@:2}" >/dev/null; }

# The upload counter of a board's STATUS.DAT.
upload_counter() { od -An -tu2 -j83 -N2 "$1/DATA/STATUS.DAT" | tr -d ' '; }
