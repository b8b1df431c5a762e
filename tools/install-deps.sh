#!/usr/bin/env bash
# Installs the Debian packages that are missing, in two lists:
#   tools/install-deps.sh run    what building and running the program need (make run)
#   tools/install-deps.sh test   that and the test tools (make test; the default)
set -euo pipefail
what="${1:-test}"

# Building and running: the compiler and make, CMake, SDL2, GLEW, OpenGL, zlib, the
# OpenXR loader.
run_packages=(
  g++ make cmake
  libsdl2-dev libglew-dev libgl-dev zlib1g-dev libopenxr-dev libopenxr-loader1
)
# Without a display, make run shows the program under a private X server
# (tools/run-headless.sh: Xvfb, xdotool for the keys, Mesa's software drivers).
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  run_packages+=(xvfb xdotool libgl1-mesa-dri)
fi
# The tests: the sanitizer build, GoogleTest and Google Benchmark, the 68000 cross
# compiler that checks the demo guest's image against its sources, X tools that drive
# and read the window, a window manager, the OpenXR validation layer, the packaging checks.
test_packages=(
  build-essential pkg-config clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri x11-utils xdotool imagemagick openbox openxr-layer-corevalidation
  binutils-m68k-linux-gnu gcc-m68k-linux-gnu
  dpkg-dev lintian desktop-file-utils man-db xz-utils
)

case "$what" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: tools/install-deps.sh [run | test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    case " ${missing[*]} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "error: these packages are missing and I cannot install them: ${missing[*]}" >&2
  echo "       run this as root, or install sudo, or install them yourself with apt-get" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
