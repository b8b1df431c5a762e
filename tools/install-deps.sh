#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libsdl2-dev libglew-dev libgl-dev libopenxr-dev libopenxr-loader1 openxr-layer-corevalidation
  googletest libgtest-dev libbenchmark-dev zlib1g-dev
  xvfb xauth libgl1-mesa-dri x11-utils xdotool imagemagick openbox
  binutils-m68k-linux-gnu gcc-m68k-linux-gnu
  dpkg-dev lintian desktop-file-utils man-db xz-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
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
