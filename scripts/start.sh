#!/usr/bin/env bash
# Starts what has been built: for now the controller simulator in the foreground.
set -euo pipefail
BIN="$1"
if [ -x "$BIN/qzm-sim" ]; then
  exec "$BIN/qzm-sim"
fi
echo "Zbudowano. Brak programu do uruchomienia."
