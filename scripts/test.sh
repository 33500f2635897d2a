#!/usr/bin/env bash
# Installs what is missing, builds Kite and Tonvale twice (normal, then with ASan + UBSan)
# and runs every test in both builds; then builds the HTTP test programs with ThreadSanitizer
# and runs them (label "http").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
# Mesa's software rasterizer draws on the calling thread: ctest already runs one test program per
# core, and rasterizer threads of their own would only compete with the other programs (on two
# cores the drawing tests take a fifth to a half less time).
export LP_NUM_THREADS=0

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

# TLS peer and host verification is never switched off.
if grep -rnE 'SSL_VERIFY(PEER|HOST)[^;]*[^0-9]0L?\)' engine extensions game tools; then
  echo "test.sh: TLS verification switched off in the code above" >&2
  exit 1
fi
# No include goes against the layers of the engine and of the game.
python3 scripts/check-layers.py

echo "== normal build"
run_build build
echo "== sanitizer build (ASan + UBSan)"
run_build build-asan -DKITE_SANITIZE=ON
echo "== thread sanitizer build (HTTP tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKITE_TSAN=ON > /dev/null
cmake --build build-tsan -j "$jobs" --target kite_http_tests game_http_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -L http -j "$jobs" --output-on-failure --timeout 300
