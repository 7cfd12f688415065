# Entry points; see README.md.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs: FUZZ_SECONDS for `make fuzz`, FUZZ_SMOKE_SECONDS
# for the short run of `make test`.
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 10
JOBS ?= $(shell nproc)
# Debug information of both trees: 1 keeps line tables (enough for stack traces
# and sanitizer reports) at a fraction of the cost of full information. Empty
# gives the build type's own; a tree configured by hand keeps that default.
DEBUG_INFO ?= 1
CONFIGURE = cmake -S . -G Ninja -DKREST_DEBUG_INFO=$(DEBUG_INFO)

.PHONY: setup build run bench test test-debug test-asan fuzz fuzz-build fuzz-smoke clean

setup:
	@bash scripts/setup.sh

build: setup
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The main job: list the instances of the local platform emulator.
run: build
	@bash scripts/demo.sh $(BUILD)

# Speed and memory figures: scripts/bench.sh (see README.md, Benchmarks).
bench: setup
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target krest platform-emulator krest-link-floor
	@bash scripts/bench.sh $(BUILD)

test: test-debug test-asan fuzz-smoke

test-debug: setup
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup
	$(CONFIGURE) -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKREST_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

# The fuzz targets (fuzz/) in their own clang tree with address and UB sanitizers.
fuzz-build: setup
	$(CONFIGURE) -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKREST_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
