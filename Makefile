# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
# Thin wrapper around CMake. `make` builds the release programs into build/,
# `make run` starts the test, `make test` builds and runs every test, then
# builds the Debian package and checks it (scripts/check-package), `make fuzz`
# runs the fuzz targets.
BUILD      ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs (five targets: 150 s makes 12.5 minutes in all),
# and how many run at once.
FUZZ_SECONDS ?= 150
FUZZ_JOBS  ?= 3
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all run test bench fuzz deps clean

all:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)

run: all
	cd data && ../$(BUILD)/keldra

deps:
	scripts/install-deps

test: deps
	cmake -S . -B $(TEST_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKELDRA_TESTS=ON -DKELDRA_SANITIZE=ON
	cmake --build $(TEST_BUILD)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j$$(nproc)
	BUILD=$(BUILD) TEST_BUILD=$(TEST_BUILD) scripts/check-package

bench: deps
	cmake -S . -B $(BENCH_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKELDRA_BENCH=ON
	cmake --build $(BENCH_BUILD)
	cmake --build $(BENCH_BUILD) --target run-bench

# libFuzzer comes with clang: the targets in fuzz/ built with clang in their own
# folder, then each run for FUZZ_SECONDS on a copy of its seed corpus.
fuzz: deps
	scripts/install-deps clang-16 libclang-rt-16-dev
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDRA_FUZZ=ON
	cmake --build $(FUZZ_BUILD)
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) scripts/run-fuzzers

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
