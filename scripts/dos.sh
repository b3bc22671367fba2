#!/usr/bin/env bash
# Builds QUAVERS.COM (the show for DOS on a 386) and runs it in DOSBox on
# this machine's display, installing what a fresh Debian machine lacks.
# Hold Esc to end the show; the farewell stays on DOSBox's text screen
# until you type EXIT (or close the window).
#
#   scripts/dos.sh [--board-name NAME] [--board-number NUMBER]
# With a board, the .COM is the one quavers-render --com writes for it
# (docs/board.md).
# QUAVERS_DOS_CYCLES sets DOSBox's speed ("fixed 20000" for a slow 386;
# default max); QUAVERS_BUILD_DIR the build folder (default build/dos).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  echo "dos.sh: DOSBox needs a display and DISPLAY is not set" >&2
  exit 1
fi
bash scripts/install-deps.sh base dos
build=${QUAVERS_BUILD_DIR:-build/dos}
cmake --preset release -B "$build" -DQUAVERS_DOS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target quavers_dos quavers-render
com=$build/platform/dos/QUAVERS.COM
if [ $# -gt 0 ]; then
  "$build/tools/quavers-render" --com "$build/BOARD.COM" "$@"
  com=$build/BOARD.COM
fi
echo "Built $com ($(stat -c %s "$com") bytes)" >&2

source platform/dos/dosbox_session.sh
dir=$(pwd)/out/dos
rm -rf "$dir"
mkdir -p "$dir"
cp "$com" "$dir/QUAVERS.COM"
session_config "$dir" "${QUAVERS_DOS_CYCLES:-max}"
# A window worth looking at, and the DOS prompt after the show.
sed -i -e 's/^scaler=none$/scaler=normal3x/' -e 's/^aspect=false$/aspect=true/' \
  -e '/^call RUN.BAT$/,/^exit$/d' "$dir/dosbox.conf"
printf 'QUAVERS.COM\n' >>"$dir/dosbox.conf"
HOME=$dir SDL_AUDIODRIVER=dummy exec dosbox -conf "$dir/dosbox.conf"
