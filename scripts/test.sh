#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (each test alone, then
# every test program whole and shuffled), the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded tests under ThreadSanitizer, and each fuzz target for a bounded time.
# VQ_QUICK=1 runs the normal build only; VQ_JOBS sets the parallel jobs (default: every core);
# VQ_PRUNE_BUILDS=1 removes each build folder once its tests have passed (CI: four builds at once do
# not fit its disk).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${VQ_JOBS:-$(nproc)}

bash scripts/install-deps.sh

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

# Every test program whole and shuffled: ctest runs each test in a process of its own, so a test
# that leans on what an earlier one left behind is only caught here. The normal build runs each
# program twice over in one process (--gtest_repeat=2), which also finds a test that leaves behind
# what only it reads; the sanitizer build, several times slower, runs each once. The programs are
# independent and run side by side, each in a scratch folder of its own. VQ_SHUFFLE_SEED repeats a run. A
# program that set a power callback takes the stop signal for the power button, so a hung one is
# killed 30 s after it.
seed=${VQ_SHUFFLE_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}
run_whole_programs() { # build dir, repeat count
  local dir=$1 repeat=$2 program name work failed=0
  local pids=() names=()
  echo "-- every test program whole: --gtest_shuffle --gtest_random_seed=$seed --gtest_repeat=$repeat"
  for program in "$root/$dir"/bin/*Tests; do
    name=$(basename "$program")
    work="$root/$dir/whole/$name"
    rm -rf "$work" && mkdir -p "$work"
    ( cd "$work" && VQ_ASSERT=continue VQ_NAND="$work/nand" timeout -k 30 1200 \
        "$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_repeat="$repeat" > "$work.log" 2>&1 ) &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    name=${names[$i]}
    # GoogleTest's own summary must say so too: an early end of the process prints none.
    if ! wait "${pids[$i]}" || ! grep -q '^\[  PASSED  \]' "$root/$dir/whole/$name.log" \
        || grep -q '^\[  FAILED  \]' "$root/$dir/whole/$name.log"; then
      echo "$name failed run whole (seed $seed):"
      grep -E '^\[  FAILED  \]|Failure|tests ran' "$root/$dir/whole/$name.log" | tail -n 40
      tail -n 5 "$root/$dir/whole/$name.log"
      failed=1
    fi
  done
  [ "$failed" = "0" ] || exit 1
}

prune() { # build dir: gone once its stage has passed, when asked
  [ "${VQ_PRUNE_BUILDS:-0}" = "1" ] || return 0
  echo "-- removing $1 ($(du -sh "$1" | cut -f1))"
  rm -rf "${root:?}/$1"
}

echo "== build"
# Our own sources build without a warning; the packages' code (Lua) keeps its own.
configure build -DVQ_WERROR=ON
cmake --build build -j "$jobs"
echo "== tests"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
run_whole_programs build 2

[ "${VQ_QUICK:-0}" = "1" ] && exit 0
prune build

echo "== tests under address and undefined-behaviour sanitizers"
configure build-asan -DVQ_SANITIZE=ON -DVQ_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600
# Leaks are checked test by test above; run whole, a program ends with what its fixtures keep for the
# process, so the whole runs look for order-dependence and memory errors only.
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_whole_programs build-asan 1
prune build-asan

# Tests that share state across threads, under the thread sanitizer.
tsan_filter='Thread|Lock|Semaphore|OSThread|OSMutex|OSSemaphore|Threaded|KPAD|InputSystemTest'
echo "== threaded tests under the thread sanitizer"
configure build-tsan -DVQ_TSAN=ON -DVQ_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$jobs" -R "$tsan_filter" --output-on-failure --timeout 600
prune build-tsan

echo "== fuzz targets"
configure build-fuzz -DVQ_FUZZ=ON -DVQ_TESTS=OFF -DVQ_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$jobs"
fuzz_seconds=${VQ_FUZZ_SECONDS:-60}
# The targets are independent: run them side by side, each on a scratch copy of its corpus
# so the committed seeds are never flooded, and fail if any of them finds a crash.
pids=()
names=()
while read -r target; do
  [ -n "$target" ] || continue
  corpus="$root/tests/Fuzz/corpus/$target"
  work=$(mktemp -d)
  echo "-- $target for ${fuzz_seconds}s"
  ( "build-fuzz/bin/$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/$target-" "$work" "$corpus" > "build-fuzz/$target.log" 2>&1
    status=$?
    rm -rf "$work"
    exit $status ) &
  pids+=($!)
  names+=("$target")
done < build-fuzz/fuzz-targets.txt
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz target ${names[$i]} failed:"
    tail -n 40 "build-fuzz/${names[$i]}.log"
    failed=1
  fi
done
[ "$failed" = "0" ] || exit 1
echo "== all tests passed"
