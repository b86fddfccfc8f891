#!/usr/bin/env bash
# Installs every system package and npm package the build and the tests need.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-libav gstreamer1.0-gtk3 gstreamer1.0-tools
  libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libbrotli-dev libssl-dev
  libx11-dev libxrandr-dev libxext-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool x11-utils x11-apps xterm imagemagick
  dbus-x11 at-spi2-core
  ffmpeg sox minisign openssl curl wrk trayer wmctrl libglib2.0-bin iproute2 util-linux stress-ng
  xfwm4 xfdesktop4 xfce4-panel pcmanfm tint2 icewm dbus-daemon xcompmgr
  python3-dbusmock
  pulseaudio pulseaudio-utils
)

# One query for all of them: every build runs this, so it must stay quick.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "[install-deps] installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Front-end packages, from the committed lock file.
if [ -f "$here/web/package-lock.json" ]; then
  stamp="$here/web/node_modules/.install-stamp"
  if [ ! -f "$stamp" ] || [ "$here/web/package-lock.json" -nt "$stamp" ]; then
    echo "[install-deps] npm ci"
    (cd "$here/web" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
fi
