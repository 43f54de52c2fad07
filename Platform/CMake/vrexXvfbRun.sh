#!/bin/bash
# Usage: vrexXvfbRun.sh <default screenshot folder> <program> [arguments...]
#
# Runs one test program on a virtual X display of its own with Mesa's
# software rasteriser.
# - The server runs with -noreset: without it Xvfb resets when its last
#   client disconnects, and a program that opens windows one after another
#   loses its connection ("bad X server connection").
# - xvfb-run -a looks for a free display from a random start, so that
#   programs started at the same moment by different test runs rarely try
#   the same display (within one ctest run the xvfb tests share a resource
#   lock and never start together).
# - VREX_TEST_SCREENSHOT_DIR keeps the caller's value, else the default.
# - VREX_XVFB_SCREEN (WIDTHxHEIGHTxDEPTH) sets the screen, else 1280x1024x24.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 <default screenshot folder> <program> [arguments...]" >&2
  exit 2
fi
export VREX_TEST_SCREENSHOT_DIR="${VREX_TEST_SCREENSHOT_DIR:-$1}"
shift
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb
start=$((100 + RANDOM % 800))
exec xvfb-run -n "$start" -a -s "-screen 0 ${VREX_XVFB_SCREEN:-1280x1024x24} -noreset" "$@"
