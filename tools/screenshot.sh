#!/usr/bin/env bash
# Takes the README's screenshot of the desktop program: starts the real program under Xvfb with
# three generated PDFs on its command line, presses Convert, waits for the run to end and saves the
# window as a PNG.
#   tools/screenshot.sh [OUT.png] [SCALE]     default docs/screenshot.png, scale 1 (2 for 200 %)
# Needs the Debian packages xvfb, xdotool and imagemagick besides what ./lumarch.sh installs. Builds
# into build-screenshot/ (the program and the benchmark program that writes the PDFs).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshot.png}")
scale=${2:-1}

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: apt-get install xvfb xdotool imagemagick" >&2; exit 1; }
done

cmake -S . -B build-screenshot -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARCH_BUILD_TESTS=OFF -DLUMARCH_BUILD_BENCH=ON >/dev/null
cmake --build build-screenshot -j "$(nproc)" --target corvaset lumarch_bench >/dev/null

work=$(mktemp -d /tmp/demo.XXXXXX)
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The program and its worker in a folder of their own, so its Settings.ini is written there.
mkdir -p "$work/app" "$work/user/Documents"
cp build-screenshot/bin/corvaset build-screenshot/bin/corvaset-worker "$work/app/"
build-screenshot/bench/lumarch_bench documents "$work/generated" >/dev/null
docs=()
for name in report manual mixed; do
  cp "$work/generated/$name.pdf" "$work/user/Documents/$name.pdf"
  docs+=("$work/user/Documents/$name.pdf")
done

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 "$((1024 * scale))x$((768 * scale))x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

HOME="$work/user" QT_SCALE_FACTOR="$scale" "$work/app/corvaset" "${docs[@]}" >"$work/program.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --name '^Lumarch$' | head -n 1)
sleep 1

# Convert: the button's centre, in the window's pixels (the page starts at 170, 59).
xdotool mousemove --window "$window" $(((170 + 477 + 49) * scale)) $(((59 + 273 + 36) * scale)) click 1
for _ in $(seq 600); do
  done_count=0
  for name in report manual mixed; do
    [ -f "$work/user/Documents/$name/index.html" ] && done_count=$((done_count + 1))
  done
  [ "$done_count" -eq 3 ] && break
  sleep 0.2
done
sleep 1
# The pointer rests on the list, where it changes nothing.
xdotool mousemove --window "$window" $((400 * scale)) $((300 * scale))
sleep 0.5

mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "Saved $out"
