#!/bin/sh
# Builds and runs every benchmark program under Wine; each prints its own
# ratios (engine against a reference measured in the same run).
set -e
cd "$(dirname "$0")/.."
sh scripts/build.sh
BUILD="${JEXAL_BUILD_DIR:-build}"
. scripts/wine-env.sh
wine_env_start
trap wine_env_stop EXIT INT TERM
for b in "$BUILD"/bench/bench_*.exe; do
    [ -e "$b" ] || continue
    echo "== $(basename "$b" .exe)"
    (cd "$BUILD" && timeout 600 "$OLDPWD/scripts/wine-run" "$OLDPWD/$b" "$@") || echo "(failed: $?)"
done
