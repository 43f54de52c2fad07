#!/bin/bash
# Usage: vrexXvfbRun.sh <default screenshot folder> <program> [arguments...]
#
# Runs one test program on a virtual X display of its own with Mesa's
# software rasteriser, and ends that display with the program.
# - The server picks a free display number itself (Xvfb -displayfd): it
#   takes the first number whose lock file it can create, so that programs
#   started at the same moment (xvfb tests run beside each other under
#   ctest -j, other test runs of the machine, a program that starts the
#   workbench under a display of its own) never try the same display.
# - The server runs with -noreset: without it Xvfb resets when its last
#   client disconnects, and a program that opens windows one after another
#   loses its connection ("bad X server connection").
# - VREX_TEST_SCREENSHOT_DIR keeps the caller's value, else the default.
# - VREX_XVFB_SCREEN (WIDTHxHEIGHTxDEPTH) sets the screen, else 1280x1024x24.
# The program's exit status is the script's; a server that does not start
# is reported with its own messages (exit status 3).
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 <default screenshot folder> <program> [arguments...]" >&2
  exit 2
fi
export VREX_TEST_SCREENSHOT_DIR="${VREX_TEST_SCREENSHOT_DIR:-$1}"
shift
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d "${TMPDIR:-/tmp}/vrexXvfbRun.XXXXXX") || exit 3
server=
program=
finish() {
  if [ -n "$program" ]; then
    kill -TERM "$program" 2>/dev/null
  fi
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

mkfifo "$work/display" || exit 3
Xvfb -displayfd 3 -nolisten tcp -screen 0 "${VREX_XVFB_SCREEN:-1280x1024x24}" -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
server=$!
# The server writes its display number once it accepts connections; it
# closes the pipe without a number when it could not start.
number=
read -r -t 60 number <"$work/display"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "$0: Xvfb did not start a display within 60 s:" >&2
  cat "$work/xvfb.log" >&2
  exit 3
fi
export DISPLAY=":$number"
# An explicit standard input: a background job would otherwise get /dev/null.
"$@" <&0 &
program=$!
wait "$program"
status=$?
program=
exit "$status"
