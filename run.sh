#!/usr/bin/env bash
# Builds a release Morvaith, writes the sample data set and starts the game on it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
# Compiler caching works across clones of the project: paths below the root are
# hashed relative to it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVAITH_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
data=$PWD/build/sample-data
build/release/tools/make_sample_data "$data"
# The sample set keeps its own settings (windowed, movies on) unless told otherwise.
export MORVAITH_CONFIG_HOME="${MORVAITH_CONFIG_HOME:-$data/settings}"
# The game finds its data below the folder it starts in, as it always has.
cd "$data"
# Without words of its own the game starts on the sample zone.
if [ "$#" -eq 0 ]; then
    set -- greenfold.mpr greenfold.mob
fi
exec "$OLDPWD/build/release/src/morvaith" "$@"
