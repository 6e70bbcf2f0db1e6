#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh

BUILD=build
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZM_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2
exec ./scripts/start.sh "$BUILD/bin"
