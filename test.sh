#!/usr/bin/env bash
# Builds Morvaith with AddressSanitizer and UndefinedBehaviorSanitizer, runs every
# test headless, then runs each fuzz target for a few seconds on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
# Compiler caching works across clones of the project: paths below the root are
# hashed relative to it, and the build folder's own path is left out of the hash
# (debug information would otherwise tie every object to one clone).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

jobs=$(nproc)
# The software rasterizer draws on the calling thread: every test process would
# otherwise start a thread per core, which oversubscribes the parallel run and
# leaves threads running while the leak checker stops the process at its exit.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=0
# OpenAL Soft mixes into nothing: no test depends on a sound card.
export ALSOFT_DRIVERS=null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

./scripts/check_layers.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVAITH_SANITIZE=ON -DMORVAITH_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
mkdir -p build/asan/test-tmp
if ! (cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 300); then
  ./scripts/rerun_tracer_crashes.sh build/asan
fi

# The release build that run.sh makes stays free of warnings too: the optimiser
# sees things the debug build does not.
cmake -S . -B build/release-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVAITH_TESTS=OFF -DMORVAITH_WERROR=ON >/dev/null
cmake --build build/release-check -j "$jobs"

# Fuzzing: clang with libFuzzer, a short run per target on its seed corpus.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVAITH_FUZZ=ON -DMORVAITH_WERROR=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$jobs"
fuzz_seconds=${MORVAITH_FUZZ_SECONDS:-5}
# Each target runs alone on its own corpus and log, so they run side by side.
fuzz_one() {
  local target=$1 name=${1##*/fuzz_}
  local corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  if [ -x "build/fuzz/fuzz/seed_$name" ]; then
    "build/fuzz/fuzz/seed_$name" "$corpus" >/dev/null || { echo "seeding $name failed"; return 1; }
  fi
  if "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -print_final_stats=0 \
       -artifact_prefix="build/fuzz/$name-" "$corpus" \
       2>"build/fuzz/$name.log"; then
    echo "fuzz $name: ${fuzz_seconds}s passed"
  else
    { tail -n 60 "build/fuzz/$name.log"; echo "fuzz target $name failed"; } | flock build/fuzz/report.lock cat
    return 1
  fi
}
export -f fuzz_one
export fuzz_seconds
shopt -s nullglob
targets=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
printf '%s\0' "${targets[@]}" | xargs -0 -r -n 1 -P "$jobs" bash -c 'fuzz_one "$1"' _ ||
  { echo "fuzzing failed"; exit 1; }
echo "all tests and fuzz targets passed"
