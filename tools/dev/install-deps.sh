#!/usr/bin/env bash
# Installs the Debian packages that are missing. Without arguments: what building and running the programs need
# (the Debian package is built with dpkg-dev's tools). With --tests: also what the tests need (clang for the fuzz
# build; a private session bus, X and Wayland servers for the desktop tests; the checkers of the package, its
# manuals and its JSON schema).
# Usage: tools/dev/install-deps.sh [--tests]
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev ccache
          qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev qt6-qpa-plugins qt6-wayland fonts-dejavu-core
          fonts-dejavu-extra qt6-translations-l10n dpkg-dev)
test_packages=(clang libclang-rt-14-dev
               dbus-daemon xvfb xauth weston python3-jsonschema
               lintian desktop-file-utils appstream groff-base man-db)
case "${1:-}" in
"") ;;
--tests) packages+=("${test_packages[@]}") ;;
*) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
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
