# Front door of the project. `make test` installs what is missing, checks that the includes between
# the source folders run one way, builds under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test, runs the race tests under ThreadSanitizer, and builds the release preset (so that
# a warning of the optimiser fails CI too), builds the library and kovra-host alone with the
# test-only packages hidden (library-alone), then fuzzes every parser for a few seconds. Between
# the asan tests and the race tests it checks that the mutation tool can tell a survivor from a
# caught fault (mutation-check).

PACKAGES := cmake ninja-build g++ pkg-config libfmt-dev nlohmann-json3-dev libflac-dev \
            libvorbis-dev libmpg123-dev libmp3lame-dev libpng-dev zlib1g-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libjs-text-encoding clang libclang-rt-14-dev \
            python3 tzdata jq
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= $(shell nproc)
# CI builds with warnings as errors.
export KOVRA_WERROR := $(if $(CI),ON,OFF)

.PHONY: test deps arrows asan mutation-check tsan dev release library-alone bench tables clean demo fuzz fuzz-short stress

# The targets after the mutation check are made by a second make, once it is done: with -j they
# would otherwise build while it has faults planted in the tree. Made on their own, they don't run it.
test: deps arrows asan mutation-check
	$(MAKE) tsan release library-alone fuzz-short

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

arrows:
	tools/check_arrows.sh

asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# tools/mutation_sample.sh on the asan build with two faults whose verdicts are known. It changes
# source files for a while, so it runs on its own once the asan tests are done.
mutation-check: asan
	MUTATION_JOBS=$(JOBS) tools/mutation_check.sh build/asan

tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

dev:
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

release:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# The README's library build (preset `library`: no tests, no benchmarks, no fuzz targets) as a
# plain Debug build, with the packages only the tests and the benchmarks use hidden: a look for one
# of them outside the tests fails here.
LIBRARY_ALONE_DIR := build/library-alone
TEST_ONLY_PACKAGES := GTest benchmark AudioEncoders

library-alone:
	cmake --preset library -B $(LIBRARY_ALONE_DIR) -DCMAKE_BUILD_TYPE=Debug \
	  $(foreach p,$(TEST_ONLY_PACKAGES),-DCMAKE_DISABLE_FIND_PACKAGE_$(p)=ON)
	cmake --build $(LIBRARY_ALONE_DIR) -j $(JOBS)

# The asan and tsan tests under load: each test up to STRESS_RUNS times (stopping at its first
# failure), twice as many at once as there are cores, beside one busy loop per core of its own
# (tools/stress.sh). STRESS_TESTS picks tests by name (a ctest -R pattern).
STRESS_RUNS ?= 20
STRESS_TESTS ?= .

stress:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	tools/stress.sh -n $(STRESS_RUNS) -R '$(STRESS_TESTS)' asan tsan

# Fuzzing: builds the fuzz preset (clang with libFuzzer) and runs every target for FUZZ_SECONDS each
# over its seed corpus (written by tests/support's writers) and its past finds, FUZZ_JOBS targets at
# a time; prints each target's executions per second. New finds land in build/fuzz/fuzz-finds/.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run_fuzz.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The short fuzz run of `make test`: every target for FUZZ_SHORT_SECONDS, on all cores at once.
FUZZ_SHORT_SECONDS ?= 10
fuzz-short:
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SHORT_SECONDS) FUZZ_JOBS=$(JOBS)

# Benchmarks report ratios against a yardstick measured in the same run; the closing table lists
# every ratio with its aim.
BENCH_OUT := build/release/bench/results

bench: release
	@rm -rf $(BENCH_OUT) && mkdir -p $(BENCH_OUT)
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b" --benchmark_min_time=0.2 \
	  --benchmark_out=$(BENCH_OUT)/$$(basename $$b).json --benchmark_out_format=json; done
	@python3 bench/summary.py $(BENCH_OUT)

# Regenerates the committed EUC-JP tables from the Encoding Standard's index data.
tables:
	python3 tools/gen_euc_jp_tables.py /usr/share/javascript/text-encoding/encoding-indexes.js \
	  src/core/encoding/euc_jp_tables.cpp

clean:
	rm -rf build

# The demo: builds only the library, the stand-in host and the demo generator (release preset),
# writes the three synthetic game directories under build/demo/ and lets the host play each past
# its title into its first scene, driven by tools/demo-game/<game>.script. Keeps the last frame as
# build/demo/<game>.png, the sound as build/demo/<game>.wav and the engine's log as
# build/demo/<game>.log. The runs record sound, so they are paced to real time: the three play side
# by side.
DEMO_DIR := $(CURDIR)/build/demo
DEMO_HOST := $(CURDIR)/build/release/tools/kovra-host
DEMO_FRAMES := mirelo:1900 dravoli:1600 palvane:4400

demo: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target kovra kovra-host kovra-demo-game
	rm -rf $(DEMO_DIR)
	build/release/tools/kovra-demo-game $(DEMO_DIR)
	@pids=""; for entry in $(DEMO_FRAMES); do \
	  game=$${entry%%:*}; frames=$${entry##*:}; \
	  echo "demo: $$game, $$frames frames ($$((frames / 60)) s) -> $(DEMO_DIR)/$$game.png, $$game.wav, $$game.log"; \
	  $(DEMO_HOST) -q --frames $$frames --script tools/demo-game/$$game.script \
	    --png $(DEMO_DIR)/$$game.png --wav $(DEMO_DIR)/$$game.wav --log $(DEMO_DIR)/$$game.log \
	    $(DEMO_DIR)/$$game $(DEMO_DIR)/save/$$game & pids="$$pids $$!"; \
	done; \
	failed=0; for pid in $$pids; do wait $$pid || failed=1; done; exit $$failed
