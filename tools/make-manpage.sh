#!/usr/bin/env bash
# Writes the manual page of vantor-vr from its own --help: make-manpage.sh PROGRAM VERSION OUT.
# The program runs as "vantor-vr" with no settings of the person building, so the page
# shows the start values.
set -euo pipefail
program="$1" version="$2" out="$3"
nowhere=/dev/null/vantor-vr-manpage
usage=$(env HOME="$nowhere" XDG_CONFIG_HOME="$nowhere" XDG_STATE_HOME="$nowhere" \
  ASAN_OPTIONS=detect_leaks=0 bash -c 'exec -a vantor-vr "$0" --no-config --help' "$program" 2>&1)
grep -q '^Usage: vantor-vr' <<<"$usage" || { echo "make-manpage.sh: no usage from $program" >&2; exit 1; }

# Text for roff: backslashes escaped, dashes as minus signs, no line starting a request.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\\&&/"; }

{
  echo ".TH VANTOR\\-VR 6 \"\" \"vantor-vr $version\" \"Games\""
  echo ".SH NAME"
  echo "vantor\\-vr \\- a classic Amiga game redrawn in 3\\-D, on the desktop or in a headset"
  echo ".SH SYNOPSIS"
  echo ".B vantor\\-vr"
  echo ".RI [ options ]"
  echo ".SH DESCRIPTION"
  echo "vantor\\-vr runs a classic Amiga game on its own 68000 core, records what the game"
  echo "draws and redraws it with OpenGL as true 3\\-D, in stereo for a headset (through"
  echo "OpenXR) or in its window. Without the game's own files it plays a built\\-in demo."
  echo "Options are read from the configuration file first; the command line overrides it."
  echo ".SH OPTIONS"
  tail -n +2 <<<"$usage" | while IFS= read -r line; do
    case "$line" in
      "        "*) printf '%s\n' "${line#        }" | roff ;;
      " "*) printf '.TP\n.B %s\n' "$(sed 's/^ *//' <<<"$line" | roff)" ;;
      "") ;;
      *) printf '.SS %s\n' "$(roff <<<"$line")" ;;
    esac
  done
  cat <<'ROFF'
.SH FILES
.TP
.I $XDG_CONFIG_HOME/vantor\-vr/vantor\-vr.conf
The configuration file (\fI~/.config/vantor\-vr/vantor\-vr.conf\fR when
\fBXDG_CONFIG_HOME\fR is not set): one \fIoption\fR = \fIvalue\fR a line, the long
option names above without their dashes, switches = 1 or = 0, lines starting
with # are comments. An unknown option or a bad value ends the program with
status 2, naming the file, the line and the option.
.TP
.I $XDG_STATE_HOME/vantor\-vr/vantor\-vr.state
The settings changed in the program with the CTRL keys (render mode, render
speed, the filters, the Halvek size), restored at the next start unless the
command line sets them (\fI~/.local/state/vantor\-vr/\fR by default). Delete it
to forget them.
.TP
.I N.v2save
The game's own saves, in the current directory or the one given with
\fB\-\-save\-dir\fR. Started from the desktop entry the program keeps them in
\fI$XDG_DATA_HOME/vantor\-vr/saves\fR (\fI~/.local/share/vantor\-vr/saves\fR),
and its save states beside them in \fIstates\fR.
.SH EXIT STATUS
0 when the program ends normally or after \fB\-\-help\fR or \fB\-\-version\fR, 1 when
it cannot start, 2 for a bad option on the command line or in the configuration
file, 3 when the headset went away and its OpenXR runtime came back without what
the program needs (a lost headset is otherwise waited for, the game playing on in
the window), 128 + the signal's number when a signal ended it (143 for SIGTERM, 130 for
SIGINT, 129 for SIGHUP).
ROFF
} >"$out"
