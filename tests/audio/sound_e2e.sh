#!/usr/bin/env bash
# Plays the demo guest through SDL's disk audio driver, recording the sound as the game
# renders it (--record-sound) and what the device played, and checks both: the rendered
# sound for its tones, level and gaps, the played one against it. It waits by the
# sound rendered, not by the clock: a busy machine renders it later, not worse.
# Usage: sound_e2e.sh PROGRAM WORK_DIR SECONDS CHECKER [CHECKER ARGUMENTS...]
set -uo pipefail
exe="$1" work="$2" seconds="$3"
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work/config" "$work/state"
rendered="$work/rendered.f32" played="$work/played.f32"

play() {
  # A private display: no other test's window takes the keyboard focus meanwhile.
  # One sample per pixel keeps the software-rendered passes short; the sound is the
  # subject here.
  XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$played" "$exe" --multisampling 1 --record-sound "$rendered" >"$work/log" 2>&1 &
  pid=$!
  # The window, however long a loaded machine takes to open it (ctest's timeout is
  # the last guard).
  win=""
  while [ -z "$win" ] && kill -0 "$pid" 2>/dev/null; do
    win=$(xdotool search --pid "$pid" 2>/dev/null | head -1)
    [ -n "$win" ] || sleep 0.1
  done
  if [ -z "$win" ]; then
    wait "$pid"
    echo "the program ended with status $? before it showed a window"
    cat "$work/log"
    return 1
  fi
  # The game stands still, and renders no sound, while the splash or a help page is
  # shown: the first key leaves the splash for the keyboard help, PAUSE then steps
  # through to the game (at the default text scale the keyboard help's two pages, the
  # controller help and the host's keys). Keys are taken in order, whenever the
  # program gets to them.
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  xdotool key --clearmodifiers Pause Pause Pause Pause Pause
  # Then the sound rendered, SECONDS of it and the half second the recording starts
  # late by, however long that takes; the program must go on meanwhile.
  want=$(awk -v s="$seconds" 'BEGIN { printf "%d", (s + 0.5) * 48000 * 8 }')
  while [ "$(stat -c %s "$rendered" 2>/dev/null || echo 0)" -lt "$want" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      echo "the program ended early with status $?"
      cat "$work/log"
      return 1
    fi
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  # 128 + 15: the program says it ended by SIGTERM, as asked.
  [ "$status" -eq 143 ] || {
    echo "the program ended with status $status after SIGTERM, not 143"
    cat "$work/log"
    return 1
  }
  return 0
}
export -f play
export exe work seconds rendered played

"$here/../../tools/with-display.sh" --private bash -c play || exit 1
[ -s "$played" ] || { echo "the device played nothing into $played"; exit 1; }
check="$1"
shift
exec "$check" --seconds "$seconds" --played "$played" "$rendered" "$@"
