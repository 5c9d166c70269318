#!/bin/sh
# Runs the tests of the given build presets again and again beside a CPU load of its own, so that a
# test whose answer depends on which thread comes first fails here rather than at random in CI.
#
#   tools/stress.sh [-n RUNS] [-j JOBS] [-l LOAD] [-R REGEX] PRESET...
#
# RUNS (default 20): each test runs until it fails or has passed RUNS times (ctest --repeat).
# JOBS (default twice the cores): tests run at once. LOAD (default the number of cores): busy loops
# kept running for the whole time. REGEX (default every test) picks tests by name.
# The presets must be built. Prints the tests that failed; fails when any did.
set -eu
cd "$(dirname "$0")/.."

cores=$(nproc)
runs=20
jobs=$((2 * cores))
load=$cores
regex=.
while getopts n:j:l:R: opt; do
  case $opt in
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    l) load=$OPTARG ;;
    R) regex=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-n RUNS] [-j JOBS] [-l LOAD] [-R REGEX] PRESET..." >&2; exit 2; }

# The load: one busy loop per slot, each ended by its own id when this script ends.
pids=""
stop_load() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
}
trap stop_load EXIT
trap 'exit 130' INT TERM
i=0
while [ "$i" -lt "$load" ]; do
  sh -c 'while :; do :; done' &
  pids="$pids $!"
  i=$((i + 1))
done

failed=0
for preset in "$@"; do
  echo "== $preset: every test up to $runs times, $jobs at once, beside $load busy loops"
  log=build/$preset/stress.log
  if ctest --preset "$preset" --repeat "until-fail:$runs" -j "$jobs" -R "$regex" >"$log" 2>&1; then
    tail -n 3 "$log"
  else
    failed=1
    sed -n '/The following tests FAILED/,$p' "$log"
    echo "(whole output: $log)"
  fi
done
exit $failed
