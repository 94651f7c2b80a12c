#!/usr/bin/env bash
# Installs what is missing, builds (with the sample disc), and runs GameDebug headless on the
# sample disc for VQ_FRAMES frames (default 300 here). The last line is the game's summary. With
# VQ_AUDIO_WAV naming a file, the game's mixed sound is captured into it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
export VQ_FRAMES=${VQ_FRAMES:-300}
export VQ_DISC=${VQ_DISC:-$PWD/build/disc}
exec build/bin/GameDebug
