#!/bin/sh
# Configures the tree into ./build (override with BUILD_DIR) and builds it:
# everything, or only the targets named in BUILD_TARGETS (for example
# "product": the libraries, plug-ins and programs that get installed, without
# tests, benchmarks and fuzzers). Extra arguments go to the configure step.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-"$ROOT/build"}
JOBS=${JOBS:-$(nproc)}
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DCMAKE_INSTALL_PREFIX="${INSTALL_PREFIX:-$ROOT/install}" "$@"
targets=
for target in ${BUILD_TARGETS:-}; do
  targets="$targets --target $target"
done
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j "$JOBS" $targets
