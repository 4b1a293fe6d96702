# The README's two commands: `make test` and `make run`.
TEST_BUILD ?= build/test
RUN_BUILD  ?= build/release
JOBS ?= $(shell nproc)

.PHONY: test run deps configure-test bench fuzz clean

deps:
	@scripts/install-deps

configure-test: deps
	@cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMBRIX_SANITIZE=ON >/dev/null

test: configure-test
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: deps
	@scripts/run-sample $(RUN_BUILD)

bench: deps
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMBRIX_TESTS=OFF >/dev/null
	cmake --build $(RUN_BUILD) -j $(JOBS)
	@for b in $(RUN_BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DZEMBRIX_FUZZ=ON -DZEMBRIX_TESTS=OFF -DZEMBRIX_BENCH=OFF >/dev/null
	cmake --build build/fuzz -j $(JOBS)

clean:
	rm -rf build
