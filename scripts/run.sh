#!/usr/bin/env bash
# Installs what is missing, builds the programs and the sample disc (not the tests or the
# benchmarks: scripts/test.sh builds those), and runs GameDebug headless on the sample disc for
# VQ_FRAMES frames (default 300 here). The last line is the game's summary.
# VQ_JOBS: the build's parallel jobs (default: every core); VQ_BUILD_DIR: the build folder
# (default: build); VQ_BUILD=0 runs what is already built without installing or building.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VQ_BUILD_DIR:-build}
if [ "${VQ_BUILD:-1}" != "0" ]; then
  bash scripts/install-deps.sh
  if [ ! -f "$dir/build.ninja" ]; then
    echo "run.sh: the first build takes several minutes; later runs build only what changed" >&2
  fi
  cmake -S . -B "$dir" -G Ninja >/dev/null
  cmake --build "$dir" -j "${VQ_JOBS:-$(nproc)}" --target GameDebug GameOptimized Kellomat SampleDisc
fi
export VQ_FRAMES=${VQ_FRAMES:-300}
case $dir in
  /*) ;;
  *) dir=$PWD/$dir ;;
esac
export VQ_DISC=${VQ_DISC:-$dir/disc}
exec "$dir/bin/GameDebug"
