#!/bin/bash
# Puts small faults into the code one at a time and tells whether the tests catch each one.
#
#   tools/mutation_sample.sh [LIST [BUILD_DIR]]
#
# LIST (default tools/mutation_sample.list) holds one fault a line: the file, a sed script and what
# the fault is, separated by tabs; lines starting with # are skipped. For each fault the script
# applies the sed script to the file, rebuilds the programs ctest runs in BUILD_DIR (default
# build/mutation, made from the asan preset when missing), runs through ctest every test of the
# programs that can see the change and puts the file back. A program sees the change when the
# rebuild relinked it, or when it runs a program or library the rebuild relinked (the tests of the
# stand-in host run kovra-host, which loads libkovra.so): the build hands such a file's path to the
# program that runs it, so a binary naming the path is taken to run it. Programs that see nothing
# are left out to save time, and so are the race programs (tsan_*), which are the thread-sanitizer
# build's. The tests of the folder that mirrors the changed file run first, then the others; ctest
# stops at the first failing test: a fault is caught once one fails. A timeout counts as caught but
# is marked: on a loaded machine it may be the load's, not the fault's. A fault whose sed script
# changes nothing is "did-not-apply"; one whose build fails is "caught (build)". Prints one line a
# fault and a total; the whole output of each fault goes to BUILD_DIR/mutation/.
set -u
cd "$(dirname "$0")/.."

list=${1:-tools/mutation_sample.list}
build=${2:-build/mutation}
jobs=${MUTATION_JOBS:-4}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake --preset asan -B "$build" "${launcher[@]}" >/dev/null || exit 1
fi
echo "building $build before the first fault"
cmake --build "$build" -j "$jobs" >/dev/null || { echo "the unchanged tree does not build" >&2; exit 1; }
build=$(realpath "$build")
out=$build/mutation
mkdir -p "$out"

# Every test of ctest with the program it runs, "NUMBER PROGRAM" a line, numbered as ctest -I counts;
# the race programs (tsan_*) are left out.
ctest --test-dir "$build" --show-only=json-v1 |
  jq -r '.tests | to_entries[] | "\(.key + 1) \(.value.command[0] // "")"' |
  awk '$2 !~ /\/tsan_[^\/]*$/' >"$out/tests.txt"
# The programs ctest runs, and the programs and libraries that they run in turn instead of linking.
programs=$(awk '$2 != "" { print $2 }' "$out/tests.txt" | sort -u)
targets=$(for p in $programs; do basename "$p"; done)
runnable=$(find "$build" -path "$build/tests" -prune -o -path '*/CMakeFiles' -prune -o -type f \
  \( -name '*.so' -o -executable \) -print | sort | grep -v -x -F "$programs")
# Each runnable file with the binaries that name its path.
declare -A named_by
for f in $runnable; do
  # shellcheck disable=SC2086
  named_by[$f]=$(grep -l -a -F "$f" $programs $runnable 2>/dev/null | grep -v -x -F "$f" | tr '\n' ' ')
done
declare -A is_program
for p in $programs; do is_program[$p]=1; done

# Every program of the tests and runnable file with its modification time.
stamps() {
  # shellcheck disable=SC2086
  find $programs $runnable -maxdepth 0 -printf '%p %T@\n' | sort
}

# The programs of the tests that see a change of the files given: those files that are such
# programs, and the programs that run one of them, directly or through another runnable file.
seeing() {
  local -A seen=()
  local todo=("$@") f u
  while [ ${#todo[@]} -gt 0 ]; do
    f=${todo[0]}
    todo=("${todo[@]:1}")
    [ -n "${seen[$f]:-}" ] && continue
    seen[$f]=1
    for u in ${named_by[$f]:-}; do todo+=("$u"); done
  done
  for f in "${!seen[@]}"; do
    if [ -n "${is_program[$f]:-}" ]; then echo "$f"; fi
  done | sort
}

caught=0 survived=0 missed=0 n=0
backup=$(mktemp)
trap 'rm -f "$backup"' EXIT
while IFS=$'\t' read -r file script what; do
  case $file in '' | '#'*) continue ;; esac
  n=$((n + 1))
  log=$out/$n.log
  cp -p "$file" "$backup"
  sed -i -e "$script" "$file"
  if cmp -s "$file" "$backup"; then
    verdict=did-not-apply
    missed=$((missed + 1))
  else
    before=$(stamps)
    # shellcheck disable=SC2086
    if ! cmake --build "$build" -j "$jobs" --target $targets >"$log" 2>&1; then
      verdict="caught (build)"
      caught=$((caught + 1))
    else
      after=$(stamps)
      # shellcheck disable=SC2046
      run=$(seeing $(diff <(echo "$before") <(echo "$after") | sed -n 's/^> \([^ ]*\) .*/\1/p'))
      numbers=$(awk 'NR == FNR { want[$1] = 1; next } ($2 in want) { print $1 }' <(echo "$run") "$out/tests.txt" |
        paste -sd, -)
      names=$(echo $run | xargs -n1 basename 2>/dev/null | tr '\n' ' ')
      # The tests of the folder that mirrors the changed file (tests/core/engine for
      # src/core/engine, tests/tools for tools/) run first: they catch most faults, and the rest
      # then need not run.
      near=$(echo "$file" | sed -e 's#^tools/.*#tools#' -e 's#^src/##' -e 's#/[^/]*$##' -e 's#/#_#g')
      first=$(awk -v p="/test_$near" 'NR == FNR { want[$1] = 1; next } ($2 in want) && substr($2, length($2) - length(p) + 1) == p { print $1 }' \
        <(echo "$run") "$out/tests.txt" | paste -sd, -)
      rest=$(comm -23 <(tr , '\n' <<<"$numbers" | sort) <(tr , '\n' <<<"$first" | sort) | paste -sd, -)
      if [ -z "$numbers" ]; then
        verdict="SURVIVED (no test sees the change)"
        survived=$((survived + 1))
      elif { [ -z "$first" ] || ctest --test-dir "$build" -j "$jobs" -I "0,0,0,$first" --stop-on-failure \
        --output-on-failure >>"$log" 2>&1; } &&
        { [ -z "$rest" ] || ctest --test-dir "$build" -j "$jobs" -I "0,0,0,$rest" --stop-on-failure \
          --output-on-failure >>"$log" 2>&1; }; then
        verdict="SURVIVED (ran: $names)"
        survived=$((survived + 1))
      else
        failed=$(sed -n '/The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \(.*\)$/\1/p' "$log" | tr '\n' ' ')
        case $failed in *Timeout*) verdict="caught, by a TIMEOUT: $failed" ;; *) verdict="caught by $failed" ;; esac
        caught=$((caught + 1))
      fi
    fi
  fi
  # Back as it was, with its old time, so the next build only redoes what this fault touched.
  cp -p "$backup" "$file"
  touch "$file"
  printf '%2d %-45s %s\n' "$n" "$what" "$verdict"
done <"$list"
# Leaves the build dir matching the tree again.
cmake --build "$build" -j "$jobs" >/dev/null 2>&1
echo "caught $caught of $n, survived $survived, did not apply $missed"
