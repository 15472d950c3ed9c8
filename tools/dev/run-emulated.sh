#!/usr/bin/env bash
# Builds the programs and runs the desktop program against the keyboard emulator: an emulated keyboard is
# plugged into a private folder and the program finds it there, so its window opens with the keyboard found.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) it says so and shows, with keyvanectl, what the program
# reads from the keyboard instead. Arguments go to the program (for example /Start).
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/dev/install-deps.sh
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
desktop=yes
if ! grep -q '^KEYVANE_DESKTOP:BOOL=ON' build/CMakeCache.txt; then desktop=no; fi
targets="keyvane-emulator keyvanectl"
if [ "$desktop" = yes ]; then targets="$targets keyvane"; fi
ninja -C build $targets
root=$(mktemp -d)
trap 'kill "$emu" 2>/dev/null; wait "$emu" 2>/dev/null; rm -rf "$root"' EXIT
build/bin/keyvane-emulator serve --root "$root" --model "${KEYVANE_MODEL:-7672}" > "$root/.emulator.out" &
emu=$!
for _ in $(seq 100); do grep -q ready "$root/.emulator.out" 2>/dev/null && break; sleep 0.05; done
export KEYVANE_HID_ROOT="$root"
if [ "$desktop" = yes ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "Keyboard emulator running in $root; starting the desktop program (tray menu Exit ends it)."
  echo "Try: build/bin/keyvane-emulator ctl --root $root unplug | plug | notify 0x1811"
  build/bin/keyvane "$@"
else
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): showing what the program reads from the keyboard."
  build/bin/keyvanectl info
fi
