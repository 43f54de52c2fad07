#!/bin/sh
# Installs the Debian 12 packages the build and the tests need; only what is missing.
set -eu

PACKAGES="
build-essential cmake ninja-build ccache git pkg-config file
libgtest-dev libgmock-dev googletest libbenchmark-dev
libinsighttoolkit5-dev libgdcm-dev libgdcm-tools dcmtk
libvtk9-dev libvtk9-qt-dev
qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools qtwebengine5-dev libqt5webchannel5-dev libqt5svg5-dev
libqwt-qt5-dev
libboost-dev libboost-filesystem-dev libboost-program-options-dev
libfftw3-dev libeigen3-dev libpoco-dev libexpat1-dev zlib1g-dev libpng-dev libjpeg-dev libtiff-dev nlohmann-json3-dev libseccomp-dev
xvfb xauth libxml2-utils time util-linux teem-apps
insighttoolkit5-examples mricron-data libnifti-dev python3-pydicom python3
python3-numpy python3-scipy python3-nibabel python3-pil python3-tifffile
libtiff-tools imagemagick dcmtk libjpeg-turbo-progs
graphicsmagick libvips-tools netpbm mrtrix3
"

# Callers that need more (the fuzzing campaign: clang and its runtimes) name
# those packages in EXTRA_PACKAGES.
PACKAGES="$PACKAGES ${EXTRA_PACKAGES:-}"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  echo "install-deps: all packages present"
  exec "$(dirname "$0")/fetch-plotly.sh"
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
# Charts draw with plotly.js from the npm registry (not a Debian package).
exec "$(dirname "$0")/fetch-plotly.sh"
