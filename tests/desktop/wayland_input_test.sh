#!/usr/bin/env bash
# wayland_input_test.sh PROGRAM_DIR FIXTURE_PDF_MAKER: the real program as a Wayland client of weston,
# clicked with a real pointer at 100, 150 and 200 % (QT_SCALE_FACTOR). weston runs on its X11 back end
# inside Xvfb, so xdotool's clicks on weston's window reach the program as Wayland pointer events;
# weston's kiosk shell centres the program's window on its output, which tells where its buttons are.
# At each scale: Convert converts the PDF named on the command line, and the close button ends the
# program. The program names itself to the compositor by its desktop id.
set -uo pipefail
[ -n "${LUMARCH_TEST_TRACE:-}" ] && set -x
program_dir=$1 make_pdf=$2

for tool in Xvfb weston xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: ./lumarch.sh test installs it" >&2; exit 1; }
done

work=$(mktemp -d /tmp/lumarch-wayland-input.XXXXXX)
xvfb_pid="" weston_pid="" app_pid=""
cleanup() {
  for pid in "$app_pid" "$weston_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# weston's output, in pixels; the window at 200 % fits in it.
output_width=1700 output_height=1200
mkdir -p "$work/app" "$work/home" "$work/runtime" "$work/docs"
chmod 700 "$work/runtime"
cp "$program_dir/corvaset" "$program_dir/corvaset-worker" "$work/app/"

exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 "${output_width}x${output_height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
exec 3>&-
export DISPLAY=":$(head -n 1 "$work/displayfd")"

export XDG_RUNTIME_DIR=$work/runtime
weston --backend=x11-backend.so --use-pixman --shell=kiosk-shell.so --socket=wayland-lumarch --idle-time=0 \
  --width=$output_width --height=$output_height >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$work/runtime/wayland-lumarch" ] && break; sleep 0.1; done
if [ ! -S "$work/runtime/wayland-lumarch" ]; then
  echo "weston did not start:" >&2
  cat "$work/weston.log" >&2
  exit 1
fi
# weston's window lies at the top left of the X screen, unmanaged.
sleep 1

# The main window's size in Qt's pixels, and where its buttons' centres lie in them: Convert and the
# close button.
window_width=773 window_height=530
convert_x=696 convert_y=368
close_x=747 close_y=11

# scaled VALUE SCALE: VALUE * SCALE rounded to the nearest integer.
scaled() { awk -v v="$1" -v s="$2" 'BEGIN { printf "%d", v * s + 0.5 }'; }

# click SCALE X Y: a click on the window's point (X, Y), in Qt's pixels at that scale.
click() {
  local scale=$1 left top
  left=$(((output_width - $(scaled $window_width "$scale")) / 2))
  top=$(((output_height - $(scaled $window_height "$scale")) / 2))
  xdotool mousemove $((left + $(scaled "$2" "$scale"))) $((top + $(scaled "$3" "$scale")))
  sleep 0.3
  xdotool click 1
}

for scale in 1 1.5 2; do
  name="scale${scale/./-}"
  "$make_pdf" "$work/docs/$name.pdf" 1
  rm -f "$work/runtime/lumarch.socket"
  HOME=$work/home WAYLAND_DISPLAY=wayland-lumarch QT_QPA_PLATFORM=wayland QT_SCALE_FACTOR=$scale \
    WAYLAND_DEBUG=client "$work/app/corvaset" "$work/docs/$name.pdf" >"$work/$name.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 100); do [ -S "$work/runtime/lumarch.socket" ] && break; sleep 0.1; done
  sleep 2 # shown, and the PDF in the list

  if [ "$scale" = 1 ]; then
    if grep -q 'set_app_id("com.brindlex.Lumarch")' "$work/$name.log"; then
      pass "the window names itself com.brindlex.Lumarch to the compositor"
    else
      fail "the window's app id is $(grep -o 'set_app_id("[^"]*")' "$work/$name.log" | head -n 1)"
    fi
  fi

  click "$scale" $convert_x $convert_y
  for _ in $(seq 300); do [ -f "$work/docs/$name/index.html" ] && break; sleep 0.2; done
  if [ -f "$work/docs/$name/index.html" ]; then
    pass "at $scale, a click on Convert converts"
  else
    fail "at $scale, a click on Convert converted nothing"
  fi

  sleep 1 # the run's end shown
  click "$scale" $close_x $close_y
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "at $scale, a click on the close button left the program running"
    kill "$app_pid" 2>/dev/null
  else
    pass "at $scale, a click on the close button ends the program"
  fi
  wait "$app_pid" 2>/dev/null
  app_pid=""
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "ok: the program takes clicks on Wayland at 100, 150 and 200 %"
