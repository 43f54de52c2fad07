#!/bin/sh
# Installs what is missing, builds what the installation holds (the target
# "product": libraries, algorithm libraries, plug-ins, the workbench and the
# command-line programs; no tests, benchmarks or fuzzers) in ./build, installs
# it into ./install and starts the workbench from there with the script's
# arguments:
#
#   scripts/run.sh [files...] [options]            on the desktop
#   scripts/run.sh --screenshot FILE [files...]    headless: writes the main
#                                                  window as a PNG and ends
#
# The headless run uses the display when there is one, else a virtual one
# (xvfb-run with Mesa's software rasteriser); the script ends with the
# program's exit code. "install/bin/VrexWorkbench --help" lists the options.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PREFIX=${INSTALL_PREFIX:-"$ROOT/install"}
"$ROOT/scripts/install-deps.sh"
BUILD_TARGETS=product "$ROOT/scripts/build.sh"
cmake --install "${BUILD_DIR:-$ROOT/build}" >/dev/null
echo "Installed into $PREFIX"

program="$PREFIX/bin/VrexWorkbench"
headless=no
for argument in "$@"; do
  case "$argument" in
    --screenshot | --screenshot=*) headless=yes ;;
  esac
done
display=${DISPLAY:-}${WAYLAND_DISPLAY:-}

if [ -n "$display" ]; then
  exec "$program" "$@"
fi
if [ "$headless" = yes ]; then
  exec env LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1200x24" "$program" "$@"
fi
cat >&2 <<MESSAGE
There is no display to show the workbench on. Run it headless, writing the
main window as a PNG once the data is shown:

  scripts/run.sh --screenshot out.png --no-intro /usr/share/mricron/templates/ch2.nii.gz

or start it yourself under a virtual display:

  xvfb-run -a -s "-screen 0 1600x1200x24" $program --screenshot out.png --no-intro [files...]
MESSAGE
exit 1
