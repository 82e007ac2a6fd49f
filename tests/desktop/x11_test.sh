#!/usr/bin/env bash
# x11_test.sh PROGRAM_DIR FIXTURE_PDF_MAKER: the real program (corvaset and its worker, copied to a
# folder of their own) under openbox on Xvfb, driven with xdotool like a user and read with xwininfo
# and xprop:
#   - the first focus is on Add (Space there opens the open-file dialog);
#   - the open-file and options dialogs, a message box and the After Conversion list open over the
#     main window; dialogs offer no maximise;
#   - a drag of the skin's top strip moves the window by the pointer's distance;
#   - later starts, one at a time, two at once, and one during a run, hand their PDFs to the one window,
#     which converts them all; of two starts at once with none running, one becomes that window.
set -uo pipefail
[ -n "${LUMARCH_TEST_TRACE:-}" ] && set -x
program_dir=$1 make_pdf=$2

for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: ./lumarch.sh test installs it" >&2; exit 1; }
done

work=$(mktemp -d /tmp/lumarch-x11.XXXXXX)
xvfb_pid="" wm_pid=""
programs=()
cleanup() {
  for pid in "${programs[@]}" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

mkdir -p "$work/app" "$work/home" "$work/runtime" "$work/docs"
chmod 700 "$work/runtime"
cp "$program_dir/corvaset" "$program_dir/corvaset-worker" "$work/app/"
for name in first second third fourth fifth during; do "$make_pdf" "$work/docs/$name.pdf" 2; done
"$make_pdf" "$work/docs/long.pdf" 120

exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
exec 3>&-
export DISPLAY=":$(head -n 1 "$work/displayfd")"
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
# openbox names itself before it has taken over the screen; a window mapped meanwhile stays unmanaged.
sleep 1

export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
start() { "$work/app/corvaset" "$@" >>"$work/program.log" 2>&1 & programs+=($!); }

# Client-area rectangle "x y w h" of a window, and its frame (with the window manager's decoration).
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
frame_geometry() {
  local x y w h extents l r t b
  read -r x y w h < <(geometry "$1")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}
# Waits for a visible window other than the main one whose name matches $1; prints its id.
wait_window() {
  local id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$id" != "$main" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Whether the client area of window $2 is centred over the main window's within 3 pixels.
check_centred() {
  local what=$1 id=$2 x y w h mx my mw mh dx dy
  read -r x y w h < <(geometry "$id")
  read -r mx my mw mh < <(geometry "$main")
  dx=$(((x + w / 2) - (mx + mw / 2))) dy=$(((y + h / 2) - (my + mh / 2)))
  if [ "${dx#-}" -le 3 ] && [ "${dy#-}" -le 3 ]; then pass "$what opens centred over the main window"
  else fail "$what at $x,$y ${w}x$h is not centred over the main window at $mx,$my ${mw}x$mh"; fi
}
check_no_maximise() {
  if xprop -id "$2" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE; then fail "$1 can be maximised"
  else pass "$1 offers no maximise"; fi
}
click_main() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
wait_files() { # wait_files SECONDS NAME...: until each docs/NAME/index.html exists
  local seconds=$1; shift
  for _ in $(seq $((seconds * 5))); do
    local all=1
    for name in "$@"; do [ -f "$work/docs/$name/index.html" ] || all=0; done
    [ $all -eq 1 ] && return 0
    sleep 0.2
  done
  return 1
}
main_windows() { xdotool search --onlyvisible --name '^Lumarch$' 2>/dev/null | while read -r id; do
  [ "$(geometry "$id" | cut -d' ' -f3-4)" = "773 530" ] && echo "$id"; done; }

# The page's controls, in the main window's pixels (the page starts at 170, 59).
convert_at=(696 368) settings_at=(239 460) preferences_at=(82 114) files_at=(82 65) after_list_at=(453 109)

start
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Lumarch$' | head -n 1)
[ -n "$main" ] || { echo "The program's window did not appear on $DISPLAY; windows: $(xdotool search --name . 2>&1 | while read -r w; do xdotool getwindowname "$w"; done | tr "\n" ,)" >&2; cat "$work/program.log" >&2; for w in $(xdotool search --name "^Lumarch$"); do xwininfo -id $w | grep -E "Map State|Absolute|Width"; xprop -id $w WM_STATE _NET_WM_STATE; done; exit 1; }
sleep 1
xdotool windowactivate --sync "$main" 2>/dev/null

# First focus: Add, whose Space opens the open-file dialog (on the minimise button it would minimise).
xdotool key space
if dialog=$(wait_window '.'); then
  pass "the first focus is on Add"
  check_centred "the open-file dialog" "$dialog"
  # Resizable, so openbox, which ignores the Motif hints' functions, still offers maximise: the
  # program's part is the hints.
  if [ "$(( $(xprop -id "$dialog" _MOTIF_WM_HINTS | sed -n 's/.*= 0x[0-9a-f]*, \(0x[0-9a-f]*\),.*/\1/p') & 0x10 ))" -eq 0 ]; then
    pass "the open-file dialog asks for no maximise"
  else fail "the open-file dialog asks for maximise"; fi
  xdotool windowactivate --sync "$dialog" key Escape
  sleep 0.5
else
  fail "Space at the start opened no dialog; the main window is $(xprop -id "$main" _NET_WM_STATE)"
fi

# The options dialog.
click_main "${settings_at[@]}"
if dialog=$(wait_window '.'); then
  check_centred "the options dialog" "$dialog"
  check_no_maximise "the options dialog" "$dialog"
  xdotool windowactivate --sync "$dialog" key Escape
  sleep 0.5
else
  fail "Settings opened no dialog"
fi

# A drag of the top strip moves the window by the pointer's distance.
read -r x0 y0 _ < <(geometry "$main")
xdotool mousemove --window "$main" 300 12 mousedown 1
for step in 1 2 3 4 5; do xdotool mousemove_relative -- 20 12; sleep 0.05; done
xdotool mouseup 1
sleep 0.5
read -r x1 y1 _ < <(geometry "$main")
if [ $((x1 - x0)) -eq 100 ] && [ $((y1 - y0)) -eq 60 ]; then pass "a drag of the strip moves the window with the pointer"
else fail "a drag by 100,60 moved the window from $x0,$y0 to $x1,$y1"; fi

# The After Conversion list drops down under its control.
click_main "${preferences_at[@]}"
sleep 0.5
read -r mx my _ < <(geometry "$main")
click_main "${after_list_at[@]}"
sleep 0.7
popup=""
for id in $(xdotool search --onlyvisible --class corvaset 2>/dev/null); do
  [ "$id" = "$main" ] && continue
  read -r px py pw ph < <(geometry "$id")
  [ "$pw" -gt 100 ] && [ "$ph" -lt 300 ] && popup=$id
done
if [ -z "$popup" ]; then fail "the After Conversion list did not drop down"
else
  # The control's left edge lies 314 pixels right of the window's; the list shows at or under it.
  if [ $((px - mx - 314)) -ge -3 ] && [ $((px - mx - 314)) -le 3 ] && [ "$py" -ge $((my + 59 + 30)) ] &&
    [ "$py" -le $((my + 59 + 80)) ]; then pass "the After Conversion list drops down under its control"
  else fail "the After Conversion list at $px,$py is not under its control (window at $mx,$my)"; fi
fi
xdotool key Escape
sleep 0.3
click_main "${files_at[@]}"
sleep 0.3

# A later start hands its PDFs over and ends; the one window converts them.
timeout 20 "$work/app/corvaset" "$work/docs/first.pdf" "$work/docs/second.pdf" >>"$work/program.log" 2>&1
rc=$?
[ $rc -eq 0 ] && pass "a later start ends with 0" || fail "a later start ended with $rc"
# Two at once.
timeout 20 "$work/app/corvaset" "$work/docs/third.pdf" >>"$work/program.log" 2>&1 &
a=$!
timeout 20 "$work/app/corvaset" "$work/docs/fourth.pdf" "$work/docs/long.pdf" >>"$work/program.log" 2>&1 &
b=$!
wait $a && wait $b && pass "two starts at once end with 0" || fail "two starts at once did not both end with 0"
sleep 0.5
count=$(main_windows | wc -l)
[ "$count" -eq 1 ] && pass "one window" || fail "$count main windows"
click_main "${convert_at[@]}"
sleep 0.3

# During the run: a busy warning over the main window, and a start whose PDF waits for the run's end.
click_main "${preferences_at[@]}"
if box=$(wait_window '^Lumarch$'); then
  check_centred "the busy warning" "$box"
  check_no_maximise "the busy warning" "$box"
  xdotool windowactivate --sync "$box" key Return
else
  fail "a page switch during the run showed no warning; converted by then: $(ls -d "$work"/docs/*/ | xargs -n1 basename | tr '\n' ' ')"
fi
timeout 20 "$work/app/corvaset" "$work/docs/during.pdf" >>"$work/program.log" 2>&1 &&
  pass "a start during a run ends with 0" || fail "a start during a run did not end with 0"

if wait_files 120 first second third fourth long; then pass "the handed-over PDFs were converted"
else fail "not every handed-over PDF was converted: $(ls "$work/docs")"; fi
sleep 1
# The PDF handed over during the run is in the list now: the next run converts it too.
click_main "${convert_at[@]}"
sleep 0.5
# Every file was converted once: the program may ask whether to convert them again.
if box=$(wait_window '^Lumarch$'); then xdotool windowactivate --sync "$box" key Return; fi
if wait_files 60 during; then pass "the PDF handed over during the run was added after it"
else fail "the PDF handed over during the run was not converted"; fi

# The close button ends the program; then two starts at once, with none running: one of them becomes
# the window, and it holds the PDFs of both.
first_program=${programs[0]}
click_main 747 11
for _ in $(seq 100); do kill -0 "$first_program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first_program" 2>/dev/null && fail "the close button did not end the program"
"$make_pdf" "$work/docs/sixth.pdf" 2
start "$work/docs/fifth.pdf"
start "$work/docs/sixth.pdf"
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Lumarch$' | head -n 1)
sleep 2
running=0
for pid in "${programs[@]:1}"; do kill -0 "$pid" 2>/dev/null && running=$((running + 1)); done
count=$(main_windows | wc -l)
if [ "$running" -eq 1 ] && [ "$count" -eq 1 ]; then pass "of two starts at once one stays, with one window"
else fail "of two starts at once $running programs run, with $count main windows"; fi
click_main "${convert_at[@]}"
if wait_files 60 fifth sixth; then pass "the window of two starts at once converted the PDFs of both"
else fail "the window of two starts at once did not convert the PDFs of both"; fi

[ $failures -eq 0 ] || { echo "--- program log" >&2; cat "$work/program.log" >&2; exit 1; }
exit 0
