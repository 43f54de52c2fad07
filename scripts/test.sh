#!/bin/sh
# Installs what is missing, builds everything and runs every test with CTest.
# Prints the time of each phase (install, build, test) once the tests are done.
# Arguments go to the configure step (scripts/build.sh).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-"$ROOT/build"}
export BUILD_DIR

started=$(date +%s)
"$ROOT/scripts/install-deps.sh"
installed=$(date +%s)
echo "test.sh: install phase took $((installed - started)) s"
"$ROOT/scripts/build.sh" "$@"
built=$(date +%s)
echo "test.sh: build phase took $((built - installed)) s"

export QT_QPA_PLATFORM=offscreen
log=$(mktemp)
trap 'rm -f "$log" "$log.status"' EXIT
# One "cpu" slot per job for the tests that compute, as many "display" slots
# (at most four: each holds a whole workbench) for the tests of the real
# program under a virtual display, which mostly wait and so run beside them
# (see CRG_CPU_TEST_PROPERTIES in cmake/CRGMacros.cmake).
jobs=${JOBS:-$(nproc)}
displays=$jobs
if [ "$displays" -gt 4 ]; then
  displays=4
fi
resources="$BUILD_DIR/ctest-resources.json"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}], "display": [{"id": "0", "slots": %d}]}]}\n' \
  "$jobs" "$displays" >"$resources"
{
  status=0
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$((jobs + displays))" --resource-spec-file "$resources" \
    --timeout 600 || status=$?
  echo "$status" >"$log.status"
} 2>&1 | tee "$log"
status=$(cat "$log.status")
tested=$(date +%s)
echo "test.sh: test phase took $((tested - built)) s"
echo "test.sh: phases: install $((installed - started)) s, build $((built - installed)) s, test $((tested - built)) s"
# The ten slowest tests of this run, from CTest's result lines
# ("  3/20 Test  #3: Name ....   Passed    1.23 sec"), so that a slow one shows
# in the log.
echo "test.sh: the ten slowest tests:"
awk '/ Test +#[0-9]+: / && $NF == "sec" {
       for (i = 1; i < NF; ++i) if ($i ~ /^#[0-9]+:$/) { printf "%10.2f s  %s\n", $(NF - 1), $(i + 1); break }
     }' "$log" | sort -r -n | head -n 10 || true
# CTest's own summary stays the last lines of the log.
grep -E "tests passed|tests failed|Total Test time" "$log" | tail -n 2 || true
exit "$status"
