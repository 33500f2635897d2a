#!/usr/bin/env bash
# Installs what is missing, builds Kite and Tonvale twice (normal, then with ASan + UBSan)
# and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

echo "== normal build"
run_build build
echo "== sanitizer build (ASan + UBSan)"
run_build build-asan -DKITE_SANITIZE=ON
