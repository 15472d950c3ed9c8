#!/usr/bin/env bash
# Builds the program and runs it against the keyboard emulator: starts an emulated keyboard in a private
# folder and shows, through the program's own device layer, what the keyboard reports about itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/dev/install-deps.sh
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build keyvane-emulator keyvanectl
root=$(mktemp -d)
trap 'kill "$emu" 2>/dev/null; wait "$emu" 2>/dev/null; rm -rf "$root"' EXIT
build/bin/keyvane-emulator serve --root "$root" --model "${KEYVANE_MODEL:-7672}" > "$root/.emulator.out" &
emu=$!
for _ in $(seq 100); do grep -q ready "$root/.emulator.out" 2>/dev/null && break; sleep 0.05; done
KEYVANE_HID_ROOT="$root" build/bin/keyvanectl info "$@"
