#!/usr/bin/env bash
# Save states in the running program: CTRL+F5 writes the chosen slot, CTRL+F6/F7 pick a
# slot, CTRL+F9 loads it; a second program started with --load-state goes on from the
# file (states survive a restart); --resume ends a run with a state and starts the next one
# from it; a file that is no state ends the start-up with status 1.
set -u
exe="$1"
[ -n "${DISPLAY:-}" ] || { echo "needs an X display"; exit 77; }
command -v xdotool >/dev/null || { echo "needs xdotool"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vantor-state.XXXXXX")
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- log:"; cat "$work"/log* 2>/dev/null; exit 1; }
# Waits (a last guard of a minute) until the log holds the text.
wait_for() {
  for _ in $(seq 1 600); do grep -qF -- "$2" "$1" && return 0; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  grep -qF -- "$2" "$1"
}
start() {
  SDL_AUDIODRIVER=dummy "$exe" --headset simulated --state-dir "$work/states" "$@" >"$log" 2>&1 &
  pid=$!
  window=$(timeout 20 xdotool search --sync --pid "$pid" | head -n 1)
  [ -n "$window" ] || fail "no window"
}
keys() { xdotool windowfocus --sync "$window"; xdotool key --delay 100 "$@"; }
stop() { kill "$pid"; wait "$pid" 2>/dev/null; pid=; }

log="$work/log1"
start
keys space Pause Pause # past the splash and both help pages: the game runs
keys ctrl+F5
wait_for "$log" "State saved to '$work/states/1.v2state'" || fail "no state saved"
[ -s "$work/states/1.v2state" ] || fail "no slot file"
keys ctrl+F7 ctrl+F6 ctrl+F9
wait_for "$log" "State loaded from '$work/states/1.v2state'" || fail "the slot was not loaded"
stop

# A restart: the state is the program's start.
log="$work/log2"
start --load-state "$work/states/1.v2state"
wait_for "$log" "State loaded from '$work/states/1.v2state'" || fail "--load-state did not load"
keys Pause Pause Pause ctrl+F5
wait_for "$log" "State saved to" || fail "the restarted program does not save"
kill -0 "$pid" 2>/dev/null || fail "the restarted program ended"
stop

# --resume: nothing to resume from at first; a signal ends the run normally and leaves
# resume.v2state; the next run with --resume goes on from it; without --resume nothing.
log="$work/log3"
start --resume
wait_for "$log" "No state to resume from at '$work/states/resume.v2state'" || fail "--resume said nothing"
keys space Pause Pause
kill -TERM "$pid"; wait "$pid" 2>/dev/null; pid=
grep -qF "State saved to '$work/states/resume.v2state' to resume from" "$log" || fail "no resume state at the end"
[ -s "$work/states/resume.v2state" ] || fail "no resume file"
log="$work/log4"
start --resume
wait_for "$log" "Resumed from '$work/states/resume.v2state'" || fail "the resume state was not loaded"
stop
log="$work/log5"
start
keys space
stop
! grep -qF "resume" "$log" || fail "resume without --resume"

# Not a state: refused before anything starts, with the file and the reason.
printf 'not a state' >"$work/junk.v2state"
out=$(env -u DISPLAY "$exe" --load-state "$work/junk.v2state" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "a junk state ended with status $status: $out"
echo "$out" | grep -qF "Cannot start from the save state '$work/junk.v2state': not a save state (wrong magic)" ||
  fail "no reason given: $out"
echo "ok"
