#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Fleetwing need.
# Installs only what is missing; uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    libudev-dev libxcb1-dev
    xvfb xauth xdotool x11-utils fonts-dejavu-core
    iproute2 libcap2-bin util-linux desktop-file-utils
    tcpdump
    appstream man-db groff-base dpkg-dev file netbase lintian
    trayer xfce4-panel openbox dbus-x11 imagemagick
    weston xwayland qt6-wayland gir1.2-atspi-2.0
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
