#!/usr/bin/env bash
# Renders the program offscreen to a picture: the main window
# (docs/mainwindow.png), the profile table or the profile chart. The first
# argument is the build folder, "build" by default; it is configured only when
# it has not been yet.
#
#   ./scripts/screenshot.sh [build-dir] [picture.png] [page]
#
# page is "N" (page of the window), "N/M" (sub-page M of the online page),
# "table" or "chart": the profile read from qzm-sim by qzm-cli; "scan": the
# bus scan finding two controllers of qzm-sim on a pseudo-terminal.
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
TARGETS=(QZMCfg)
case "$PAGE" in table|chart) TARGETS+=(qzm-sim qzm-cli) ;; scan) TARGETS+=(qzm-sim) ;; esac
cmake --build "$BUILD" -j2 --target "${TARGETS[@]}" >/dev/null

# The program runs from a folder of its own with a fixed settings file, so
# that neither the user's settings nor the serial ports of this machine change
# the picture: sixteen ports without detection, COM 1 chosen.
WORK="$(mktemp -d)"
SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ]; then kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
cp "$BUILD/bin/QZMCfg" "$WORK/QZMCfg"
cat > "$WORK/QZMCfg.ini" <<INI
[Main]
DetectCOM=0
ComPort='COM 1'
INI

EXTRA=()
case "$PAGE" in
  table|chart)
    # Ten days of a profile every 15 minutes, read from the simulator.
    "$BUILD/bin/qzm-sim" --port 0 --ring 1000 --start "2026-10-14T08:00" > "$WORK/sim.out" 2>/dev/null &
    SIM_PID=$!
    for _ in $(seq 50); do grep -q '^LISTEN ' "$WORK/sim.out" 2>/dev/null && break; sleep 0.1; done
    PORT="$(sed -n 's/^LISTEN .*:\([0-9]*\)$/\1/p' "$WORK/sim.out")"
    "$BUILD/bin/qzm-cli" --tcp "127.0.0.1:$PORT" read-profile -o "$WORK/profil.pro" >/dev/null
    EXTRA=(--profile "$WORK/profil.pro")
    ;;
  scan)
    # Two controllers at 19200 b/s 8E1, addresses 17 and 120.
    "$BUILD/bin/qzm-sim" --pty --baud 19200 --parity E --unit 17,120 --fw 1.2.0 > "$WORK/sim.out" 2>/dev/null &
    SIM_PID=$!
    for _ in $(seq 50); do grep -q '^PTY ' "$WORK/sim.out" 2>/dev/null && break; sleep 0.1; done
    EXTRA=(--scan-device "$(sed -n 's/^PTY //p' "$WORK/sim.out")")
    ;;
esac

mkdir -p "$(dirname "$OUT")"
case "$OUT" in /*) TARGET="$OUT" ;; *) TARGET="$ROOT/$OUT" ;; esac
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" "$WORK/QZMCfg" --screenshot "$TARGET" --page "$PAGE" "${EXTRA[@]}"
echo "$OUT"
