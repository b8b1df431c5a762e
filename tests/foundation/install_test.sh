#!/usr/bin/env bash
# The program as a distribution gets it: installed into a staging root it has its
# desktop entry, icon, manual page and documents, and the installed program and its
# desktop start script answer --help; the Debian package holds the same, depends on
# the libraries the program links, unpacks and runs, and lintian finds no error in it.
# After the install, the uninstall removes it all again.
# install_test.sh BUILD_DIR SOURCE_DIR
set -u
build="$1"
source="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# No settings of whoever runs the tests.
export XDG_CONFIG_HOME=/dev/null/vantor-vr-tests XDG_STATE_HOME=/dev/null/vantor-vr-tests
unset DISPLAY WAYLAND_DISPLAY

# 1. make install's way, into a staging root.
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; }
root="$tmp/root/usr"
for f in games/vantor-vr libexec/vantor-vr/vantor-vr-desktop share/applications/vantor-vr.desktop \
         share/icons/hicolor/scalable/apps/vantor-vr.svg share/man/man6/vantor-vr.6.gz \
         share/doc/vantor-vr/README.md share/doc/vantor-vr/copyright share/doc/vantor-vr/changelog.gz; do
  [ -e "$root/$f" ] || fail "the install lacks /usr/$f"
done
[ -x "$root/games/vantor-vr" ] && [ -x "$root/libexec/vantor-vr/vantor-vr-desktop" ] || fail "programs not executable"
grep -qx 'Exec=/usr/libexec/vantor-vr/vantor-vr-desktop' "$root/share/applications/vantor-vr.desktop" ||
  fail "the desktop entry starts: $(grep Exec= "$root/share/applications/vantor-vr.desktop")"
grep -q 'exec "/usr/games/vantor-vr" --save-dir "$data/vantor-vr/saves" --state-dir "$data/vantor-vr/states"' \
  "$root/libexec/vantor-vr/vantor-vr-desktop" ||
  fail "the start script does not start /usr/games/vantor-vr with its save directory"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/share/applications/vantor-vr.desktop" || fail "desktop entry invalid"
fi
out=$("$root/games/vantor-vr" --help 2>&1) || fail "installed --help: status $?"
grep -q '^Usage: ' <<<"$out" && grep -q -- '--save-dir <dir>' <<<"$out" || fail "installed --help said: $out"
# The manual page has every option and formats without a warning.
man_text=$(zcat "$root/share/man/man6/vantor-vr.6.gz")
grep -q 'render\\-speed' <<<"$man_text" && grep -q 'no\\-config' <<<"$man_text" || fail "options missing from the manual page"
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/share/man/man6/vantor-vr.6.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual page: $warnings"
fi

# The start script under another prefix, reached through its own path (the staged one
# names the final /usr/games, so it is rewritten here to the staged program).
sed "s|\"/usr/games/vantor-vr\"|\"$root/games/vantor-vr\"|" "$root/libexec/vantor-vr/vantor-vr-desktop" >"$tmp/start"
chmod +x "$tmp/start"
HOME="$tmp/home" XDG_DATA_HOME= "$tmp/start" --help >/dev/null 2>&1 || fail "the start script's --help"

# make uninstall's way: nothing of the install stays behind (shared folders such as
# games/ or share/man/ may, as empty folders; nothing named after the program does).
DESTDIR="$tmp/root" "$source/tools/uninstall.sh" "$build" >"$tmp/uninstall.log" 2>&1 ||
  { cat "$tmp/uninstall.log"; fail "uninstall failed"; }
left=$(find "$tmp/root" -mindepth 1 \( -type f -o -type l -o -name '*vantor*' \) -print)
[ -z "$left" ] || fail "after uninstall there are still: $left"

# 2. make deb's way.
cpack --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$(ls "$tmp"/package/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package made"
info=$(dpkg-deb --info "$deb") || fail "dpkg-deb --info"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libsdl2-2.0-0 libglew2 libopenxr-loader1; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -q '^ Section: games' <<<"$info" || fail "section: $info"
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/games/vantor-vr ./usr/share/applications/vantor-vr.desktop ./usr/share/man/man6/vantor-vr.6.gz \
         ./usr/share/doc/vantor-vr/copyright; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done
grep -q ' ./usr/local' <<<"$contents" && fail "the package installs below /usr/local"
dpkg-deb -x "$deb" "$tmp/unpacked" || fail "dpkg-deb -x"
"$tmp/unpacked/usr/games/vantor-vr" --help >/dev/null 2>&1 || fail "the packaged program's --help"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log"; fail "lintian found errors"; }
  cat "$tmp/lintian.log"
else
  echo "lintian is not installed: the package was not checked by it (tools/install-deps.sh installs it)"
fi
echo ok
