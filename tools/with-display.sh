#!/usr/bin/env bash
# Runs a command with an X display: the user's own if there is one, otherwise a
# private Xvfb server that lives exactly as long as the command.
set -uo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
# Xvfb picks a free display number itself and writes it once it accepts clients:
# two runs started together never share one screen (their windows would overlap).
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -f "$number_file"' EXIT
n=
for _ in $(seq 1 300); do
  n=$(head -n 1 "$number_file" 2>/dev/null)
  [ -n "$n" ] && break
  kill -0 $xvfb_pid 2>/dev/null || break
  sleep 0.1
done
if [ -z "$n" ]; then
  echo "with-display: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$n"
export LIBGL_ALWAYS_SOFTWARE=1
"$@"
