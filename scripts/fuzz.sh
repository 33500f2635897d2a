#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang, libFuzzer, ASan and UBSan in build-fuzz
# and fuzzes each one for a while, starting from its seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 300); TARGET names (image, plist, ...) pick some, default all.
# FUZZ_JOBS targets run at once (default 4). New inputs that reach new code go to
# build-fuzz/corpus/<target>/, never into the repository's corpus; a crash or a broken
# property stops that target and leaves its input as build-fuzz/findings/<target>/crash-*
# (or leak-*, timeout-*, oom-*). The script fails when any target did.
# To keep a finding once it is fixed: copy it to tests/fuzz/<target>/corpus/regress-<what>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
shift || true
jobs=${FUZZ_JOBS:-4}
build=build-fuzz

# The build's packages (clang among them) and clang's runtimes, libFuzzer's among them.
bash scripts/install-deps.sh libclang-rt-dev

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKITE_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
cmake --build "$build" --target kite_fuzz_targets -j 4

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/*/; do
    [ -f "$dir/fuzz.cpp" ] && targets+=("$(basename "$dir")")
  done
fi

run_target() {
  local name=$1
  local work="$build/corpus/$name" findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  # -close_fd_mask=1 hides the engine's log lines on stdout; errors still reach stderr.
  local status=0
  "$build/tests/fuzz/fuzz_$name" "$work" "tests/fuzz/$name/corpus" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -max_len=16384 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/" \
    > "$build/fuzz-$name.log" 2>&1 || status=$?
  echo "$status" > "$build/fuzz-$name.status"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "fuzz: ${targets[*]} for ${seconds} s each, ${jobs} at a time"
failed=()
started=()
running=0
for name in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/fuzz_$name" ]; then
    echo "fuzz: no target \"$name\"" >&2
    failed+=("$name")
    continue
  fi
  rm -f "$build/fuzz-$name.status"
  run_target "$name" &
  started+=("$name")
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

for name in "${started[@]}"; do
  status=$(cat "$build/fuzz-$name.status" 2> /dev/null || echo 1)
  if [ "$status" = 0 ]; then result=clean; else result="FAILED (exit $status)"; failed+=("$name"); fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$name.log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$build/fuzz-$name.log" | tail -1 || true)
  echo "fuzz: $name: $result, $runs runs, $cov (log: $build/fuzz-$name.log)"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}; inputs in $build/findings/" >&2
  exit 1
fi
echo "fuzz: every target ran clean"
