#!/bin/sh
# Installs what is missing, builds everything and runs every test
# (unit tests under Wine, end-to-end runs of the real executable, reference
# model checks).  Exit status 0 only when every test passes.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
sh scripts/build.sh
BUILD="${JEXAL_BUILD_DIR:-build}"
# What the previous run's tests left behind (data trees of the end-to-end
# runs, scratch directories of failed unit tests) goes now: kept until here
# for a look, it would otherwise pile up run after run.
rm -rf "$BUILD/e2e-runs" "$BUILD/scratch"
. scripts/wine-env.sh
wine_env_start
trap wine_env_stop EXIT INT TERM
set +e
# --test-load holds new tests back while the machine is already busier than
# its cores (other builds or test runs beside this one): the end-to-end
# runs keep real-time paces that an overloaded machine can't give them.
ctest --test-dir "$BUILD" -j"$(nproc)" --test-load "$(nproc)" --output-on-failure --timeout 900 "$@"
rc=$?
exit $rc
