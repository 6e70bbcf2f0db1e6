#!/usr/bin/env bash
# Installs what is missing, builds the test configuration with AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh

BUILD=build-test
FUZZ=OFF
if command -v clang++ >/dev/null 2>&1; then FUZZ=ON; fi

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DQZM_SANITIZE=ON -DQZM_BUILD_TESTS=ON -DQZM_BUILD_FUZZ="$FUZZ" >/dev/null
cmake --build "$BUILD" -j2
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
# The tests labelled "package" make the Debian package from this build with
# CPack and check it (lintian, desktop-file-validate, appstreamcli).
ctest --output-on-failure -j2 "$@"
