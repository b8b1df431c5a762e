#!/usr/bin/env bash
# The program's window under a real window manager: it opens at 1344 x 800 titled
# with the program path, follows a resize, CTRL+F toggles desktop full screen and
# back, and closing the window ends the program with status 0.
set -u
exe="$1"
[ -n "${DISPLAY:-}" ] || { echo "needs an X display"; exit 77; }
command -v openbox >/dev/null && command -v xdotool >/dev/null || { echo "needs openbox and xdotool"; exit 77; }

pid=
wm=
wm_log=$(mktemp)
trap 'rm -f "$wm_log"' EXIT
fail() { echo "FAIL: $*"; [ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; exit 1; }
geometry() { xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p'; }

# The window manager is up once it has announced itself on the root window.
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# A window manager that ends at once is the machine's business, not the program's: it is
# tried three times, and if it will not run, the test says why and is skipped.
for attempt in 1 2 3; do
  openbox --sm-disable >"$wm_log" 2>&1 &
  wm=$!
  for _ in $(seq 1 100); do wm_up && break; kill -0 "$wm" 2>/dev/null || break; sleep 0.1; done
  wm_up && break
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  echo "openbox (attempt $attempt) did not start; it said:"
  sed 's/^/  /' "$wm_log"
  wm=
done
if [ -z "$wm" ]; then
  xdpyinfo >/dev/null 2>&1 || fail "the X display $DISPLAY does not answer"
  echo "the window manager will not run on this machine: skipped"
  exit 77
fi
SDL_AUDIODRIVER=dummy "$exe" >/dev/null 2>&1 &
pid=$!
window=$(timeout 10 xdotool search --sync --pid "$pid" | head -n 1)
[ -n "$window" ] || fail "no window"
# Managed: the window manager has framed it (its frame extents are set) and shows it.
managed() {
  xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' &&
    xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable'
}
for _ in $(seq 1 100); do managed && [ "$(geometry)" = "1344x800" ] && break; sleep 0.1; done
managed || fail "the window manager did not take the window"
[ "$(xdotool getwindowname "$window")" = "$exe" ] || fail "title is '$(xdotool getwindowname "$window")'"
[ "$(geometry)" = "1344x800" ] || fail "opened at $(geometry)"
xdotool windowsize --sync "$window" 800 600
[ "$(geometry)" = "800x600" ] || fail "resized to $(geometry)"
screen=$(xdotool getdisplaygeometry | tr ' ' x)
xdotool windowactivate --sync "$window" key ctrl+f
for _ in $(seq 1 20); do [ "$(geometry)" = "$screen" ] && break; sleep 0.1; done
[ "$(geometry)" = "$screen" ] || fail "full screen is $(geometry), the screen $screen"
xdotool windowactivate --sync "$window" key ctrl+f
for _ in $(seq 1 20); do [ "$(geometry)" = "800x600" ] && break; sleep 0.1; done
[ "$(geometry)" = "800x600" ] || fail "back from full screen at $(geometry)"
xdotool windowactivate --sync "$window" key alt+F4
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "still running after its window was closed"
wait "$pid"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
[ "$status" -eq 0 ] || { echo "FAIL: ended with status $status"; exit 1; }
echo "ok"
