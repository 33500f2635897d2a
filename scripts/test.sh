#!/usr/bin/env bash
# Installs what is missing, builds Kite and Tonvale and runs the tests:
#   build-asan   GCC, AddressSanitizer + UndefinedBehaviorSanitizer, every target (the game, every
#                test program, the fuzz replays, the tools and benchmarks): runs every test.
#   build-clang  clang, no sanitizer, every target too, so that both compilers take the whole
#                tree; runs the test programs labelled "plain": the code the sanitizer build
#                compiles out or skips (its allocator replaces glibc's heap and the armatures'
#                slab allocator) runs here.
#   build-gcc    GCC, no sanitizer, only the test programs labelled "plain" (the target
#                kite_tests_plain): runs them, so that the plain code also runs as the compiler
#                of the game and the benchmarks builds it.
#   build-tsan   GCC, ThreadSanitizer, only the test programs labelled "http": the HTTP tests,
#                whose transfers run on threads of their own.
# Each stage prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
stage_started=$SECONDS
stage_name=""
stage() {
  if [ -n "$stage_name" ]; then
    echo "== $stage_name: $((SECONDS - stage_started)) s"
  fi
  stage_name=$1
  stage_started=$SECONDS
  [ -z "$stage_name" ] || echo "== $stage_name ($(date -u +%H:%M:%S))"
}

stage "install"
# A sound server of the tests' own: the sound output is tried against one with and without a sink.
# Not where PipeWire serves PulseAudio's clients: the two packages exclude each other.
test_packages=()
if ! dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null | grep -q "install ok installed"; then
  test_packages+=(pulseaudio)
fi
bash scripts/install-deps.sh "${test_packages[@]}"

jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
# Mesa's software rasterizer draws on the calling thread: ctest already runs one test program per
# core, and rasterizer threads of their own would only compete with the other programs (on two
# cores the drawing tests take a fifth to a half less time).
export LP_NUM_THREADS=0

# Every build: one compile per batch of a folder's sources (unity build), line tables only as
# debug information (enough for the sanitizers' stack traces), the LLVM linker, and every
# compiler warning an error.
build_options=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
  -DKITE_WERROR=ON)

# configure <folder> <C compiler> <C++ compiler> [options...]: the compilers take effect when the
# folder is new (CMake keeps the ones it found first).
configure() {
  local dir=$1 cc=$2 cxx=$3; shift 3
  CC=$cc CXX=$cxx cmake -S . -B "$dir" "${build_options[@]}" "$@" > /dev/null
}

# Each test program runs as shards of many cases, one process each, the costliest
# started first (kite_test_folder in cmake/KiteTargets.cmake).
run_tests() {
  local dir=$1; shift
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 "$@"
}

stage "TLS check"
# TLS peer and host verification is never switched off.
if grep -rnE 'SSL_VERIFY(PEER|HOST)[^;]*[^0-9]0L?\)' engine extensions game tools; then
  echo "test.sh: TLS verification switched off in the code above" >&2
  exit 1
fi
# No include goes against the layers of the engine and of the game.
python3 scripts/check-layers.py

stage "sanitizer build (GCC, ASan + UBSan)"
configure build-asan gcc g++ -DKITE_SANITIZE=ON
cmake --build build-asan -j "$jobs"
stage "sanitizer build: every test"
run_tests build-asan

stage "clang build (no sanitizer, every target)"
configure build-clang clang clang++
cmake --build build-clang -j "$jobs"
stage "clang build: tests labelled plain"
run_tests build-clang -L plain

# A plain test whose program kite_tests_plain misses fails here as not found, rather than being
# left out.
stage "GCC build (no sanitizer, label plain)"
configure build-gcc gcc g++
cmake --build build-gcc -j "$jobs" --target kite_tests_plain
stage "GCC build: tests labelled plain"
run_tests build-gcc -L plain

stage "thread sanitizer build (GCC, label http)"
configure build-tsan gcc g++ -DKITE_TSAN=ON
cmake --build build-tsan -j "$jobs" --target kite_tests_http
stage "thread sanitizer build: tests labelled http"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests build-tsan -L http

stage ""
echo "== test.sh: all stages in $((SECONDS - started)) s"
