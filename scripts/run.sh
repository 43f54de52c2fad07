#!/bin/sh
# Installs what is missing, builds everything and installs it into ./install.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
cmake --install "${BUILD_DIR:-$ROOT/build}"
echo "Installed into ${INSTALL_PREFIX:-$ROOT/install}"
