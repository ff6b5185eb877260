# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test tsan asan fuzz bench clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/quennix ]; then exec $(BUILD)/quennix $(ARGS); \
	else echo "Built the libraries and tests; the program itself is not built yet."; fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The tests built with ThreadSanitizer, in a build folder of their own.
tsan:
	@$(MAKE) --no-print-directory test BUILD=build-tsan CMAKE_FLAGS="-DQUENNIX_SANITIZE=thread"

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its
# own; a report of either ends the test that caused it.
ASAN_BUILD ?= build-asan
asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DQUENNIX_SANITIZE=address,undefined $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && UBSAN_OPTIONS="print_stacktrace=1" ctest --output-on-failure -j $(JOBS) --timeout 900

# Every fuzzer (clang's libFuzzer, in a build folder of its own) for SECONDS seconds each; FUZZERS names
# some of them. Only the fuzzers and the libraries they link are built.
FUZZ_BUILD ?= build-fuzz
SECONDS ?= 60
FUZZERS ?=
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUENNIX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@fuzz/run $(FUZZ_BUILD) $(SECONDS) $(FUZZERS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@QUENNIX_BINARY_DIR=$(BUILD) node bench/startup.mjs

clean:
	rm -rf $(BUILD) build-tsan
