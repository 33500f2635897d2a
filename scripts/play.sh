#!/usr/bin/env bash
# Installs what is missing, builds Tonvale and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKITE_BUILD_TESTS=OFF > /dev/null
cmake --build build-release -j "$(nproc)" --target tonvale
exec build-release/game/tonvale "$@"
