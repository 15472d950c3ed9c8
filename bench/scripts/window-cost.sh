#!/usr/bin/env bash
# What the whole desktop program costs with its window shown, the lighting view on and the preview running:
# processor time over a measured span as a share of one core, and resident and private memory, read from /proc.
# Runs the built program against the keyboard emulator on an X display (its own Xvfb when none is given).
#
#   bench/scripts/window-cost.sh [SECONDS] [LANGUAGE_ID] [MODE]   (defaults: 60, 0x0409, the keyboard's own;
#                                                                   0x0C0A is Spanish; MODE a lighting mode)
# KEYVANE_GRAB=FILE.png saves the screen at the end; KEYVANE_SMAPS=FILE keeps the program's memory map;
# KEYVANE_LIGHTING=off leaves the lighting view off. Private memory counts library pages that no other process
# maps, so it depends on what else runs; the written (dirty) part is the program's own.
#
# Needs build/bin/{keyvane,keyvane-emulator}, Xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
language=${2:-}
mode=${3:-}
bin=build/bin
for tool in Xvfb xdotool; do command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 2; }; done

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    Xvfb :57 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
    export DISPLAY=:57
    sleep 1
fi
mkdir -p "$work/home" "$work/runtime" "$work/hid" && chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" KEYVANE_HID_ROOT="$work/hid" KEYVANE_EVENT_PREFIX="kvcost$$"
if [ -n "$language" ]; then
    mkdir -p "$XDG_CONFIG_HOME/TALVOR VEDIDA KX7ULTRA"
    printf '[Values]\ndwLanguageId=dword:%08x\n' "$((language))" > "$XDG_CONFIG_HOME/TALVOR VEDIDA KX7ULTRA/product.ini"
fi

"$bin/keyvane-emulator" serve --root "$work/hid" --model 7672 > "$work/emulator.out" & pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/emulator.out" 2>/dev/null && break; sleep 0.05; done
if [ -n "$mode" ]; then "$bin/keyvanectl" lighting set "mode=$mode" >/dev/null; fi
dbus-run-session -- "$bin/keyvane" > "$work/keyvane.out" 2>&1 & pids+=($!)

window=""
for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --class keyvane 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.05
done
[ -n "$window" ] || { echo "the window did not appear" >&2; cat "$work/keyvane.out" >&2; exit 1; }
program=$(pgrep -n -x keyvane)

# The lighting view switch (CONTROL_DengStaPic in the built skin's Main.ini): a click in its middle turns it on.
read -r sx sy sw sh < <(sed -n 's/^CONTROL_DengStaPic=\([0-9]*\),\([0-9]*\),\([0-9]*\),\([0-9]*\)/\1 \2 \3 \4/p' "$bin/Skins/Main.ini")
sleep 2
[ "${KEYVANE_LIGHTING:-on}" = off ] || xdotool mousemove --window "$window" $((sx + sw / 2)) $((sy + sh / 2)) click 1
sleep 3 # warm-up: the preview runs, every picture is loaded

ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$program/stat"; }
start_cpu=$(cpu); start=$(date +%s.%N)
sleep "$seconds"
end_cpu=$(cpu); end=$(date +%s.%N)
awk -v a="$start_cpu" -v b="$end_cpu" -v s="$start" -v e="$end" -v t="$ticks" \
    'BEGIN { printf "cpu: %.2f %% of one core over %.1f s\n", 100 * (b - a) / t / (e - s), e - s }'
awk '/^Rss:/ { rss = $2 } /^Private_(Clean|Dirty):/ { priv += $2 } /^Private_Dirty:/ { dirty = $2 }
     END { printf "resident: %.1f MB, private: %.1f MB (written: %.1f MB)\n", rss / 1024, priv / 1024, dirty / 1024 }' \
    "/proc/$program/smaps_rollup"
if [ -n "${KEYVANE_SMAPS:-}" ]; then cp "/proc/$program/smaps" "$KEYVANE_SMAPS"; fi
if [ -n "${KEYVANE_GRAB:-}" ]; then import -window root "$KEYVANE_GRAB"; fi
