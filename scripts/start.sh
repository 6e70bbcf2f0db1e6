#!/usr/bin/env bash
# Starts the controller simulator on 127.0.0.1 and opens the program connected
# to it through Ethernet. The program runs from its own demo folder with a
# settings file prepared for this run, so the user's own settings file is
# never touched.
set -euo pipefail
BIN="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Brak ekranu (DISPLAY). Uruchom: xvfb-run -a ./run.sh" >&2
  echo "No display found. Run the program under a virtual one: xvfb-run -a ./run.sh" >&2
  exit 1
fi

SIM_LOG="$(mktemp)"
"$BIN/qzm-sim" --port 1502 > "$SIM_LOG" 2>&1 &
SIM_PID=$!
cleanup() { kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; rm -f "$SIM_LOG"; }
trap cleanup EXIT
trap "exit 130" INT TERM

PORT=""
for _ in $(seq 1 50); do
  PORT="$(sed -n 's/^LISTEN .*:\([0-9]*\)$/\1/p' "$SIM_LOG" | head -1)"
  [ -n "$PORT" ] && break
  if ! kill -0 "$SIM_PID" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$PORT" ]; then
  # Port 1502 taken: let the simulator pick a free one.
  kill "$SIM_PID" 2>/dev/null || true
  "$BIN/qzm-sim" --port 0 > "$SIM_LOG" 2>&1 &
  SIM_PID=$!
  for _ in $(seq 1 50); do
    PORT="$(sed -n 's/^LISTEN .*:\([0-9]*\)$/\1/p' "$SIM_LOG" | head -1)"
    [ -n "$PORT" ] && break
    sleep 0.1
  done
fi
[ -n "$PORT" ] || { echo "qzm-sim did not start:"; cat "$SIM_LOG"; exit 1; }
echo "qzm-sim: 127.0.0.1:$PORT"

DEMO="$ROOT/build/demo"
mkdir -p "$DEMO"
cp -f "$BIN/QZMCfg" "$DEMO/QZMCfg"
cat > "$DEMO/QZMCfg.ini" <<INI
[Main]
ComPort=''
[Connection]
Interface=2
Address=1
Speed=3
Frame=0
IPAddress=127.0.0.1
TCPPort=$PORT
[PowerGuard]
ThresholdPower=10000
Multiplier=1
INI
"$DEMO/QZMCfg"
