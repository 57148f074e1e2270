#!/bin/sh
# Installs what a fresh Debian 12 machine lacks to build and test the engine,
# then cross-builds the third-party libraries that have no mingw package into
# the cache outside the work tree.  Safe to run again: it only adds what is
# missing.  Run as root (or with sudo available).
set -e
cd "$(dirname "$0")/.."

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

PKGS="cmake ninja-build make git python3 ca-certificates dpkg-dev
      g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
      libz-mingw-w64-dev googletest
      wine wine32:i386 xvfb xauth libgl1-mesa-dri:i386 libgl1:i386 libglx-mesa0:i386
      iproute2 util-linux procps pulseaudio xdotool ffmpeg"

missing=
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    if ! dpkg --print-foreign-architectures | grep -q i386; then
        $SUDO dpkg --add-architecture i386
    fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

sh scripts/build-deps.sh
