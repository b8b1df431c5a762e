#!/usr/bin/env bash
# For a machine without a display: runs vantor-vr on the demo guest for about ten
# seconds under a private X server, records its sound with SDL's disk driver and
# keeps a screenshot of its window, so the program can be seen working anyway.
set -uo pipefail
out="${1:-build}"
exe="$out/vantor-vr"
shot="$out/run-screenshot.png"
sound="$out/run-sound.f32"
rm -f "$shot" "$sound"
run() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$sound" "$exe" &
  pid=$!
  # Past the splash and the two help pages into the demo, as a user would.
  window=$(timeout 10 xdotool search --sync --pid "$pid" 2>/dev/null | head -n 1)
  if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" 2>/dev/null
    sleep 1
    for key in space Pause Pause; do xdotool key "$key"; sleep 0.5; done
  fi
  sleep 6
  if kill -0 "$pid" 2>/dev/null; then
    import -window "${window:-root}" "$shot" 2>/dev/null || true
    kill -TERM "$pid" 2>/dev/null
  fi
  wait "$pid"
  status=$?
  # 128 + 15 says the program ended by the SIGTERM above: the run went as planned.
  [ $status -eq 143 ] && status=0
  return $status
}
export -f run
export exe shot sound
tools/with-display.sh bash -c run
status=$?
echo
[ -f "$shot" ] && echo "screenshot of the window: $shot"
[ -f "$sound" ] && echo "recorded sound (raw 32-bit float stereo, 48000 Hz): $sound"
exit $status
