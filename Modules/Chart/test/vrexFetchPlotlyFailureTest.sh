#!/bin/sh
# scripts/fetch-plotly.sh (run on a copy of the tree) when npm cannot reach
# its registry: a refused local port, so no network is used. The script
# ends with 1, npm's own error is on standard error, followed by the
# script's line naming the package, and no download folder is left.
# Argument: the source tree. Without npm the test is skipped (77): the
# script would install Debian's npm.
set -u
SOURCE_ROOT=$1
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed"
  exit 77
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/root/scripts" "$WORK/root/Modules/Chart"
cp "$SOURCE_ROOT/scripts/fetch-plotly.sh" "$WORK/root/scripts/"
cp "$SOURCE_ROOT/Modules/Chart/plotly.js.integrity" "$WORK/root/Modules/Chart/"

npm_config_registry=http://127.0.0.1:9/ npm_config_fetch_retries=0 npm_config_cache="$WORK/cache" \
  npm_config_update_notifier=false sh "$WORK/root/scripts/fetch-plotly.sh" >"$WORK/out" 2>"$WORK/err"
rc=$?

fail=0
check() {
  if ! eval "$1"; then
    echo "FAILED: $2"
    fail=1
  fi
}
check '[ "$rc" -eq 1 ]' "exit code $rc, not 1"
check 'grep -q "ECONNREFUSED" "$WORK/err"' "npm's error is not on standard error"
check '[ "$(tail -n 1 "$WORK/err")" = "fetch-plotly: npm could not fetch plotly.js@1.44.1 (npm'"'"'s message is above); nothing was kept" ]' \
  "the last line does not name the package"
check '[ ! -e "$WORK/root/.downloads/plotly.js-1.44.1" ]' "the download folder was left"
if [ "$fail" -ne 0 ]; then
  echo "--- standard output"; cat "$WORK/out"
  echo "--- standard error"; cat "$WORK/err"
fi
exit "$fail"
