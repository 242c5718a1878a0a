# The two commands of a fresh checkout:
#   make check   install dependencies, build with sanitizers, run every test
#   make run     install dependencies, release build, run the test runner on
#                examples/ (or on T=path)

JOBS ?= $(shell nproc)
CHECK_DIR := build/check
RELEASE_DIR := build/release
T ?= examples

.PHONY: check run deps configure-check configure-release release bench format clean

deps:
	@scripts/install-deps

configure-check: deps
	@cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTEVO_SANITIZE=ON >/dev/null

configure-release: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DTEVO_BENCHMARKS=ON -DTEVO_STATIC_LIBS=ON >/dev/null

check: configure-check
	@cmake --build $(CHECK_DIR) -j $(JOBS)
	@cd $(CHECK_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 600

release: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	@if [ ! -x $(RELEASE_DIR)/src/bin/tevo-core-run-tests ]; then \
	    echo "make run: the test runner tevo-core-run-tests is not built yet;"; \
	    echo "          once it is, this runs it on $(T)."; \
	    exit 2; \
	fi
	@$(RELEASE_DIR)/src/bin/tevo-core-run-tests $(T)

bench: release
	@bench/run

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
