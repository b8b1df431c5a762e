#!/usr/bin/env bash
# Removes what make install put: every file CMake listed in the build's install
# manifest (below DESTDIR when one is set), then the program's own folders once empty.
# uninstall.sh BUILD_DIR
set -uo pipefail
build="${1:-build}"
manifest="$build/install_manifest.txt"
dest="${DESTDIR:-}"
if [ ! -f "$manifest" ]; then
  echo "uninstall: $manifest is missing: nothing was installed from this build" >&2
  exit 1
fi
status=0
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  target="$dest$file"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target" && echo "removed $target" || status=1
  fi
  # Folders named after the program are ours; shared ones (games, share/man) stay.
  dir=$(dirname -- "$target")
  while [ "$(basename -- "$dir")" = vantor-vr ] && rmdir -- "$dir" 2>/dev/null; do
    dir=$(dirname -- "$dir")
  done
done <"$manifest"
exit $status
