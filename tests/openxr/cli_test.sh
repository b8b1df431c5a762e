#!/usr/bin/env bash
# vantor-vr on a machine without an OpenXR runtime: --headset openxr reports
# the missing headset (its error box is closed as a user would) and ends with
# status 1; --headset auto says it falls back and plays on the simulated one.
# On the test runtime (its manifest the second argument) scripted to go away
# and come back without OpenGL, the program ends by itself with status 3.
set -u
prog=$1
manifest=${2:-}
[ -n "${DISPLAY:-}" ] || { echo "needs an X display (run under tools/with-display.sh)"; exit 77; }
command -v xdotool >/dev/null && command -v xwininfo >/dev/null || { echo "needs xdotool and xwininfo"; exit 77; }
export XR_RUNTIME_JSON=/nonexistent/openxr/runtime.json SDL_AUDIODRIVER=dummy
log=$(mktemp)
trap 'rm -f "$log"' EXIT
fail=0
expect_in_log() {
  grep -qF -- "$1" "$log" || { echo "FAIL: '$1' not in the output:"; cat "$log"; fail=1; }
}

# A bad choice is an option error.
"$prog" --headset sometimes >"$log" 2>&1
status=$?
[ $status -eq 2 ] || { echo "FAIL: --headset sometimes ended with $status, not 2"; fail=1; }
expect_in_log "Illegal parameter, use '--help'!"

# openxr: the error box (closed with Return once it shows), then status 1.
"$prog" --headset openxr >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  kill -0 $pid 2>/dev/null || break
  # The box's title ends in a line feed, which xdotool's search does not match.
  box=$(xwininfo -root -tree 2>/dev/null | grep '"Error in ' | awk '{print $1}' | head -n 1)
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key --clearmodifiers Return
  fi
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
  echo "FAIL: the program did not end after its error box"
  kill -KILL $pid
  fail=1
fi
wait $pid
status=$?
[ $status -eq 1 ] || { echo "FAIL: --headset openxr ended with $status, not 1"; fail=1; }
expect_in_log "No OpenXR runtime answered (XR_ERROR_RUNTIME_UNAVAILABLE)"
expect_in_log "Failed to init OVR (is Oculus Rift service running?)"

# auto: the simulated headset; the program runs until it is told to quit.
"$prog" --headset auto >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  grep -qF "using the simulated headset" "$log" && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
sleep 1
if kill -0 $pid 2>/dev/null; then
  kill -TERM $pid
  wait $pid
  status=$?
  # 128 + 15: ended by SIGTERM, as asked.
  [ $status -eq 143 ] || { echo "FAIL: --headset auto ended with $status after SIGTERM, not 143"; fail=1; }
else
  wait $pid
  echo "FAIL: --headset auto ended by itself with $?"
  fail=1
fi
expect_in_log "No OpenXR runtime answered (XR_ERROR_RUNTIME_UNAVAILABLE); using the simulated headset"
if grep -q "Error in\|OpenXR-Loader" "$log"; then echo "FAIL: errors with --headset auto:"; cat "$log"; fail=1; fi

# A headset that goes and cannot come back: status 3, after one try 2 s later.
if [ -n "$manifest" ]; then
  XR_RUNTIME_JSON=$manifest VANTOR_XRT_SCRIPT=gone-after-frames=20 \
    timeout -s KILL 120 "$prog" --headset openxr --skip-intro -m 1 >"$log" 2>&1
  status=$?
  [ $status -eq 3 ] || { echo "FAIL: a headset that cannot come back ended the program with $status, not 3"; fail=1; }
  expect_in_log "Headset lost; waiting for it to come back"
  expect_in_log "The headset cannot come back (XR_ERROR_EXTENSION_NOT_PRESENT); quitting"
fi
exit $fail
