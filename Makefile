# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# The tests mostly wait (for time-outs, devices, the browser): a whole run used about a third of a processor per
# running test, so CTest gets two job slots per core, and at most 8 more than the cores, so that a machine of many
# cores does not start dozens of browsers at once.
TEST_JOBS ?= $(shell n=$$(nproc); echo $$(( n * 2 < n + 8 ? n * 2 : n + 8 )))
CMAKE_FLAGS ?=
# Warnings are errors in the builds CI runs (`make test`, `make tsan`), and the developer's are the same: the
# compiler cache keys on the command line, so one set of flags lets a CI run reuse the developer's units.
BUILD_FLAGS = -DQUENNIX_WERROR=ON $(CMAKE_FLAGS)

.PHONY: all deps configure build run test tsan asan fuzz-build fuzz soak bench clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(BUILD_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/quennix ]; then exec $(BUILD)/quennix $(ARGS); \
	else echo "Built the libraries and tests; the program itself is not built yet."; fi

# The fuzzers are built too (not run): their units then wait in the compiler cache for CI's fuzz step.
test: build fuzz-build
	@cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

# The tests built with ThreadSanitizer, in a build folder of their own; a test in which it reports a race
# fails (its exit code). TSAN_TESTS narrows the build and the run to some test programs, as CI does.
TSAN_BUILD ?= build-tsan
TSAN_TESTS ?=
empty :=
space := $(empty) $(empty)
# The simulators the tests start are the plain build's: built again with ThreadSanitizer they would lengthen its
# build and slow every device test, and they are not what it checks.
tsan: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quennix-devsim
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DQUENNIX_SANITIZE=thread -DQUENNIX_DEVSIM=$(CURDIR)/$(BUILD)/quennix-devsim \
		$(BUILD_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) $(if $(TSAN_TESTS),--target $(TSAN_TESTS))
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 suppressions=$(CURDIR)/tools/tsan-suppressions.txt" \
		ctest --output-on-failure -j $(JOBS) --timeout 900 $(if $(TSAN_TESTS),-L '$(subst $(space),|,$(TSAN_TESTS))')

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its
# own. A report of either ends the process that made it and fails the run, also in the programs the tests
# start: AddressSanitizer writes to $(ASAN_BUILD)/sanitizer-reports; GCC's UndefinedBehaviorSanitizer beside
# it writes only to standard error, which CTest keeps in its log of the run.
ASAN_BUILD ?= build-asan
ASAN_REPORTS = $(abspath $(ASAN_BUILD))/sanitizer-reports
asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DQUENNIX_SANITIZE=address,undefined $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@rm -rf $(ASAN_REPORTS) && mkdir -p $(ASAN_REPORTS)
	@cd $(ASAN_BUILD) && status=0; \
		ASAN_OPTIONS="log_path=$(ASAN_REPORTS)/asan" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
		ctest --output-on-failure -j $(JOBS) --timeout 900 || status=1; \
		for report in $(ASAN_REPORTS)/*; do \
			[ -f "$$report" ] && { echo "== $$report"; cat "$$report"; status=1; }; \
		done; \
		if grep -q "runtime error:" Testing/Temporary/LastTest.log; then \
			grep -B2 -A12 "runtime error:" Testing/Temporary/LastTest.log; status=1; \
		fi; exit $$status

# Every fuzzer (clang's libFuzzer, in a build folder of its own) for SECONDS seconds each; FUZZERS names
# some of them. Only the fuzzers and the libraries they link are built.
FUZZ_BUILD ?= build-fuzz
SECONDS ?= 60
FUZZERS ?=
fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUENNIX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	@fuzz/run $(FUZZ_BUILD) $(SECONDS) $(FUZZERS)

# The request path's soak test for SECONDS seconds (ten minutes unless given; CI runs two, the test suite
# twenty seconds): sixteen workers send valid and hostile requests while repositories are created,
# switched and deleted.
SOAK_SECONDS = $(if $(filter command line,$(origin SECONDS)),$(SECONDS),600)
soak: build
	@SOAK_SECONDS=$(SOAK_SECONDS) QUENNIX_BINARY_DIR=$(BUILD) node --test tests/e2e/soak.test.mjs

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@QUENNIX_BINARY_DIR=$(BUILD) node bench/startup.mjs
	@QUENNIX_BINARY_DIR=$(BUILD) node bench/fft.mjs
	@QUENNIX_BINARY_DIR=$(BUILD) node bench/graph.mjs
	@QUENNIX_BINARY_DIR=$(BUILD) node bench/live-push.mjs
	@QUENNIX_BINARY_DIR=$(BUILD) node bench/add-device.mjs

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
