#!/usr/bin/env bash
# Plays the demo guest for a few seconds through SDL's disk audio driver and checks the
# recording. Usage: sound_e2e.sh PROGRAM RECORDING SECONDS CHECKER [CHECKER ARGUMENTS...]
set -uo pipefail
exe="$1" out="$2" seconds="$3"
shift 3
here="$(cd "$(dirname "$0")" && pwd)"
rm -f "$out" "$out.from"

play() {
  # One sample per pixel: the software renderer's multisampled eyes make passes long
  # enough on a loaded machine to outrun the sound's lead; the sound is the subject here.
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out" "$exe" --multisampling 1 &
  pid=$!
  started=$(date +%s.%N)
  win=""
  for _ in $(seq 1 100); do
    win=$(xdotool search --pid "$pid" 2>/dev/null | head -1)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$win" ]; then
    echo "the program showed no window"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    return 1
  fi
  # The game stands still while the splash or a help page is shown: the first key
  # leaves the splash for the keyboard help, PAUSE then steps through to the game: at
  # the default text scale the headset's pages are the keyboard help (two), the
  # controller help and the host's keys.
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  for key in Pause Pause Pause Pause Pause; do
    sleep 0.4
    xdotool key --clearmodifiers "$key"
  done
  # The recording starts with the audio device, a little after the program: analysing
  # from the time since the program's start is on the safe side.
  echo "$(date +%s.%N) $started" | awk '{ printf "%.2f\n", $1 - $2 + 0.3 }' >"$out.from"
  sleep "$seconds"
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the program ended early with status $?"
    return 1
  fi
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  # 128 + 15: the program says it ended by SIGTERM, as asked.
  [ "$status" -eq 143 ] || { echo "the program ended with status $status after SIGTERM, not 143"; return 1; }
  return 0
}
export -f play
export exe out seconds

"$here/../../tools/with-display.sh" bash -c play || exit 1
[ -s "$out" ] || { echo "nothing was recorded into $out"; exit 1; }
check="$1"
shift
exec "$check" --from "$(cat "$out.from")" "$out" "$@"
