#!/bin/bash
# Checks that tools/mutation_sample.sh can fail: run on the built asan tree with
# tools/mutation_check.list, a change of a comment must survive and a fault of the stand-in host's
# script parser must be caught by the test that reads its error line, and the tree and the build
# dir must be left as they were. The faults are in files that one program each links, so the
# rebuilds and the tests run are small. The tool changes the tree for a while: nothing else may
# build it or run its tests meanwhile.
#
#   tools/mutation_check.sh [BUILD_DIR]
#
# BUILD_DIR (default build/asan) must be built. Exits 1, saying why, when a verdict is not the one
# expected.
set -u
cd "$(dirname "$0")/.." || exit 1

build=${1:-build/asan}
list=tools/mutation_check.list
expected=(
  'SURVIVED (ran: '
  'caught by HostProgram.BadArgumentsExitWithTwoAndSayWhy '
)
problems=()

[ -f "$build/build.ninja" ] || { echo "mutation check: $build is not configured" >&2; exit 1; }
files=$(grep -v -e '^#' -e '^$' "$list" | cut -f1 | sort -u)
# shellcheck disable=SC2086
sums=$(sha256sum $files)
had_logs=$([ -d "$build/mutation" ] && echo 1)

output=$(MUTATION_JOBS=${MUTATION_JOBS:-$(nproc)} tools/mutation_sample.sh "$list" "$build" 2>&1)
status=$?
echo "$output"
[ "$status" = 0 ] || problems+=("the tool exited with $status")
for i in "${!expected[@]}"; do
  line=$(grep -E "^ *$((i + 1)) " <<<"$output")
  case $line in
    *" ${expected[$i]}"*) ;;
    *) problems+=("fault $((i + 1)) is not '${expected[$i]}...'") ;;
  esac
done
# shellcheck disable=SC2086
[ "$(sha256sum $files)" = "$sums" ] || problems+=("the tree differs from before the run")
rebuilt=$(cmake --build "$build" 2>&1)
grep -q 'no work to do' <<<"$rebuilt" || problems+=("the build dir did not match the tree after the run")

if [ ${#problems[@]} -gt 0 ]; then
  printf 'mutation check: %s\n' "${problems[@]}" >&2
  echo "mutation check: the tool's logs are in $build/mutation" >&2
  exit 1
fi
[ -n "$had_logs" ] || rm -rf "$build/mutation"
echo "mutation check: passed"
