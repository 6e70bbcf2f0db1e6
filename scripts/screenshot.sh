#!/usr/bin/env bash
# Renders the main window offscreen to docs/mainwindow.png (or to the file
# given as the second argument). The first argument is the build folder,
# "build" by default; it is configured only when it has not been yet.
#
#   ./scripts/screenshot.sh [build-dir] [picture.png] [page]
#
# page is "N" (page of the window) or "N/M" (sub-page M of the online page).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
./scripts/deps.sh

BUILD="${1:-build}"
OUT="${2:-docs/mainwindow.png}"
PAGE="${3:-0}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZM_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j2 --target QZMCfg >/dev/null

# The program runs from a folder of its own with a fixed settings file, so
# that neither the user's settings nor the serial ports of this machine change
# the picture: sixteen ports without detection, COM 1 chosen.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cp "$BUILD/bin/QZMCfg" "$WORK/QZMCfg"
cat > "$WORK/QZMCfg.ini" <<INI
[Main]
DetectCOM=0
ComPort='COM 1'
INI

mkdir -p "$(dirname "$OUT")"
case "$OUT" in /*) TARGET="$OUT" ;; *) TARGET="$ROOT/$OUT" ;; esac
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" "$WORK/QZMCfg" --screenshot "$TARGET" --page "$PAGE"
echo "$OUT"
