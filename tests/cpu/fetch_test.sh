#!/usr/bin/env bash
# tools/fetch-single-step-tests.sh against a small local set of our own (no network):
# files whose hash matches the list land in the destination, a file whose hash differs is
# refused and removed (also a stale copy already there), a file: URL and a plain folder
# both serve; then m68k-sst runs the files it finds there, from its argument and from
# $VANTOR_SST_DIR, and skips (77) naming the script where there are none.
# fetch_test.sh M68K_SST SOURCE_DIR
set -u
sst="$1"
source="$2"
fetch="$source/tools/fetch-single-step-tests.sh"
command -v perl >/dev/null || { echo "needs perl to write the test files"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# One single-step test file holding one NOP: the format of the public set.
write_nop_file() {
  perl -e '
    my ($out, $label) = @ARGV;
    sub state { my ($pc) = @_; my @r = (0) x 19; $r[16] = 0x800; $r[17] = 0x2700; $r[18] = $pc;
      my $words = join "", map { pack "Vv", $_, 0x4E71 } (0x1000, 0x1002, 0x1004);
      my $body = pack("V19", @r) . pack("VV", 0x4E71, 0x4E71) . pack("V", 3) . $words;
      return pack("VV", 8 + length $body, 0x01234567) . $body; }
    my $name = pack("VVV", 12 + length $label, 0x89ABCDEF, length $label) . $label;
    my $tb = pack("VV", 4, 1) . pack("CV", 0, 4);
    my $trans = pack("VV", 8 + length $tb, 0x456789AB) . $tb;
    my $body = $name . state(0x1004) . state(0x1006) . $trans;
    open my $f, ">:raw", $out or die; print $f pack("VV", 0x1A3F5D71, 1) . pack("VV", 8 + length $body, 0xABC12367) . $body;
  ' "$1" "$2"
}

mkdir -p "$tmp/set/v1" "$tmp/data"
write_nop_file "$tmp/set/v1/NOP.json.bin" "4e71 [NOP] 1"
write_nop_file "$tmp/set/v1/BAD.json.bin" "4e71 [NOP] 2"
{
  echo "$(sha256sum "$tmp/set/v1/NOP.json.bin" | cut -d' ' -f1)  v1/NOP.json.bin"
  echo "$(printf '0%.0s' $(seq 64))  v1/BAD.json.bin"
} >"$tmp/list"
echo stale >"$tmp/data/BAD.json.bin"

for source_url in "file://$tmp/set" "$tmp/set"; do
  rm -f "$tmp/data/NOP.json.bin"
  out=$(VANTOR_SST_URL="$source_url" VANTOR_SST_SHA256="$tmp/list" "$fetch" "$tmp/data" 2>&1)
  status=$?
  [ $status -ne 0 ] || fail "a refused file still gave status 0 ($source_url): $out"
  grep -q 'refused BAD.json.bin' <<<"$out" || fail "no word of the refused file ($source_url): $out"
  [ -f "$tmp/data/NOP.json.bin" ] || fail "NOP.json.bin not fetched ($source_url): $out"
  cmp -s "$tmp/data/NOP.json.bin" "$tmp/set/v1/NOP.json.bin" || fail "NOP.json.bin differs from its source"
  [ ! -e "$tmp/data/BAD.json.bin" ] || fail "the refused file stayed ($source_url)"
  [ -z "$(ls -A "$tmp/data" | grep -v '^NOP.json.bin$')" ] || fail "left behind: $(ls -A "$tmp/data")"
done
# Once there, a file is kept; with nothing refused the status is 0.
head -n 1 "$tmp/list" >"$tmp/list-good"
out=$(VANTOR_SST_URL="$tmp/nowhere" VANTOR_SST_SHA256="$tmp/list-good" "$fetch" "$tmp/data" 2>&1) ||
  fail "a file already there was fetched again: $out"
grep -q '0 fetched, 1 already there' <<<"$out" || fail "said: $out"

# The runner reads the fetched files, by argument and by $VANTOR_SST_DIR.
out=$("$sst" --min-state 100 --min-cycles 100 "$tmp/data" 2>&1) || fail "m68k-sst on the fetched set: $out"
grep -q '^NOP: 1 run, 1 state ok, 1 cycles ok' <<<"$out" || fail "m68k-sst said: $out"
out=$(VANTOR_SST_DIR="$tmp/data" "$sst" --min-state 100 2>&1) || fail "m68k-sst from VANTOR_SST_DIR: $out"
grep -q "tests from $tmp/data" <<<"$out" && grep -q '^NOP: 1 run, 1 state ok' <<<"$out" ||
  fail "m68k-sst did not take VANTOR_SST_DIR first: $out"
# A plain NAME.bin is read too.
mkdir "$tmp/plain" && cp "$tmp/data/NOP.json.bin" "$tmp/plain/NOP.bin"
out=$("$sst" "$tmp/plain" 2>&1) && grep -q '^NOP: 1 run, 1 state ok' <<<"$out" || fail "NOP.bin not read: $out"
# No test files: skipped, naming the script.
mkdir "$tmp/empty"
out=$("$sst" --skip-missing "$tmp/empty" 2>&1)
[ $? -eq 77 ] || fail "no test files: status $? instead of 77: $out"
grep -q 'tools/fetch-single-step-tests.sh' <<<"$out" || fail "the skip does not name the script: $out"
echo ok
