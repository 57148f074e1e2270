#!/bin/sh
# Configures and builds the engine, its tests and the sample content.
set -e
cd "$(dirname "$0")/.."
BUILD="${JEXAL_BUILD_DIR:-build}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" -j"$(nproc)"
