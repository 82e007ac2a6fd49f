#!/usr/bin/env bash
# Takes the README's screenshot of the desktop program as a user sees it at home: the real program
# under a window manager (openbox on Xvfb), started with three PDFs from /home/user/Documents/ on its
# command line; presses Convert, waits for the run to end and saves the window as a PNG.
#   tools/screenshot.sh [OUT.png] [SCALE]     default docs/screenshot.png, scale 1 (2 for 200 %)
#
# /home/user is a private, empty tmpfs seen only by the program and its display (a mount namespace of
# their own, in a user namespace when not run as root), so nothing of the machine's /home is touched
# or shown. Installs the Debian packages it needs besides those of the build (xvfb, openbox, xdotool,
# imagemagick; through sudo when not run as root). Builds into build-screenshot/ (the program and the
# benchmark program that writes the PDFs); the build's own packages come with ./lumarch.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
repo_dir=$PWD

if [ "${1:-}" = "--inside" ]; then
  # In the private mount namespace: $2 the work folder, $3 the scale.
  work=$2 scale=$3
  mount -t tmpfs -o mode=0755 tmpfs /home
  mkdir -p /home/user/Documents
  docs=()
  for name in report manual mixed; do
    cp "$work/generated/$name.pdf" "/home/user/Documents/$name.pdf"
    docs+=("/home/user/Documents/$name.pdf")
  done

  xvfb_pid="" wm_pid="" app_pid=""
  cleanup() {
    for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
      [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    return 0
  }
  trap cleanup EXIT

  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 "$((1024 * scale))x$((768 * scale))x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 1

  # A runtime folder of its own: a Lumarch the user runs meanwhile would otherwise take the PDFs.
  mkdir -m 0700 "$work/runtime"
  HOME=/home/user XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" "$work/app/corvaset" "${docs[@]}" \
    >"$work/program.log" 2>&1 &
  app_pid=$!
  window=$(timeout 30 xdotool search --sync --name '^Lumarch$' | head -n 1)
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  sleep 1

  # Convert: the button's centre, in the window's pixels (the page starts at 170, 59).
  xdotool mousemove --window "$window" $(((170 + 477 + 49) * scale)) $(((59 + 273 + 36) * scale)) click 1
  for _ in $(seq 600); do
    done_count=0
    for name in report manual mixed; do
      [ -f "/home/user/Documents/$name/index.html" ] && done_count=$((done_count + 1))
    done
    [ "$done_count" -eq 3 ] && break
    sleep 0.2
  done
  sleep 1
  # The pointer rests on the list, where it changes nothing.
  xdotool mousemove --window "$window" $((400 * scale)) $((300 * scale))
  sleep 0.5
  import -window "$window" "$work/screenshot.png"
  exit 0
fi

out=$(realpath -m "${1:-docs/screenshot.png}")
scale=${2:-1}

# The tools, installed when missing.
needed=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool import:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || needed+=("${tool#*:}")
done
if [ ${#needed[@]} -gt 0 ]; then
  echo "Installing: ${needed[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${needed[@]}"
fi

if ! cmake -S . -B build-screenshot -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARCH_BUILD_TESTS=OFF \
  -DLUMARCH_BUILD_BENCH=ON >/dev/null; then
  echo "The build cannot be configured: ./lumarch.sh run installs the packages it needs." >&2
  exit 1
fi
cmake --build build-screenshot -j "$(nproc)" --target corvaset lumarch_bench >/dev/null

work=$(mktemp -d /tmp/lumarch-screenshot.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The program and its worker in a folder of their own (a portable copy: its Settings.ini is written
# there), and the PDFs.
mkdir -p "$work/app"
cp build-screenshot/bin/corvaset build-screenshot/bin/corvaset-worker "$work/app/"
build-screenshot/bench/lumarch_bench documents "$work/generated" >/dev/null
chmod -R a+rX "$work"

namespace=(unshare --mount --propagation private)
[ "$(id -u)" -ne 0 ] && namespace+=(--map-root-user)
if ! "${namespace[@]}" "$repo_dir/tools/screenshot.sh" --inside "$work" "$scale"; then
  echo "The screenshot failed; the program said:" >&2
  cat "$work/program.log" >&2 2>/dev/null || true
  exit 1
fi
mkdir -p "$(dirname "$out")"
cp "$work/screenshot.png" "$out"
echo "Saved $out"
