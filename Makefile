# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test tsan bench clean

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

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@QUENNIX_BINARY_DIR=$(BUILD) node bench/startup.mjs

clean:
	rm -rf $(BUILD) build-tsan
