#!/usr/bin/env bash
# Fetches the public 68000 single-step test set (SingleStepTests/m68000, the v1/*.json.bin
# files at one pinned commit) into tests/cpu/data/, where the test m68k-sst finds it. The
# set's terms keep copies of it out of this repository, so it is fetched, never committed.
# Every file is checked against the SHA-256 list kept in the repository; a file whose
# hash differs is refused and removed. Files already there with the right hash stay.
#
#   tools/fetch-single-step-tests.sh [DEST]      (default: tests/cpu/data)
#   VANTOR_SST_URL     where the files are: an https:// or file:// URL, or a local folder,
#                      below which each path of the list is found (default: the pinned commit)
#   VANTOR_SST_SHA256  the list: "SHA-256  v1/NAME.json.bin" a line (default: tests/cpu/public-v1.sha256)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
commit=64b253116a3de04aaac4346c43680960dc9b67e5
url="${VANTOR_SST_URL:-https://raw.githubusercontent.com/SingleStepTests/m68000/$commit}"
list="${VANTOR_SST_SHA256:-$here/tests/cpu/public-v1.sha256}"
dest="${1:-$here/tests/cpu/data}"
url="${url%/}"

[ -r "$list" ] || { echo "fetch-single-step-tests: cannot read the hash list $list" >&2; exit 2; }
command -v sha256sum >/dev/null || { echo "fetch-single-step-tests: needs sha256sum (coreutils)" >&2; exit 2; }
mkdir -p "$dest" || exit 2

# One file from the source to a path: a local folder or file:// by copying, else curl or wget.
fetch() {
  local from="$1" to="$2"
  case "$from" in
    file://*) cp -- "${from#file://}" "$to" 2>/dev/null ;;
    *://*)
      if command -v curl >/dev/null; then
        curl -fsSL --retry 3 -o "$to" -- "$from"
      elif command -v wget >/dev/null; then
        wget -q -O "$to" -- "$from"
      else
        echo "fetch-single-step-tests: needs curl or wget to download $from" >&2
        return 1
      fi ;;
    *) cp -- "$from" "$to" 2>/dev/null ;;
  esac
}

hash_of() { sha256sum -- "$1" | cut -d' ' -f1; }

got=0 kept=0 refused=0 failed=0
while read -r want path rest || [ -n "${want:-}" ]; do
  [ -n "${want:-}" ] && [ "${want:0:1}" != "#" ] || continue
  if ! [[ "$want" =~ ^[0-9a-f]{64}$ ]] || [ -z "${path:-}" ] || [ -n "${rest:-}" ] ||
     [[ "$path" == */../* || "$path" == ../* || "$path" == /* ]]; then
    echo "fetch-single-step-tests: $list: not a line of 'SHA-256  path': $want ${path:-} ${rest:-}" >&2
    exit 2
  fi
  name=$(basename -- "$path")
  target="$dest/$name"
  if [ -f "$target" ] && [ "$(hash_of "$target")" = "$want" ]; then
    kept=$((kept + 1))
    continue
  fi
  partial="$dest/.$name.part"
  rm -f -- "$partial"
  if ! fetch "$url/$path" "$partial"; then
    echo "fetch-single-step-tests: could not fetch $url/$path" >&2
    rm -f -- "$partial"
    failed=$((failed + 1))
    continue
  fi
  have=$(hash_of "$partial")
  if [ "$have" != "$want" ]; then
    echo "fetch-single-step-tests: refused $name: its SHA-256 is $have, the list says $want (removed)" >&2
    rm -f -- "$partial" "$target"
    refused=$((refused + 1))
    continue
  fi
  mv -f -- "$partial" "$target" || { failed=$((failed + 1)); continue; }
  got=$((got + 1))
done <"$list"

echo "fetch-single-step-tests: $got fetched, $kept already there, $refused refused, $failed failed, in $dest"
[ $refused -eq 0 ] && [ $failed -eq 0 ]
