# make demo   - builds what the demo needs and plays its shift against the stand-in host
# make test   - builds and runs the whole suite, then again under ASan+UBSan
# make test-tsan - builds the two-thread test with ThreadSanitizer and runs it
# make soak   - the demo's shift over TCP against flr-server, restarted every
#               30 s, for SOAK_SECONDS (default 600)
# make bench  - builds and runs the benchmarks (each a ratio against a baseline)
# make fuzz   - builds the fuzz targets with clang and runs them briefly
# make format - formats the sources with .clang-format
# make format-check - fails when a source differs from the .clang-format layout
# make lint   - runs the .clang-tidy checks over every source the build compiles
JOBS ?= $(shell nproc)
# WERROR=ON makes every warning an error (CI builds so).
WERROR ?= OFF
BUILD := build
ASAN := build-asan
TSAN := build-tsan
SOAK_SECONDS ?= 600
CONFIGURE := cmake -G Ninja -Wno-dev

.PHONY: all deps configure build demo test test-asan test-tsan soak bench fuzz format format-check lint clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@$(CONFIGURE) -S . -B $(BUILD) -DKESTWICK_TESTS=ON -DKESTWICK_BENCH=ON -DKESTWICK_WERROR=$(WERROR) >/dev/null

build: configure
	@ninja -C $(BUILD) -j $(JOBS)

# Only the demo, the component and the base library, with only the packages
# they need, so that a fresh machine gets to the shift quickly. A build tree
# configured before keeps its settings.
demo:
	@bash scripts/install-deps.sh demo
	@if [ -f $(BUILD)/CMakeCache.txt ]; then $(CONFIGURE) -S . -B $(BUILD) >/dev/null; \
	else $(CONFIGURE) -S . -B $(BUILD) -DKESTWICK_TESTS=OFF -DKESTWICK_BENCH=OFF -DKESTWICK_WERROR=$(WERROR) >/dev/null; fi
	@ninja -C $(BUILD) -j $(JOBS) kestwick-demo
	@$(BUILD)/bin/kestwick-demo

test: build
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure
	@$(MAKE) --no-print-directory test-asan

test-asan: deps
	@$(CONFIGURE) -S . -B $(ASAN) -DKESTWICK_SANITIZE=ON -DKESTWICK_BENCH=OFF -DKESTWICK_WERROR=$(WERROR) >/dev/null
	@ninja -C $(ASAN) -j $(JOBS)
	@cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest -j $(JOBS) --output-on-failure

# Only the test program with threads of its own, and what it needs.
test-tsan: deps
	@$(CONFIGURE) -S . -B $(TSAN) -DKESTWICK_TSAN=ON -DKESTWICK_BENCH=OFF -DKESTWICK_WERROR=$(WERROR) >/dev/null
	@ninja -C $(TSAN) -j $(JOBS) thread_tests
	@TSAN_OPTIONS=halt_on_error=1 $(TSAN)/bin/thread_tests

soak: build
	@bash tests/soak/soak.sh $(SOAK_SECONDS)

bench: build
	@ninja -C $(BUILD) bench

fuzz: deps
	@WERROR=$(WERROR) bash fuzz/run.sh

format: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Every source the build compiles: the component, the programs, the
# stand-ins, the tests and the benchmarks. One clang-tidy run per source,
# from the build's own compile database without g++'s precompiled headers,
# which clang cannot read (the sources include what they use all the same).
LINT_FOLDERS := base|xmldom|host|common|tooldata|placedata|handling|hostlink|container|apps|sim|tests|bench

lint: build
	@mkdir -p $(BUILD)/lint
	@sed -E 's# -Winvalid-pch##; s# -include [^ ]*/cmake_pch\.hxx##' $(BUILD)/compile_commands.json \
		>$(BUILD)/lint/compile_commands.json
	@run-clang-tidy -p $(BUILD)/lint -j $(JOBS) -quiet '$(CURDIR)/($(LINT_FOLDERS))/' 2>/dev/null

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) build-fuzz
