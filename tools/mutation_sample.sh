#!/bin/bash
# Puts small faults into the code one at a time and tells whether the tests catch each one.
#
#   tools/mutation_sample.sh [LIST [BUILD_DIR]]
#
# LIST (default tools/mutation_sample.list) holds one fault a line: the file, a sed script and what
# the fault is, separated by tabs; lines starting with # are skipped. BUILD_DIR (default
# build/mutation) is made from the asan preset when missing. Before the first fault the script
# builds the unchanged tree, and then the programs that ctest runs and the build makes (a test's
# program that is no build target, a shell script, is run, not built); it stops with an error when
# either build fails. For each fault it applies the sed script to the file, rebuilds those
# programs, runs through ctest every test that can see the change and puts the file back. A test
# sees the change when the rebuild relinked its program or a file named on its command line, or a
# program or library that one of those runs (the tests of the stand-in host run kovra-host, which
# loads libkovra.so): the build hands such a file's path to the program that runs it, so a binary
# naming the path is taken to run it. Tests that see nothing are left out to save time, and so are
# the race tests (tsan_*), which are the thread-sanitizer build's. The tests of the folder that
# mirrors the changed file run first, then the others; ctest stops at the first failing test: a
# fault is caught once one fails. A timeout counts as caught but is marked: on a loaded machine it
# may be the load's, not the fault's. A test killed by an interrupt or not run catches nothing: an
# interrupt of the build or the tests stops the script with the file put back, and so does a ctest
# that fails without a failed test. A fault whose sed script changes nothing is "did-not-apply".
# A fault whose build fails is "caught (build)" only when the tree builds again once the file is put
# back; when it does not, the failure is not the fault's and the script stops with an error. Prints
# one line a fault and a total; the whole output of each fault goes to BUILD_DIR/mutation/. Exits 0
# once every fault has had its verdict and the build dir matches the tree again, 1 otherwise.
set -u
cd "$(dirname "$0")/.."

list=${1:-tools/mutation_sample.list}
build=${2:-build/mutation}
jobs=${MUTATION_JOBS:-4}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fail() {
  echo "mutation_sample.sh: $*" >&2
  exit 1
}

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake --preset asan -B "$build" "${launcher[@]}" >/dev/null || exit 1
fi
build=$(realpath "$build")
out=$build/mutation
mkdir -p "$out"
echo "building $build before the first fault"
# The whole build first: ctest names a test's program only once it exists.
cmake --build "$build" -j "$jobs" >"$out/build.log" 2>&1 ||
  fail "the unchanged tree does not build, see $out/build.log"

# Every test of ctest with its command line, "NUMBER PROGRAM ARGUMENT..." a line, numbered as
# ctest -I counts; the race tests (tsan_*) are left out.
ctest --test-dir "$build" --show-only=json-v1 |
  jq -r '.tests | to_entries[] | "\(.key + 1) \(.value.command // [] | join(" "))"' |
  awk 'NF > 1 && $2 !~ /\/tsan_[^\/]*$/' >"$out/tests.txt"
# The programs ctest runs, and the programs and libraries that they run in turn instead of linking.
programs=$(awk '{ print $2 }' "$out/tests.txt" | sort -u)
runnable=$(find "$build" -path "$build/tests" -prune -o -path '*/CMakeFiles' -prune -o -type f \
  \( -name '*.so' -o -executable \) -print | sort | grep -v -x -F "$programs")

# The programs that the build makes, as ninja names them (relative to the build dir): only those
# are asked for, since a name that is no target fails every build.
ninja=$(sed -n 's/^CMAKE_MAKE_PROGRAM:[A-Z]*=//p' "$build/CMakeCache.txt")
outputs=$("${ninja:-ninja}" -C "$build" -t targets all | sed 's/: [^ ]*$//')
targets=()
for p in $programs; do
  if grep -q -x -F -e "${p#"$build"/}" <<<"$outputs"; then targets+=("${p#"$build"/}"); fi
