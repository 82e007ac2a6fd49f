#!/usr/bin/env bash
# wayland_test.sh TEST_PROGRAM PROGRAM_DIR FIXTURE_PDF_MAKER: under weston's headless back end, in a
# runtime folder of its own, runs the Qt test program as a Wayland client; then starts the real
# program there, and a second start, which hands its PDF to the first and ends.
set -euo pipefail
program=$1 program_dir=$2 make_pdf=$3
command -v weston >/dev/null || { echo "weston is missing: ./lumarch.sh test installs it" >&2; exit 1; }

runtime=$(mktemp -d /tmp/lumarch-wayland.XXXXXX)
chmod 700 "$runtime"
weston_pid="" app_pid=""
cleanup() {
  for pid in "$app_pid" "$weston_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }
  done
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
export WAYLAND_DISPLAY=wayland-lumarch QT_QPA_PLATFORM=wayland
"$program"

# The real program: it keeps running as a Wayland client, and a second start hands it a PDF and ends.
mkdir -p "$runtime/app" "$runtime/home" "$runtime/docs"
cp "$program_dir/corvaset" "$program_dir/corvaset-worker" "$runtime/app/"
"$make_pdf" "$runtime/docs/handed.pdf" 1
HOME=$runtime/home "$runtime/app/corvaset" >"$runtime/program.log" 2>&1 &
app_pid=$!
for _ in $(seq 100); do [ -S "$runtime/lumarch.socket" ] && break; sleep 0.1; done
sleep 1
if ! kill -0 "$app_pid" 2>/dev/null || [ ! -S "$runtime/lumarch.socket" ]; then
  echo "The program did not keep running on Wayland:" >&2
  cat "$runtime/program.log" >&2
  exit 1
fi
if ! HOME=$runtime/home timeout 20 "$runtime/app/corvaset" "$runtime/docs/handed.pdf" >>"$runtime/program.log" 2>&1; then
  echo "A second start on Wayland did not hand its PDF over:" >&2
  cat "$runtime/program.log" >&2
  exit 1
fi
kill -0 "$app_pid" 2>/dev/null || { echo "The first program ended" >&2; exit 1; }
if grep -qi "wayland\|qt.qpa" "$runtime/program.log"; then
  echo "The program warned on Wayland:" >&2
  cat "$runtime/program.log" >&2
  exit 1
fi
echo "ok: the program runs on Wayland and takes a later start's PDF"
