#!/bin/bash
# The replay programs leave nothing in the temporary folder: each program given replays the first
# of its seeds with TMPDIR pointed at an empty directory of its own, which must be empty again once
# the program has ended.
#   usage: fuzz/replay_leaves_no_trace.sh <work dir> <seeds dir> <replay program>...
set -u
work=$1 seeds=$2
shift 2
status=0
for program in "$@"; do
  name=${program##*/replay_}
  input=$(find "$seeds/$name" -type f 2>/dev/null | sort | head -n 1)
  temp=$work/$name
  rm -rf "$temp" && mkdir -p "$temp"
  if [ -z "$input" ]; then
    echo "$name: no seed to replay"
    status=1
  elif ! TMPDIR=$temp "$program" "$input" >"$work/$name.log" 2>&1; then
    echo "$name: the replay failed, see $work/$name.log"
    status=1
  elif [ -n "$(ls -A "$temp")" ]; then
    echo "$name: left in the temporary folder:" $(ls -A "$temp")
    status=1
  fi
done
exit $status
