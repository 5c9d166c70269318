#!/bin/bash
# Checks that tools/mutation_sample.sh can fail: run on the built asan tree with
# tools/mutation_check.list, a change of a comment must survive and a fault of the stand-in host's
# script parser must be caught by the test that reads its error line, and the tree and the build
# dir must be left as they were. The faults are in files that one program each links, so the
# rebuilds and the tests run are small. Before that, the tool is interrupted twice, once in the
# build of a fault and once in its tests: it must stop without a verdict and with the file put back.
# The tool changes the tree for a while: nothing else may build it or run its tests meanwhile.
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
export MUTATION_JOBS=${MUTATION_JOBS:-$(nproc)}

[ -f "$build/build.ninja" ] || { echo "mutation check: $build is not configured" >&2; exit 1; }
files=$(grep -v -e '^#' -e '^$' "$list" | cut -f1 | sort -u)
# shellcheck disable=SC2086
sums=$(sha256sum $files)
had_logs=$([ -d "$build/mutation" ] && echo 1)

# The tool started as a script starts it in the background, with SIGINT ignored, and interrupted as
# a terminal's Ctrl-C interrupts it: SIGINT to its process group. It then learns of the interrupt
# only from what it runs. The fault opens a fifo, in the build (an include) or in a test, and the
# interrupt goes once the fifo is opened, so it comes while the build or the test waits on it.
fifo=$(realpath "$build")/mutation-check.fifo
tmp=$(mktemp -d)
trap 'rm -rf "$tmp" "$fifo"' EXIT
rm -f "$fifo"
mkfifo "$fifo"
interrupted_file=tests/core/encoding/save_names_test.cpp
cp "$interrupted_file" "$tmp/original"
interrupt_in() {
  local status
  printf '%s\t%s\t%s\n' "$interrupted_file" "$2" "waits on a fifo in $1" >"$tmp/list"
  (trap '' INT && exec setsid tools/mutation_sample.sh "$tmp/list" "$build") >"$tmp/output" 2>&1 &
  local tool=$!
  # Opening the fifo to write waits until the fault opens it to read.
  (exec 3>"$fifo" && kill -INT -- -"$tool") 2>/dev/null &
  local interrupter=$!
  wait "$tool"
  status=$?
  # Lets the interrupter go if the tool ended without opening the fifo.
  exec 3<>"$fifo"
  wait "$interrupter"
  exec 3<&-
  cat "$tmp/output"
  [ "$status" != 0 ] || problems+=("interrupted in $1, the tool exited with 0")
  grep -q interrupted "$tmp/output" || problems+=("interrupted in $1, the tool did not say so")
  ! grep -q -E '^ *1 ' "$tmp/output" || problems+=("interrupted in $1, the tool gave the fault a verdict")
  cmp -s "$interrupted_file" "$tmp/original" || problems+=("interrupted in $1, the tool did not put the file back")
}
interrupt_in 'the build' "1i #include \"$fifo\""
interrupt_in 'a test' "/^TEST(SaveSlotName, RecognisesTheBookmarkNamesOfEachGame) {\$/a std::fclose(std::fopen(\"$fifo\", \"r\"));"

output=$(tools/mutation_sample.sh "$list" "$build" 2>&1)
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
