#!/bin/bash
# Runs every fuzz target of a fuzz build for a set time over its seed corpus and its past finds,
# a few targets at a time, and ends with one line per target: executions, executions per second of
# wall-clock time (libFuzzer's figure) and per second of the target's own processor time (the
# figure that does not depend on what else the machine runs), and the outcome.
#   usage: fuzz/run_fuzz.sh <build dir> <seconds per target> <targets at a time>
# Each target keeps its working corpus in <build>/fuzz-corpus/<name>, so coverage grows from run to
# run. An input that crashes, leaks, hangs or runs out of memory is written to
# <build>/fuzz-finds/<name>/ and fails the run; once mended, copy it to fuzz/finds/<name>/, where
# the replay test keeps it.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
jobs=$3
source_dir=$(cd "$(dirname "$0")" && pwd)
seeds=$build/fuzz-seeds
logs=$build/fuzz-logs
rm -rf "$logs"
mkdir -p "$logs"
"$build/fuzz/kovra-fuzz-seeds" "$seeds" >/dev/null

run_one() {
  local fuzzer=$1 name=${1##*/fuzz_}
  local corpus=$build/fuzz-corpus/$name finds=$build/fuzz-finds/$name
  mkdir -p "$corpus" "$finds" "$seeds/$name"
  local dirs=("$corpus" "$seeds/$name")
  [ -d "$source_dir/finds/$name" ] && dirs+=("$source_dir/finds/$name")
  local TIMEFORMAT='%U %S'
  if { time "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$finds/" "${dirs[@]}" >"$logs/$name.log" 2>&1; } 2>"$logs/$name.cpu"; then
    echo ok >"$logs/$name.result"
  else
    echo "FAILED, see $logs/$name.log and $finds/" >"$logs/$name.result"
  fi
}
export -f run_one
export build seconds source_dir seeds logs

ls "$build"/fuzz/fuzz_* | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-16s %12s %10s %12s  %s\n' target executions exec/s exec/cpu-s outcome
for result in "$logs"/*.result; do
  name=$(basename "$result" .result)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$name.log")
  cpu_rate=$(awk -v runs="${runs:-0}" '{ cpu = $1 + $2; printf "%d", (cpu > 0 ? runs / cpu : 0) }' "$logs/$name.cpu")
  outcome=$(cat "$result")
  printf '%-16s %12s %10s %12s  %s\n' "$name" "${runs:--}" "${rate:--}" "$cpu_rate" "$outcome"
  [ "$outcome" = ok ] || status=1
done
exit $status
