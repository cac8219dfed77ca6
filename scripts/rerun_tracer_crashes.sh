#!/usr/bin/env bash
# Called after a failed ctest run in the given build folder. LeakSanitizer
# stops a process's threads at its exit with a tracer of its own, and that
# tracer now and then crashes ("Tracer caught signal") after every test of the
# program has passed. A failure of that kind alone is the checker's, not the
# program's: such tests run once more, alone. Any other failure stands.
set -uo pipefail
build=$1
temporary=$build/Testing/Temporary
failed=$temporary/LastTestsFailed.log
log=$temporary/LastTest.log
[ -s "$failed" ] && [ -s "$log" ] || exit 1
while IFS= read -r entry; do
  name=${entry#*:}
  # The test's own block of the log, from its "Testing:" line to the next.
  block=$(awk -v n="$name" '/^[0-9]+\/[0-9]+ Testing: /{on = ($3 == n)} on' "$log")
  if ! grep -q "Tracer caught signal" <<<"$block" || grep -q '^\[  FAILED  \]' <<<"$block" ||
     ! grep -q '^\[  PASSED  \]' <<<"$block"; then
    echo "$name failed: not only the leak checker's tracer"
    exit 1
  fi
done <"$failed"
echo "LeakSanitizer's tracer crashed at the exit of the tests above after they passed; they run once more"
cd "$build" && ctest --output-on-failure --rerun-failed --timeout 300
