#!/usr/bin/env bash
# wayland_test.sh TEST_PROGRAM: runs the Qt test program as a Wayland client of weston's headless
# back end, in a runtime folder of its own.
set -euo pipefail
program=$1
command -v weston >/dev/null || { echo "weston is missing: ./lumarch.sh test installs it" >&2; exit 1; }

runtime=$(mktemp -d /tmp/lumarch-wayland.XXXXXX)
chmod 700 "$runtime"
weston_pid=""
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$runtime"
  return 0
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime
unset DISPLAY
weston --backend=headless-backend.so --socket=wayland-lumarch --idle-time=0 --width=1280 --height=1024 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$runtime/wayland-lumarch" ] && break; sleep 0.1; done
if [ ! -S "$runtime/wayland-lumarch" ]; then
  echo "weston did not start:" >&2
  cat "$runtime/weston.log" >&2
  exit 1
fi
WAYLAND_DISPLAY=wayland-lumarch QT_QPA_PLATFORM=wayland "$program"
