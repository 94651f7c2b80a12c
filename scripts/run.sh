#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game headless on the sample
# disc for VQ_FRAMES frames (default 300). Until the engine's start-up lands,
# it builds everything and runs what exists: the benchmarks of the foundation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
export VQ_FRAMES=${VQ_FRAMES:-300}
if [ -x build/bin/GameDebug ]; then
  exec build/bin/GameDebug
fi
echo "GameDebug is not built yet; running the foundation benchmark instead"
exec build/bin/FoundationBench --benchmark_min_time=0.05
