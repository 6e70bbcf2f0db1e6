#!/usr/bin/env bash
# Processes the test suite left running.
#
#   leftovers.sh check <mark>      names every process still alive whose
#                                  environment holds QZM_TEST_RUN=<mark>, with
#                                  the test that started it, ends it, and
#                                  fails; passes when there is none
#   leftovers.sh start <mark> <bin> runs first in the suite: with
#                                  QZM_TEST_LEAVE_RUNNING=1 in the environment
#                                  it leaves a qzm-sim running on purpose, to
#                                  show that the check catches it
#   leftovers.sh selftest <bin>    the check against a process of its own
#
# Every test carries QZM_TEST_RUN (its build folder) and QZM_TEST_NAME, and
# the processes it starts inherit them (cmake/QzmTests.cmake). The check
# itself runs without them. Processes of other users are seen as root only.
set -uo pipefail
MODE="${1:-}"

# This script and its callers (ctest, test.sh) are never leftovers.
ancestors() {
  local pid=$$
  while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
    echo "$pid"
    pid="$(awk '/^PPid:/ {print $2}' "/proc/$pid/status" 2>/dev/null)"
  done
}

marked() { # mark -> PIDs
  local self file pid
  self=" $(ancestors | tr '\n' ' ') "
  for file in $(grep -lzxF "QZM_TEST_RUN=$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${file#/proc/}"
    pid="${pid%/environ}"
    case "$self" in *" $pid "*) continue ;; esac
    echo "$pid"
  done
}

# Alive and not only waiting for its parent to collect it.
alive() { # pid
  local state
  state="$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null)"
  [ -n "$state" ] && [ "$state" != Z ]
}

describe() { # pid
  local pid="$1" test user command
  test="$(grep -z '^QZM_TEST_NAME=' "/proc/$pid/environ" 2>/dev/null | tr -d '\0' | sed 's/^QZM_TEST_NAME=//')"
  user="$(stat -c %U "/proc/$pid" 2>/dev/null)"
  command="$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)"
  echo "  PID $pid ($user), started by ${test:-?}: ${command% }"
}

check() { # mark
  local mark="$1" pids left=() pid
  pids="$(marked "$mark")"
  [ -z "$pids" ] && { echo "No process of the test suite is left running."; return 0; }
  # One that is ending just now is given a moment.
  for _ in $(seq 20); do
    sleep 0.05
    pids="$(marked "$mark")"
    [ -z "$pids" ] && { echo "No process of the test suite is left running."; return 0; }
  done
  for pid in $pids; do left+=("$(describe "$pid")"); done
  echo "FAIL: processes started by the test suite are still running:"
  printf '%s\n' "${left[@]}"
  # Ended here, so that they do not pile up run after run.
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null; done
  for _ in $(seq 20); do
    [ -z "$(marked "$mark")" ] && break
    sleep 0.1
  done
  for pid in $(marked "$mark"); do kill -KILL "$pid" 2>/dev/null; done
  return 1
}

case "$MODE" in
  check)
    check "$2"
    ;;

  start)
    if [ -n "${QZM_TEST_LEAVE_RUNNING:-}" ]; then
      # Detached from the test, as a simulator whose PID was lost would be.
      QZM_TEST_RUN="$2" QZM_TEST_NAME=suite_start setsid "$3/qzm-sim" --port 0 </dev/null >/dev/null 2>&1 &
      echo "QZM_TEST_LEAVE_RUNNING: qzm-sim left running on purpose (PID $!); the check at the end must fail."
    fi
    ;;

  selftest)
    # A simulator of a mark of its own, detached: the check must name it,
    # fail and end it.
    mark="leftovers-selftest-$$"
    QZM_TEST_RUN="$mark" QZM_TEST_NAME=selftest setsid "$2/qzm-sim" --port 0 </dev/null >/dev/null 2>&1 &
    sim=$!
    # (until setsid has handed over to the simulator)
    for _ in $(seq 100); do grep -q qzm-sim "/proc/$sim/cmdline" 2>/dev/null && break; sleep 0.05; done
    out="$(check "$mark")" && { echo "$out"; echo "FAIL: the check passed with a simulator left running"; exit 1; }
    echo "$out"
    grep -q "PID $sim (.*), started by selftest: .*qzm-sim --port 0" <<<"$out" || { echo "FAIL: the simulator is not named"; exit 1; }
    for _ in $(seq 50); do alive "$sim" || break; sleep 0.1; done
    if alive "$sim"; then
      kill -KILL "$sim"
      echo "FAIL: the check did not end the simulator"
      exit 1
    fi
    echo "The check names and ends a process left running."
    ;;

  *)
    echo "usage: $0 check MARK | start MARK BIN | selftest BIN" >&2
    exit 2
    ;;
esac
