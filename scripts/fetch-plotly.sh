#!/bin/sh
# Fetches plotly.js 1.44.1, the chart library's page script, from the npm
# registry into .downloads/plotly.js-1.44.1/ (git ignores it; the build reads
# package/dist/plotly.min.js and package/LICENSE from there).
# - npm pack downloads the published tarball and runs no package scripts.
# - The tarball must match the SHA-512 integrity value pinned in
#   Modules/Chart/plotly.js.integrity; otherwise nothing is unpacked.
# - Without npm on the path, Debian's npm package is installed (an npm that
#   comes with an installed Node.js is used as it is: Debian's package would
#   collide with it).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
VERSION=1.44.1
DEST="$ROOT/.downloads/plotly.js-$VERSION"
TARBALL="$DEST/plotly.js-$VERSION.tgz"
PINNED=$(tr -d ' \n' < "$ROOT/Modules/Chart/plotly.js.integrity")

# Hex digest of an npm integrity value "sha512-<base64>".
pinned_hex() {
  printf '%s' "${PINNED#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n'
}

tarball_matches() {
  [ -f "$TARBALL" ] && [ "$(sha512sum "$TARBALL" | cut -d' ' -f1)" = "$(pinned_hex)" ]
}

if tarball_matches && [ -f "$DEST/package/dist/plotly.min.js" ] && [ -f "$DEST/package/LICENSE" ]; then
  echo "fetch-plotly: plotly.js $VERSION present"
  exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "fetch-plotly: installing Debian's npm"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends npm ca-certificates
fi

rm -rf "$DEST"
mkdir -p "$DEST"
echo "fetch-plotly: npm pack plotly.js@$VERSION"
# npm's own error (no network, a certificate problem, an unknown version)
# reaches standard error as npm words it; its list of the packed files and
# the tarball's name do not.
if ! (cd "$DEST" && npm pack "plotly.js@$VERSION" --ignore-scripts --loglevel=error >/dev/null); then
  rm -rf "$DEST"
  echo "fetch-plotly: npm could not fetch plotly.js@$VERSION (npm's message is above); nothing was kept" >&2
  exit 1
fi
if ! tarball_matches; then
  rm -rf "$DEST"
  echo "fetch-plotly: the downloaded plotly.js-$VERSION.tgz does not match the pinned integrity" >&2
  echo "  $PINNED (Modules/Chart/plotly.js.integrity); nothing was kept" >&2
  exit 1
fi
tar -xzf "$TARBALL" -C "$DEST" package/dist/plotly.min.js package/LICENSE
echo "fetch-plotly: plotly.js $VERSION in $DEST"
