#!/bin/sh
# The main job on the sample content: a dedicated engine started in a fresh
# copy of the sample data tree (build/sample), which executes its
# configuration files, runs frames for a few seconds and quits.  Prints the
# console log; exits with the engine's status.
# Usage: sh scripts/run-sample.sh [extra start-up commands, e.g. +set developer 1]
set -e
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${JEXAL_BUILD_DIR:-build}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
if [ ! -f "$BUILD/jexal3.exe" ]; then
    echo "run-sample: $BUILD/jexal3.exe is missing; run sh scripts/build.sh first" >&2
    exit 1
fi
RUN="$BUILD/sample-run"
rm -rf "$RUN"
mkdir -p "$RUN"
cp -R "$BUILD/sample/basej3" "$RUN/basej3"

. scripts/wine-env.sh
# (A wine server that already runs for this prefix is fine.)
wine_env_start || true
trap wine_env_stop EXIT INT TERM

# About 500 dedicated frames (each a 1 ms frame after the platform's 5 ms
# rest), then an orderly quit.
set +e
(cd "$RUN" && timeout 120 "$ROOT/scripts/wine-run" "$BUILD/jexal3.exe" \
    +set dedicated 1 +set logfile 2 "$@" +wait 500 +quit) </dev/null >/dev/null 2>&1
rc=$?
set -e
echo "---- $RUN/basej3/jconsole.log"
cat "$RUN/basej3/jconsole.log" 2>/dev/null || echo "(no log written)"
echo "---- engine exit status: $rc"
exit $rc
