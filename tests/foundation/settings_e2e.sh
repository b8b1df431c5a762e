#!/usr/bin/env bash
# The settings as a player meets them, in the real program on a machine without a
# sound device: the configuration file takes effect (CTRL+C ends the program only
# because the file allows it, the save directory is made), CTRL+R is remembered in
# the state file and restored at the next start (so the second run's CTRL+R goes
# back to OpenGL, saying it restored it), and the missing sound device is said once,
# with the reason, and stops nothing; ALSA's own lines stay out of the log.
# settings_e2e.sh PROGRAM
set -u
exe="$1"
[ -n "${DISPLAY:-}" ] || { echo "needs an X display"; exit 77; }
command -v xdotool >/dev/null || { echo "needs xdotool"; exit 77; }
tmp=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; for l in "$tmp"/log*; do [ -e "$l" ] && { echo "== $l"; cat "$l"; }; done; exit 1; }

export XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state" SDL_AUDIODRIVER=no-such-driver
mkdir -p "$XDG_CONFIG_HOME/vantor-vr"
printf '# a player'"'"'s settings\nctrl-c = 1\nsave-dir = %s/my saves\n' "$tmp" >"$XDG_CONFIG_HOME/vantor-vr/vantor-vr.conf"
state="$XDG_STATE_HOME/vantor-vr/vantor-vr.state"

# One run: once the program takes keys (CTRL+V, pressed until the state file
# changes), one CTRL+R, until the state file says render = $1, then CTRL+C.
run() {
  "$exe" >"$tmp/log$2" 2>&1 &
  pid=$!
  window=$(timeout 30 xdotool search --sync --pid "$pid" | head -n 1)
  [ -n "$window" ] || fail "run $2: no window"
  before=$(cat "$state" 2>/dev/null)
  for _ in $(seq 1 60); do
    xdotool windowfocus --sync "$window" key ctrl+v 2>/dev/null
    for _ in $(seq 1 10); do [ "$(cat "$state" 2>/dev/null)" != "$before" ] && break 2; sleep 0.1; done
  done
  [ "$(cat "$state" 2>/dev/null)" != "$before" ] || fail "run $2: CTRL+V changed no state file"
  xdotool windowfocus --sync "$window" key ctrl+r 2>/dev/null
  for _ in $(seq 1 100); do grep -qx "render = $1" "$state" && break; sleep 0.1; done
  grep -qx "render = $1" "$state" || fail "run $2: the state file does not say render = $1: $(cat "$state")"
  xdotool windowfocus --sync "$window" key ctrl+c 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && fail "run $2: CTRL+C did not end the program"
  wait "$pid"
  status=$?
  pid=
  [ "$status" -eq 0 ] || fail "run $2 ended with status $status"
}
run original 1
ls "$tmp/state/vantor-vr" | grep -q '\.tmp$' && fail "a temporary state file was left"
run opengl 2
[ "$(grep -c '^No sound device: playing without sound (.*)$' "$tmp/log1")" -eq 1 ] ||
  fail "the missing sound device was not said once, with SDL's reason"
[ "$(grep -c "^Remembered setting 'render = original' restored from $state\$" "$tmp/log2")" -eq 1 ] ||
  fail "the restored setting was not said once, naming the file"
grep -q 'Error in' "$tmp/log1" && fail "an error was reported"
[ -d "$tmp/my saves" ] || fail "the save directory of the configuration file was not made"

# Through ALSA with a broken configuration (it complains on any machine, with a sound
# card or without): the library's own error lines stay out of the log, the no-sound
# line says what happened; --no-sound says so once.
printf 'pcm.!default {\n' >"$tmp/asound.conf"
started_then_ended() {
  "$exe" "$@" >"$tmp/log3" 2>&1 &
  pid=$!
  timeout 30 xdotool search --sync --pid "$pid" >/dev/null 2>&1 || fail "run 3 ($*): no window"
  kill -TERM "$pid"
  wait "$pid"
  pid=
}
SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$tmp/asound.conf" started_then_ended
grep -q 'ALSA lib' "$tmp/log3" && fail "ALSA's own lines reached the log"
[ "$(grep -c '^No sound device: playing without sound (.*)$' "$tmp/log3")" -eq 1 ] ||
  fail "no sound device through ALSA was not said once"
SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$tmp/asound.conf" started_then_ended --no-sound
[ "$(grep -c '^Sound off (--no-sound)$' "$tmp/log3")" -eq 1 ] || fail "--no-sound was not said once"
grep -q 'No sound device' "$tmp/log3" && fail "--no-sound said there was no device"
echo ok
