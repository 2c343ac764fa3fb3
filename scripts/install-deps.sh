#!/usr/bin/env bash
# Installs every Debian package that Vennamor and its tests need. Idempotent: when
# all of them are there it only checks and returns. Uses sudo when not run as root.
set -euo pipefail

packages=(
  # build
  g++ make cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # the word processor, driven over UNO, and its SDK
  libreoffice-writer-nogui libreoffice-draw-nogui libreoffice-dev
  # metric twins of Arial (the windows' font) and Calibri (the labels' font)
  fonts-liberation fonts-crosextra-carlito
  # tests: independent readers of Word 97 files and of PDF pages, a virtual display
  antiword catdoc poppler-utils xvfb xauth xdotool x11-utils libxkbcommon-x11-0
  # the real-display test's screenshot and close tool (Xlib)
  libx11-dev
  # tests: the checker of freedesktop menu entries
  desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
