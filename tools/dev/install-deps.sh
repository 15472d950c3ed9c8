#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing (the last line: making and
# checking the Debian package and its manuals; weston runs the program in a Wayland session).
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev nlohmann-json3-dev ccache
          qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev qt6-qpa-plugins fonts-dejavu-core
          fonts-dejavu-extra qt6-translations-l10n
          dbus-daemon xvfb xauth qt6-wayland weston python3-jsonschema
          dpkg-dev lintian desktop-file-utils appstream groff-base man-db)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