done
[ ${#targets[@]} -gt 0 ] || fail "ctest runs no program that $build builds"
build_targets() {
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
}
build_targets >>"$out/build.log" 2>&1 ||
  fail "the programs of the tests do not build on the unchanged tree, see $out/build.log"

# Each runnable file with the binaries that name its path.
declare -A named_by
for f in $runnable; do
  # shellcheck disable=SC2086
  named_by[$f]=$(grep -l -a -F "$f" $programs $runnable 2>/dev/null | grep -v -x -F "$f" | tr '\n' ' ')
done

# Every program of the tests and runnable file with its modification time.
stamps() {
  # shellcheck disable=SC2086
  find $programs $runnable -maxdepth 0 -printf '%p %T@\n' | sort
}

# The files given and every program or runnable file that runs one of them, directly or through
# another runnable file.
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
  printf '%s\n' "${!seen[@]}" | sort
}

# The numbers of the tests whose command line names one of the files of the first file, comma-
# separated; with a second argument, only the tests whose program ends in it.
tests_naming() {
  awk -v p="${2:-}" 'NR == FNR { want[$1] = 1; next }
    p != "" && substr($2, length($2) - length(p) + 1) != p { next }
    { for (i = 2; i <= NF; i++) if ($i in want) { print $1; next } }' "$1" "$out/tests.txt" | paste -sd, -
}

# The file that holds a fault now, if any, goes back as it was. It is touched after a build so that
# the next build redoes what the fault touched; with its old time it would look up to date.
faulty='' built_faulty=''
put_back() {
  [ -n "$faulty" ] || return 0
  cp -p "$backup" "$faulty"
  if [ -n "$built_faulty" ]; then touch "$faulty"; fi
  faulty='' built_faulty=''
}

caught=0 survived=0 missed=0 n=0
backup=$(mktemp)
trap 'put_back; rm -f "$backup"' EXIT
while IFS=$'\t' read -r file script what; do
  case $file in '' | '#'*) continue ;; esac
  n=$((n + 1))
  log=$out/$n.log
  cp -p "$file" "$backup"
  faulty=$file
  sed -i -e "$script" "$file"
  if cmp -s "$file" "$backup"; then
    verdict=did-not-apply
    missed=$((missed + 1))
  else
    before=$(stamps)
    built_faulty=1
    build_targets >"$log" 2>&1
    status=$?
    if [ "$status" != 0 ]; then
      # An interrupt stops ninja, which says so; cmake, when it gets one too, exits with 128 and the
      # signal's number. Started in the background by another script, this one ignores SIGINT and
      # learns of it only here.
      if [ "$status" -gt 128 ] || grep -q 'interrupted by user' "$log"; then
        fail "fault $n ($what): the build was interrupted, see $log"
      fi
      # The fault broke the build only if the tree builds again without it.
      put_back
      build_targets >>"$log" 2>&1 ||
        fail "fault $n ($what): the build fails with $file put back too, see $log"
      verdict="caught (build)"
      caught=$((caught + 1))
    else
      after=$(stamps)
      # shellcheck disable=SC2046
      seeing $(diff <(echo "$before") <(echo "$after") | sed -n 's/^> \([^ ]*\) .*/\1/p') >"$out/seeing.txt"
      numbers=$(tests_naming "$out/seeing.txt")
      names=$(awk -v list="$numbers" 'BEGIN { n = split(list, a, ","); for (i = 1; i <= n; i++) want[a[i]] = 1 }
        ($1 in want) { k = split($2, p, "/"); print p[k] }' "$out/tests.txt" | sort -u | tr '\n' ' ')
      # The tests of the folder that mirrors the changed file (tests/core/engine for
      # src/core/engine, tests/tools for tools/) run first: they catch most faults, and the rest
      # then need not run.
      near=$(echo "$file" | sed -e 's#^tools/.*#tools#' -e 's#^src/##' -e 's#/[^/]*$##' -e 's#/#_#g')
      first=$(tests_naming "$out/seeing.txt" "/test_$near")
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
        status=$?
        # Only a test that failed catches the fault: one killed by an interrupt (INTERRUPT) or not
        # started (Not Run) does not, nor a ctest that ended without saying which test failed.
        failed=$(sed -n '/The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \(.*\)$/\1/p' "$log" |
          grep -v ' (Not Run)$' | tr '\n' ' ')
        case $failed in
          *'(INTERRUPT)'*) fail "fault $n ($what): the tests were interrupted, see $log" ;;
          '') fail "fault $n ($what): ctest exited with $status but no test failed, see $log" ;;
          *Timeout*) verdict="caught, by a TIMEOUT: $failed" ;;
          *) verdict="caught by $failed" ;;
        esac
        caught=$((caught + 1))
      fi
    fi
  fi
  put_back
  printf '%2d %-45s %s\n' "$n" "$what" "$verdict"
done <"$list"
# Leaves the build dir matching the tree again.
cmake --build "$build" -j "$jobs" >"$out/build.log" 2>&1 ||
  fail "the tree does not build after the last fault, see $out/build.log"
echo "caught $caught of $n, survived $survived, did not apply $missed"
