#!/bin/sh
# Cross-builds libjpeg-turbo, libogg and libvorbis for i686 mingw-w64 from
# Debian's own source packages into $JEXAL_DEPS_DIR (default
# ~/.cache/jexal/deps).  Nothing of their source enters the work tree.  Each
# library is built only when its static archive is missing from the cache.
#   sh scripts/build-deps.sh --source-entries   prints the deb-src entries it
#   would add (made from the machine's apt sources) and does nothing else.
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

# The apt configuration the entries come from (a test points it elsewhere)
# and the release the machine runs.
APT_ETC="${JEXAL_APT_ETC:-/etc/apt}"
RELEASE="${JEXAL_RELEASE:-$(. /etc/os-release 2>/dev/null && echo "$VERSION_CODENAME")}"

# Active source files: sources.list, sources.list.d/*.list, *.sources.
has_source_entries() {
    grep -qs '^deb-src[[:space:]]' "$APT_ETC/sources.list" "$APT_ETC"/sources.list.d/*.list && return 0
    for f in "$APT_ETC"/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; found = 0 }
             { enabled = 1; src = 0
               n = split($0, lines, "\n")
               for (i = 1; i <= n; i++) {
                   if (lines[i] ~ /^Types:/ && lines[i] ~ /[[:space:]]deb-src([[:space:]]|$)/) src = 1
                   if (tolower(lines[i]) ~ /^enabled:[[:space:]]*no/) enabled = 0
               }
               if (src && enabled) found = 1 }
             END { exit found ? 0 : 1 }' "$f" && return 0
    done
    return 1
}

# deb822 stanzas of deb-src entries made from the machine's deb entries.
source_entries() {
    for f in "$APT_ETC"/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v release="$RELEASE" '
            BEGIN { RS = "" }
            {
                types = ""; uris = ""; suites = ""; comps = ""; enabled = 1; key = ""; field = ""
                n = split($0, lines, "\n")
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^#/) continue
                    if (line ~ /^[ \t]/) {   # continuation of the field before
                        if (field == "signed-by") key = key "\n" line
                        continue
                    }
                    field = tolower(substr(line, 1, index(line, ":") - 1))
                    value = substr(line, index(line, ":") + 1)
                    sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
                    if (field == "types") types = " " value " "
                    else if (field == "uris") uris = value
                    else if (field == "suites") suites = value
                    else if (field == "components") comps = " " value " "
                    else if (field == "enabled" && tolower(value) == "no") enabled = 0
                    else if (field == "signed-by") key = value
                }
                if (!enabled || types !~ / deb / || comps !~ / main / || uris == "") next
                m = split(suites, s, /[ \t]+/); keep = ""
                for (j = 1; j <= m; j++)
                    if (s[j] == release || s[j] == release "-updates") keep = keep (keep == "" ? "" : " ") s[j]
                if (keep == "") next
                printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n", uris, keep
                if (key != "") printf "Signed-By: %s\n", key
                printf "\n"
            }' "$f"
    done
    for f in "$APT_ETC/sources.list" "$APT_ETC"/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v release="$RELEASE" '
            $1 != "deb" { next }
            {
                key = ""; i = 2
                if ($2 ~ /^\[/) {   # options up to the closing bracket
                    for (; i <= NF; i++) {
                        if ($i ~ /^\[?signed-by=/) { key = $i; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
                        if ($i ~ /\]$/) { i++; break }
                    }
                }
                uri = $i; suite = $(i + 1); main = 0
                for (j = i + 2; j <= NF; j++) if ($j == "main") main = 1
                if (!main || (suite != release && suite != release "-updates")) next
                printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n", uri, suite
                if (key != "") printf "Signed-By: %s\n", key
                printf "\n"
            }' "$f"
    done
}

need=
[ -f "$DEPS/lib/libjpeg.a" ] || need="$need libjpeg-turbo"
[ -f "$DEPS/lib/libogg.a" ] || need="$need libogg"
[ -f "$DEPS/lib/libvorbis.a" ] && [ -f "$DEPS/lib/libvorbisfile.a" ] || need="$need libvorbis"
[ -n "$need" ] || [ "$1" = "--source-entries" ] || exit 0

# Source packages need deb-src entries.  They are made from the machine's
# own entries for its Debian release (whatever mirror it uses): each deb
# entry of the release or its updates suite with the main component gives a
# deb-src entry with the same address and key.
if [ "$1" != "--source-entries" ] && has_source_entries; then :; else
    entries=$(source_entries)
    if [ "$1" = "--source-entries" ]; then
        printf '%s\n' "$entries"
        exit 0
    fi
    if [ -z "$entries" ]; then
        echo "build-deps: no Debian $RELEASE entry with component main in $APT_ETC to take a deb-src entry from" >&2
        exit 1
    fi
    echo "build-deps: enabling deb-src"
    printf '%s\n' "$entries" | $SUDO sh -c "cat > '$APT_ETC/sources.list.d/jexal-src.sources'"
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
