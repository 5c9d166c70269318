#!/bin/bash
# Puts small faults into the code one at a time and tells whether the tests catch each one.
#
#   tools/mutation_sample.sh [LIST [BUILD_DIR]]
#
# LIST (default tools/mutation_sample.list) holds one fault a line: the file, a sed script and what
# the fault is, separated by tabs; lines starting with # are skipped. For each fault the script
# applies the sed script to the file, rebuilds the test programs of BUILD_DIR (default
# build/mutation, made from the asan preset when missing), runs every test program that the rebuild
# relinked (each one whole, under a time limit: a hang counts as caught) and puts the file back.
# Only the relinked programs run, to save time: a program that does not link the changed code
# cannot see the fault. The race programs (tsan_*) are left to the thread-sanitizer build. A fault whose sed
# script changes nothing is "did-not-apply"; one whose build fails is "caught (build)".
# Prints one line a fault and a total; the whole output of each fault goes to BUILD_DIR/mutation/.
set -u
cd "$(dirname "$0")/.."

list=${1:-tools/mutation_sample.list}
build=${2:-build/mutation}
jobs=${MUTATION_JOBS:-4}
limit=${MUTATION_TIMEOUT:-600}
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
targets=$(find "$build/tests" -maxdepth 1 -type f -executable -name 'test_*' -printf '%f\n' | sort)
out=$build/mutation
mkdir -p "$out"

# Every test program with its modification time.
stamps() {
  find "$build/tests" -maxdepth 1 -type f -executable -name 'test_*' -printf '%p %T@\n' | sort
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
      touched=$(diff <(echo "$before") <(echo "$after") | sed -n 's/^> \([^ ]*\) .*/\1/p')
      failed=""
      for p in $touched; do
        if ! timeout "$limit" "$p" --gtest_brief=1 >>"$log" 2>&1; then failed="$failed $(basename "$p")"; fi
      done
      if [ -n "$failed" ]; then
        verdict="caught by$failed"
        caught=$((caught + 1))
      else
        verdict="SURVIVED (ran: $(echo $touched | xargs -n1 basename 2>/dev/null | tr '\n' ' '))"
        survived=$((survived + 1))
      fi
    fi
  fi
  # Back as it was, with its old time, so the next build only redoes what this fault touched.
  cp -p "$backup" "$file"
  touch "$file"
  printf '%2d %-40s %s\n' "$n" "$what" "$verdict"
done <"$list"
# Leaves the build dir matching the tree again.
cmake --build "$build" -j "$jobs" >/dev/null 2>&1
echo "caught $caught of $n, survived $survived, did not apply $missed"
