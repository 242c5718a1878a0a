# The two commands of a fresh checkout:
#   make check   install dependencies, build with sanitizers, run every test;
#                then the std/clib scripts and examples/ on the release build
#   make run     install dependencies, release build, run the test runner on
#                examples/ (or on T=path)

JOBS ?= $(shell nproc)
# ccache's hits are shared between checkouts (a fresh clone builds from the
# cache a former one left): paths count from the checkout, not from /.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
# Sources read the standard library through a precompiled header, which
# ccache takes only when told that the header's macros and times are fine.
export CCACHE_SLOPPINESS := pch_defines,time_macros
CHECK_DIR := build/check
RELEASE_DIR := build/release
FUZZ_DIR := build/fuzz
THREADS_DIR := build/threads
FUZZ_SECONDS ?= 600
T ?= examples

.PHONY: check check-release check-threads run deps deps-run deps-bench configure-check configure-release release bench fuzz format clean

# What building and running need; the tests add their peers and tools, the
# benchmarks their twins in other languages.
deps-run:
	@scripts/install-deps

deps:
	@scripts/install-deps check

deps-bench:
	@scripts/install-deps bench

configure-check: deps
	@cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DTEVO_SANITIZE=ON >/dev/null

# The programs only; `make bench` adds the micro benchmarks.
configure-release: deps-run
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEVO_TESTS=OFF \
	    -DTEVO_BENCHMARKS=OFF -DTEVO_STATIC_LIBS=ON -DTEVO_MIMALLOC=ON >/dev/null

check: configure-check
	@cmake --build $(CHECK_DIR) -j $(JOBS)
	@cd $(CHECK_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 600 -E '^lowering_report$$'
	@$(MAKE) --no-print-directory check-release

# The programs as `make run` builds them, whose allocator (mimalloc) is not
# the sanitizers': the std/clib scripts, where C code hands memory back and
# forth, scripts that run out of memory, the worker scripts, whose runs out
# of descriptors the undefined-behaviour sanitizer cannot survive, the
# lowering report, which runs every benchmark program to its end (several
# minutes under the sanitizers), and examples/. The tests are configured so
# that ctest knows these, but only the programs and the scripts' C library
# are built.
check-release: deps configure-release
	@cmake -S . -B $(RELEASE_DIR) -DTEVO_TESTS=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target tevo-core tevo-core-run-tests tevo_clib_fixture
	@cd $(RELEASE_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 600 \
	    -R '^(scripts/clib|scripts/worker|out_of_memory|lowering_report)'
	@$(RELEASE_DIR)/src/bin/tevo-core-run-tests examples

# Worker threads under ThreadSanitizer: a build folder of its own with only
# the library, the programs and the worker tests, then the worker scripts,
# the program-end check and the stress test of eight runtimes at once.
check-threads: deps
	@cmake -S . -B $(THREADS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DTEVO_SANITIZE_THREAD=ON >/dev/null
	@cmake --build $(THREADS_DIR) -j $(JOBS) --target tevo-core tevo-core-run-tests worker_stress_test
	@cd $(THREADS_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    ctest -j $(JOBS) --output-on-failure --timeout 900 -R '^(scripts/worker|worker_program_end|unit/worker_stress_test)'

release: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	@if [ ! -x $(RELEASE_DIR)/src/bin/tevo-core-run-tests ]; then \
	    echo "make run: the test runner tevo-core-run-tests is not built yet;"; \
	    echo "          once it is, this runs it on $(T)."; \
	    exit 2; \
	fi
	@$(RELEASE_DIR)/src/bin/tevo-core-run-tests $(T)

bench: deps-bench configure-release
	@cmake -S . -B $(RELEASE_DIR) -DTEVO_BENCHMARKS=ON >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@bench/run --no-build

# Builds every entry point under tests/fuzz with libFuzzer, ASan and UBSan
# and runs each for FUZZ_SECONDS on a working copy of its corpus; new
# inputs land in build/fuzz/corpus/<name>, crashes in build/fuzz/crashes.
fuzz: deps
	@missing=""; for package in clang-14 libclang-rt-14-dev; do \
	    dpkg-query -W -f='$${Status}' $$package 2>/dev/null | grep -q "install ok installed" \
	        || missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then \
	    sudo=""; [ $$(id -u) -eq 0 ] || sudo=sudo; \
	    $$sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -qq $$missing >/dev/null; \
	fi
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVO_FUZZ=ON \
	    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	@status=0; mkdir -p $(FUZZ_DIR)/crashes; \
	for source in tests/fuzz/*_fuzz.cpp; do \
	    name=$$(basename $$source .cpp); corpus=$${name%_fuzz}; \
	    mkdir -p $(FUZZ_DIR)/corpus/$$corpus; \
	    echo "fuzz: $$name for $(FUZZ_SECONDS) s"; \
	    $(FUZZ_DIR)/tests/fuzz/$$name -max_total_time=$(FUZZ_SECONDS) -timeout=20 -rss_limit_mb=4096 \
	        -artifact_prefix=$(FUZZ_DIR)/crashes/$$corpus- -print_final_stats=1 \
	        $(FUZZ_DIR)/corpus/$$corpus tests/fuzz/corpus/$$corpus > $(FUZZ_DIR)/$$corpus.log 2>&1 \
	        || status=1; \
	    tail -n 14 $(FUZZ_DIR)/$$corpus.log; \
	done; exit $$status

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
