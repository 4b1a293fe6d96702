# The README's two commands: `make test` and `make run`.
TEST_BUILD ?= build/test
RUN_BUILD  ?= build/release
JOBS ?= $(shell nproc)

.PHONY: test tour test-ubsan run deps configure-test bench fuzz clean

# The test build: AddressSanitizer at -O1 with line tables keeps a clean build of the whole tree quick on two
# cores; `make test-ubsan` adds UndefinedBehaviorSanitizer (about 60 % more compile time).
SANITIZERS ?= address
TEST_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DZEMBRIX_SANITIZE=ON -DZEMBRIX_SANITIZERS=$(SANITIZERS)

deps:
	@scripts/install-deps

configure-test: deps
	@cmake -S . -B $(TEST_BUILD) -G Ninja $(TEST_FLAGS) >/dev/null

# After the unit tests, the desktop tour walks the built program on a private X server (tests/desktop/).
test: configure-test
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	$(MAKE) tour

# The desktop tour alone, on the program of the test build: `make tour SCENARIO=start_on_sample` runs one.
tour:
	/usr/bin/python3 tests/desktop/run_tour.py --zembrix $(TEST_BUILD)/app/zembrix $(foreach s,$(SCENARIO),--scenario $(s))

test-ubsan:
	$(MAKE) test TEST_BUILD=build/test-ubsan SANITIZERS=address,undefined

run: deps
	@JOBS=$(JOBS) scripts/run-sample $(RUN_BUILD)

# Every benchmark in Release in a build folder of its own; each checks its output and appends its figures to
# one table, printed at the end. Each program runs twice: on every core the process may use, then bound to
# two cores (BENCH_TWO_CORES as taskset takes them, by default the first two this process may use), as on
# a two-core laptop; the table sets the two figures side by side. BENCH= runs only the programs whose name
# contains it (`make bench BENCH=g4`).
BENCH_BUILD ?= build/bench
BENCH_TABLE = $(abspath $(BENCH_BUILD))/bench-table.tsv
BENCH_TABLE_TWO = $(abspath $(BENCH_BUILD))/bench-table-2cores.tsv
BENCH_TWO_CORES ?= $(shell python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
BENCH ?=
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMBRIX_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@rm -f $(BENCH_TABLE) $(BENCH_TABLE_TWO)
	@set -e; for b in $(BENCH_BUILD)/bench/*$(BENCH)*_bench; do \
	  echo "== $$b (load $$(cut -d' ' -f1-3 /proc/loadavg))"; ZEMBRIX_BENCH_TABLE=$(BENCH_TABLE) $$b; \
	  echo "== $$b on cores $(BENCH_TWO_CORES) (load $$(cut -d' ' -f1-3 /proc/loadavg))"; \
	  ZEMBRIX_BENCH_TABLE=$(BENCH_TABLE_TWO) taskset -c $(BENCH_TWO_CORES) $$b; done
	@bench/table.sh $(BENCH_TABLE) $(BENCH_TABLE_TWO)

# Every fuzz target for FUZZ_SECONDS over its seed corpus in fuzz/corpus/; fails on any finding. The clang
# build makes only the targets and the Qt-free libraries they link.
FUZZ_BUILD ?= build/fuzz
FUZZ_SECONDS ?= 20
.PHONY: fuzz-build fuzz-ci
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DZEMBRIX_FUZZ=ON -DZEMBRIX_TESTS=OFF -DZEMBRIX_BENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

# `make test` also builds the fuzz targets and runs each a few seconds, so that they keep building and the
# seeds keep passing.
FUZZ_CI_SECONDS ?= 3
fuzz-ci: fuzz-build
	FUZZ_JOBS=$(JOBS) fuzz/run.sh $(FUZZ_BUILD)/fuzz $(FUZZ_CI_SECONDS)
test: fuzz-ci

clean:
	rm -rf build
