#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-serialport-dev qt6-tools-dev
  libqcustomplot-dev libgl-dev
  libmodbus-dev
  clang libclang-rt-14-dev
  qt6-translations-l10n
  xvfb xauth
  libxlsxwriter-dev fonts-dejavu-core
  python3-openpyxl poppler-utils
  lintian desktop-file-utils appstream help2man librsvg2-bin
  locales qt6-l10n-tools openbox
)
# The exports are tested under the Polish locale as well, as users run them.
LOCALE=pl_PL.UTF-8

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# locale -a writes pl_PL.utf8 for pl_PL.UTF-8.
generated() { locale -a 2>/dev/null | grep -qix "$(sed 's/\.UTF-8$/.utf8/I' <<<"$LOCALE")"; }
if ! generated; then
  echo "Generating the locale $LOCALE"
  # Enabled in /etc/locale.gen once, whether it is there commented out or not
  # at all; the other lines stay as they are.
  if grep -q "^# *$LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i "s/^# *\($LOCALE UTF-8\)/\1/" /etc/locale.gen
  elif ! grep -q "^$LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    echo "$LOCALE UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
  generated || { echo "The locale $LOCALE could not be generated" >&2; exit 1; }
fi
