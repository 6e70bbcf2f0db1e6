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
SOURCE="$PWD"
cd "$BUILD"
# Whatever way the run ends (also Ctrl+C), no process of it stays: the last
# test (suite_leftovers) names and ends any, and so does this once more
# after an interrupted run.
LEFTOVERS=("$SOURCE/tests/support/leftovers.sh" check "$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' CMakeCache.txt)")
trap '"${LEFTOVERS[@]}" >&2; exit 130' INT TERM
# The tests labelled "package" make the Debian package from this build with
# CPack and check it (lintian, desktop-file-validate, appstreamcli).
status=0
ctest --output-on-failure -j2 "$@" || status=$?
found="$("${LEFTOVERS[@]}")" || { echo "$found" >&2; status=1; }
exit $status
