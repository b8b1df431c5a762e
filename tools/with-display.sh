#!/usr/bin/env bash
# Runs a command with an X display: the user's own if there is one, otherwise a
# private Xvfb server that lives exactly as long as the command.
# with-display.sh [--private] COMMAND...: --private always starts the private server, so
# that two suites run side by side (a user's display or not) never share a screen,
# where one's windows would cover the other's or take its keyboard focus.
set -uo pipefail
private=0
if [ "${1:-}" = "--private" ]; then
  private=1
  shift
fi
if [ "$private" = 0 ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
# Xvfb picks a free display number itself and writes it once it accepts clients:
# two runs started together never share one screen (their windows would overlap).
# -noreset: by default the server resets whenever its last client leaves, and a client
# connecting during the reset (the next test, on a loaded machine) loses its connection.
number_file=$(mktemp)
log_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$number_file" >"$log_file" 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -f "$number_file" "$log_file"' EXIT
# However long a loaded machine takes: until the number is written or Xvfb has ended.
n=
while :; do
  n=$(head -n 1 "$number_file" 2>/dev/null)
  [ -n "$n" ] && break
  kill -0 $xvfb_pid 2>/dev/null || break
  sleep 0.1
done
if [ -z "$n" ]; then
  echo "with-display: Xvfb did not start:" >&2
  cat "$log_file" >&2
  exit 1
fi
export DISPLAY=":$n"
export LIBGL_ALWAYS_SOFTWARE=1
"$@"
