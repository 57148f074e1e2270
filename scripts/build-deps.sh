#!/bin/sh
# Cross-builds libjpeg-turbo, libogg and libvorbis for i686 mingw-w64 from
# Debian's own source packages into $JEXAL_DEPS_DIR (default
# ~/.cache/jexal/deps).  Nothing of their source enters the work tree.  Each
# library is built only when its static archive is missing from the cache.
set -e
DEPS="${JEXAL_DEPS_DIR:-$HOME/.cache/jexal/deps}"
WORK="${JEXAL_DEPS_WORK:-$HOME/.cache/jexal/deps-src}"
HOST=i686-w64-mingw32
CC=$HOST-gcc-posix
export CC
CFLAGS="-O2 -msse2 -mfpmath=sse"
export CFLAGS

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

need=
[ -f "$DEPS/lib/libjpeg.a" ] || need="$need libjpeg-turbo"
[ -f "$DEPS/lib/libogg.a" ] || need="$need libogg"
[ -f "$DEPS/lib/libvorbis.a" ] && [ -f "$DEPS/lib/libvorbisfile.a" ] || need="$need libvorbis"
[ -n "$need" ] || exit 0

# Source packages need deb-src entries.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    echo "build-deps: enabling deb-src"
    $SUDO sh -c 'cat > /etc/apt/sources.list.d/jexal-src.sources' <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    $SUDO apt-get update -qq
fi

mkdir -p "$DEPS" "$WORK"
cd "$WORK"

fetch() {  # $1 = source package; leaves the unpacked directory name in $SRCDIR
    if ! ls -d "$1"-*/ >/dev/null 2>&1; then
        apt-get source -qq --download-only "$1" >/dev/null
        dpkg-source -x --no-check "$(ls "$1"_*.dsc | head -n1)" >/dev/null
    fi
    SRCDIR="$WORK/$(ls -d "$1"-*/ | head -n1)"
}

for pkg in $need; do
    echo "build-deps: building $pkg"
    case $pkg in
    libjpeg-turbo)
        fetch libjpeg-turbo
        rm -rf "$WORK/build-jpeg" && mkdir -p "$WORK/build-jpeg" && cd "$WORK/build-jpeg"
        cmake "$SRCDIR" -G "Unix Makefiles" \
            -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=i686 \
            -DCMAKE_C_COMPILER=$CC -DCMAKE_RC_COMPILER=$HOST-windres \
            -DCMAKE_INSTALL_PREFIX="$DEPS" -DCMAKE_BUILD_TYPE=Release \
            -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
            -DWITH_SIMD=OFF -DWITH_JPEG8=OFF -DCMAKE_C_FLAGS="$CFLAGS" >/dev/null
        make -j"$(nproc)" jpeg-static >build.log 2>&1 || { tail -40 build.log; exit 1; }
        mkdir -p "$DEPS/lib" "$DEPS/include"
        cp libjpeg.a "$DEPS/lib/libjpeg.a"
        cp "$SRCDIR/jpeglib.h" "$SRCDIR/jmorecfg.h" "$SRCDIR/jerror.h" jconfig.h "$DEPS/include/"
        cd "$WORK"
        ;;
    libogg)
        fetch libogg
        rm -rf "$WORK/build-ogg" && mkdir -p "$WORK/build-ogg" && cd "$WORK/build-ogg"
        "$SRCDIR/configure" --host=$HOST --prefix="$DEPS" --disable-shared --enable-static >/dev/null
        make -j"$(nproc)" >build.log 2>&1 && make install >>build.log 2>&1 || { tail -40 build.log; exit 1; }
        cd "$WORK"
        ;;
    libvorbis)
        fetch libvorbis
        rm -rf "$WORK/build-vorbis" && mkdir -p "$WORK/build-vorbis" && cd "$WORK/build-vorbis"
        "$SRCDIR/configure" --host=$HOST --prefix="$DEPS" --disable-shared --enable-static \
            --with-ogg="$DEPS" --disable-docs --disable-examples --disable-oggtest >/dev/null
        make -j"$(nproc)" >build.log 2>&1 && make install >>build.log 2>&1 || { tail -40 build.log; exit 1; }
        cd "$WORK"
        ;;
    esac
done
# libvorbis needs libogg first: the loop order above builds jpeg, ogg, vorbis.
echo "build-deps: libraries ready in $DEPS"
