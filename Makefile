# KelvoPDF Folvane: build, run, test, benchmark and fuzz.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 300

.PHONY: all deps build run test bench fuzz fuzz-run format clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

# Only the program and what it needs beside it: `make test` builds the tests.
run: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS) --target KelvoPDFFolvane
	build/release/bin/KelvoPDFFolvane $(ARGS)

test: deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKFV_SANITIZE=ON
	cmake --build build/asan -j $(JOBS)
	cd build/asan && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

bench: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKFV_BENCH=ON
	cmake --build build/release -j $(JOBS)
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] || continue; "$$b" || exit 1; done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKFV_FUZZ=ON -DKFV_BUILD_APP=OFF
	cmake --build build/fuzz -j $(JOBS)

# Runs every fuzzer for FUZZ_SECONDS, seeded from the shared corpus when it is there.
fuzz-run: fuzz
	scripts/run-fuzzers.sh build/fuzz/fuzz $(FUZZ_SECONDS)

# Formats every tracked C++ file in place with .clang-format.
format: deps
	git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc' | xargs -0 -r clang-format -i --style=file

clean:
	rm -rf build
