#!/bin/sh
# Configures and builds the whole tree into ./build (override with BUILD_DIR).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-"$ROOT/build"}
JOBS=${JOBS:-$(nproc)}
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DCMAKE_INSTALL_PREFIX="${INSTALL_PREFIX:-$ROOT/install}" "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
