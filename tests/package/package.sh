#!/usr/bin/env bash
# Checks of the Debian package made by CPack from this build:
#   package.sh <check> <build-dir> <source-dir>
# The package is made once by the "build" check into <build-dir>/pkg.
set -euo pipefail
CHECK="$1"
BUILD="$2"
SOURCE="$3"
PKGDIR="$BUILD/pkg"
APP_ID=pl.qzm.konfigurator

fail() { echo "FAIL: $*" >&2; exit 1; }
deb() {
  local found=("$PKGDIR"/qzm-konfigurator_*.deb)
  [ -f "${found[0]}" ] || fail "no package in $PKGDIR (the package_build test makes it)"
  echo "${found[0]}"
}

# Runs a command as a user that cannot write to root's files: nobody when we
# are root (the tests run as root), else ourselves.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env -- env "$@"
  else
    env "$@"
  fi
}

WORK=""
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  if [ -n "$WORK" ]; then rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap "exit 130" INT TERM HUP

# Starts a program in the background, as the test user (user) or as
# ourselves (self), with USER_ENV and its output to a file. setpriv and env
# hand over to the program with exec, so the PID kept for the clean-up is
# the program's own; and it is killed with this script should the script
# die without cleaning up (a time-out kills it).
start_bg() { # user|self output program args...
  local who="$1" out="$2"
  shift 2
  if [ "$who" = user ] && [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env --pdeathsig KILL -- \
      env "${USER_ENV[@]}" "$@" > "$out" 2>/dev/null &
  else
    setpriv --pdeathsig KILL -- env "${USER_ENV[@]}" "$@" > "$out" 2>/dev/null &
  fi
  PIDS+=($!)
}

# Waits for a line starting with `prefix` in `file` and prints the rest.
first_line() { # file prefix
  for _ in $(seq 100); do grep -q "^$2" "$1" 2>/dev/null && break; sleep 0.1; done
  sed -n "s/^$2//p" "$1" | head -1
}

# A temporary folder the user of as_user can enter, holding the unpacked
# package (owned by root or read-only for us) and a home of that user.
unpack() {
  WORK="$(mktemp -d)"
  chmod 755 "$WORK"
  dpkg-deb -x "$(deb)" "$WORK/root"
  mkdir -p "$WORK/home/.config" "$WORK/run"
  chmod 700 "$WORK/run"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$WORK/home" "$WORK/run"
  else
    chmod a-w "$WORK/root/usr/bin"
  fi
  # Shows the folder really is read-only for that user.
  if as_user touch "$WORK/root/usr/bin/probe" 2>/dev/null; then
    fail "usr/bin of the unpacked package is writable for the test user"
  fi
}

USER_ENV=()
user_env() {
  # QZM_TEST_RUN and QZM_TEST_NAME go through the reset environment: the
  # suite's check for processes left behind looks for them.
  USER_ENV=(HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run"
            QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 PATH=/usr/bin:/bin
            QZM_TEST_RUN="${QZM_TEST_RUN:-}" QZM_TEST_NAME="${QZM_TEST_NAME:-}")
}

case "$CHECK" in
  build)
    rm -rf "$PKGDIR"
    cd "$BUILD"
    cpack -G DEB -B "$PKGDIR" --config CPackConfig.cmake
    deb
    ;;

  contents)
    LIST="$(dpkg-deb -c "$(deb)" | awk '{print $6}' | sed 's|^\./|/|')"
    for f in /usr/bin/QZMCfg /usr/bin/qzm-cli /usr/bin/qzm-sim \
             /usr/share/applications/$APP_ID.desktop \
             /usr/share/metainfo/$APP_ID.metainfo.xml \
             /usr/share/icons/hicolor/scalable/apps/$APP_ID.svg \
             /usr/share/man/man1/qzm-cli.1.gz /usr/share/man/man1/qzm-sim.1.gz /usr/share/man/man1/QZMCfg.1.gz \
             /usr/share/doc/qzm-konfigurator/copyright /usr/share/doc/qzm-konfigurator/changelog.gz; do
      grep -qx "$f" <<<"$LIST" || fail "$f missing from the package"
    done
    for size in 16 24 32 48 64 128 256; do
      grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" <<<"$LIST" || fail "icon ${size}x${size} missing"
    done
    # Dependencies come from the binaries, not from a hand-written list.
    DEPENDS="$(dpkg-deb -f "$(deb)" Depends)"
    echo "Depends: $DEPENDS"
    for lib in libqt6core6 libqt6widgets6 libqt6serialport6; do
      grep -q "$lib" <<<"$DEPENDS" || fail "Depends lacks $lib"
    done
    DESCRIPTION="$(dpkg-deb -f "$(deb)" Description)"
    grep -q "reactive-power" <<<"$DESCRIPTION" || fail "no English description"
    grep -q "mocy biernej" <<<"$DESCRIPTION" || fail "no Polish description"
    # The manual pages are the programs' own help.
    WORK="$(mktemp -d)"
    dpkg-deb -x "$(deb)" "$WORK"
    # (groff writes a hyphen as "\-")
    zcat "$WORK/usr/share/man/man1/qzm-cli.1.gz" | grep -qF 'read\-config' || fail "qzm-cli.1 lacks the commands"
    zcat "$WORK/usr/share/man/man1/qzm-cli.1.gz" | grep -qF 'ports' || fail "qzm-cli.1 lacks ports"
    zcat "$WORK/usr/share/man/man1/qzm-sim.1.gz" | grep -qF '\-\-pty' || fail "qzm-sim.1 lacks the options"
    # The PNG icons are pictures of their size.
    # (width and height are big-endian words at bytes 16 and 20 of a PNG)
    for size in 16 48 256; do
      DIMS="$(od -An -tu1 -j16 -N8 "$WORK/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" | tr -s ' ')"
      [ "$DIMS" = " 0 0 0 $size 0 0 0 $size" ] || [ "$size" -gt 255 ] || fail "${size}x${size} icon is$DIMS"
      [ "$size" -le 255 ] || [ "$DIMS" = " 0 0 1 0 0 0 1 0" ] || fail "256x256 icon is$DIMS"
    done
    ;;

  lintian)
    # No error; every warning must be one justified in the packaging file.
    ALLOWED="$(sed -n 's/^#   - \([a-z0-9-]*\):.*/\1/p' "$SOURCE/cmake/QzmPackage.cmake")"
    OUT="$(lintian --tag-display-limit 0 "$(deb)" 2>&1 || true)"
    echo "$OUT"
    if grep -q '^E: ' <<<"$OUT"; then fail "lintian reports errors"; fi
    while read -r line; do
      [ -n "$line" ] || continue
      tag="$(awk '{print $3}' <<<"$line")"
      grep -qx "$tag" <<<"$ALLOWED" || fail "lintian warning not justified in cmake/QzmPackage.cmake: $line"
    done < <(grep '^W: ' <<<"$OUT" || true)
    ;;

  desktop)
    desktop-file-validate "$SOURCE/packaging/$APP_ID.desktop"
    appstreamcli validate --no-net --pedantic "$SOURCE/packaging/$APP_ID.metainfo.xml"
    ;;

  readonly-install)
    # The installed window in a folder its user cannot write: the settings go
    # to the user's configuration folder and nothing lands beside it.
    unpack
    user_env
    BEFORE="$(ls -A "$WORK/root/usr/bin")"
    as_user "${USER_ENV[@]}" "$WORK/root/usr/bin/QZMCfg" --screenshot "$WORK/home/okno.png"
    [ -s "$WORK/home/okno.png" ] || fail "no picture from the installed window"
    [ "$(ls -A "$WORK/root/usr/bin")" = "$BEFORE" ] || fail "files written beside the installed programs"
    INI="$WORK/home/.config/QZMCfg/QZMCfg.ini"
    [ -f "$INI" ] || { find "$WORK/home" >&2; fail "settings not in XDG_CONFIG_HOME"; }
    grep -q '^\[Main\]' "$INI" || fail "settings file without [Main]"
    echo "settings: $INI"
    ;;

  documents)
    # The installed qzm-cli backs a configuration up where the window keeps
    # its backups: in the user's documents, not beside the program.
    unpack
    user_env
    start_bg user "$WORK/sim.out" "$WORK/root/usr/bin/qzm-sim" --port 0
    PORT="$(first_line "$WORK/sim.out" 'LISTEN ' | sed -n 's/.*:\([0-9]*\)$/\1/p')"
    [ -n "$PORT" ] || fail "qzm-sim did not start"
    BEFORE="$(ls -A "$WORK/root/usr/bin")"
    CLI=("$WORK/root/usr/bin/qzm-cli" --tcp "127.0.0.1:$PORT")
    as_user "${USER_ENV[@]}" "${CLI[@]}" read-config -o "$WORK/home/a.qzm"
    as_user "${USER_ENV[@]}" "${CLI[@]}" write-config "$WORK/home/a.qzm"
    BACKUPS=("$WORK/home/Documents/QZM konfigurator/Kopie/"*/*.qzm)
    [ -f "${BACKUPS[0]}" ] || { find "$WORK/home" >&2; fail "no backup in the user's documents"; }
    [ "$(ls -A "$WORK/root/usr/bin")" = "$BEFORE" ] || fail "files written beside the installed programs"
    echo "backup: ${BACKUPS[0]}"
    ;;

  cli-ports)
    # Two pseudo-terminals pinned in the user's settings: one of the test
    # user's own, one of root's that the test user may not open (as root
    # both are open to us, and the refused one cannot be shown).
    unpack
    user_env
    start_bg user "$WORK/own.out" "$WORK/root/usr/bin/qzm-sim" --pty
    OWN="$(first_line "$WORK/own.out" 'PTY ')"
    [ -n "$OWN" ] || fail "no pseudo-terminal from qzm-sim"
    OTHER=""
    if [ "$(id -u)" -eq 0 ]; then
      start_bg self "$WORK/other.out" "$WORK/root/usr/bin/qzm-sim" --pty
      OTHER="$(first_line "$WORK/other.out" 'PTY ')"
    fi
    mkdir -p "$WORK/home/.config/QZMCfg"
    {
      echo "[Main]"
      echo "DetectCOM=1"
      echo "[SerialPorts]"
      echo "COM 40=$OWN"
      if [ -n "$OTHER" ]; then echo "COM 41=$OTHER"; fi
      echo "COM 42=/dev/pts/nie-ma-takiego"
    } > "$WORK/home/.config/QZMCfg/QZMCfg.ini"
    if [ "$(id -u)" -eq 0 ]; then chown -R 65534:65534 "$WORK/home/.config/QZMCfg"; fi
    OUT="$(as_user "${USER_ENV[@]}" "$WORK/root/usr/bin/qzm-cli" ports)"
    echo "$OUT"
    head -1 <<<"$OUT" | grep -q $'^PORT\tURZĄDZENIE\tOPIS\tNUMER SERYJNY\tDOSTĘP$' || fail "header line"
    grep -qxF "$(printf 'COM 40\t%s\t-\t-\ttak' "$OWN")" <<<"$OUT" || fail "own pseudo-terminal not listed as usable"
    if [ -n "$OTHER" ]; then
      grep -qP "^COM 41\t\Q$OTHER\E\t-\t-\tbrak uprawnień \(grupa [^)]+\)$" <<<"$OUT" ||
        fail "root's pseudo-terminal not marked as refused"
    fi
    # A pinned device that is not there is no port of the list.
    if grep -q '^COM 42' <<<"$OUT"; then fail "missing device listed"; fi
    ;;

  *)
    fail "unknown check $CHECK"
    ;;
esac
