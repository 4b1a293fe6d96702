# The README's two commands: `make test` and `make run`.
TEST_BUILD ?= build/test
RUN_BUILD  ?= build/release
JOBS ?= $(shell nproc)

.PHONY: test test-ubsan run deps configure-test bench fuzz clean

# The test build: AddressSanitizer at -O1 with line tables keeps a clean build of the whole tree quick on two
# cores; `make test-ubsan` adds UndefinedBehaviorSanitizer (about 60 % more compile time).
SANITIZERS ?= address
TEST_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DZEMBRIX_SANITIZE=ON -DZEMBRIX_SANITIZERS=$(SANITIZERS)

deps:
	@scripts/install-deps

configure-test: deps
	@cmake -S . -B $(TEST_BUILD) -G Ninja $(TEST_FLAGS) >/dev/null

test: configure-test
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-ubsan:
	$(MAKE) test TEST_BUILD=build/test-ubsan SANITIZERS=address,undefined

run: deps
	@JOBS=$(JOBS) scripts/run-sample $(RUN_BUILD)

bench: deps
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMBRIX_TESTS=OFF >/dev/null
	cmake --build $(RUN_BUILD) -j $(JOBS)
	@for b in $(RUN_BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# Every fuzz target for FUZZ_SECONDS over its seed corpus in fuzz/corpus/; fails on any finding.
FUZZ_SECONDS ?= 20
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DZEMBRIX_FUZZ=ON -DZEMBRIX_TESTS=OFF -DZEMBRIX_BENCH=OFF >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	fuzz/run.sh build/fuzz/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
