# SPDX-License-Identifier: MIT
# Copyright (c) 2026 The Keldra Project Team
# Thin wrapper around CMake. `make` builds the release programs into build/,
# `make run` starts the test in build/run/, `make test` builds and runs every
# test (scripts/run-tests: the test suite, the Debian package's check and its
# interrupted runs, and the clang build, side by side; `make test-clang` runs
# the clang build alone), `make package` builds the Debian package into
# build/package/, `make fuzz` runs the fuzz targets. Each
# target first makes sure of the Debian packages it needs (scripts/install-deps),
# installing them when run as root. TEST_JOBS (the processors) is how many jobs
# make test runs at once in all. The tests keep their temporary folders in
# build-test/tmp/, emptied before every run, so that what a failing test keeps
# is found there; an interrupted run removes it with every other scratch folder.
BUILD      ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
CLANG_BUILD ?= build-clang
TEST_JOBS  ?= $(shell nproc)
# Seconds each fuzz target runs, and how many run at once (nine targets, three
# at a time: 150 s makes 7.5 minutes in all).
FUZZ_SECONDS ?= 150
FUZZ_JOBS  ?= 3
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all run test test-clang bench fuzz package deps clean

all:
	scripts/install-deps build
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)

# A scratch folder with a copy of the bundled question file: the report file
# the test writes lands there too, outside the source tree.
run: all
	mkdir -p $(BUILD)/run
	cp data/quendar.txt $(BUILD)/run/quendar.txt
	cd $(BUILD)/run && ../keldra

# What make test needs, looked up once: the scripts it runs are told so.
TEST_PURPOSES := build test check $(if $(wildcard scripts/check-clang),clang)

deps:
	@KELDRA_SKIPS_SAID_LATER=1 scripts/install-deps $(TEST_PURPOSES)

test: deps
	@KELDRA_DEPS_DONE="$(TEST_PURPOSES)" TEST_BUILD=$(TEST_BUILD) CLANG_BUILD=$(CLANG_BUILD) TEST_JOBS=$(TEST_JOBS) \
	  CMAKE_GENERATOR_ARGS="$(GENERATOR)" scripts/run-tests

# The programs and unit tests built with clang 16 and libc++ in their own
# folder, warnings as errors, and the unit tests run there.
test-clang:
	CLANG_BUILD=$(CLANG_BUILD) TEST_JOBS=$(TEST_JOBS) scripts/check-clang

package:
	scripts/install-deps package
	scripts/build-package $(BUILD)/package

bench:
	scripts/install-deps bench
	cmake -S . -B $(BENCH_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKELDRA_BENCH=ON
	cmake --build $(BENCH_BUILD)
	cmake --build $(BENCH_BUILD) --target run-bench

# libFuzzer comes with clang: the targets in fuzz/ built with clang in their own
# folder, then each run for FUZZ_SECONDS on a copy of its seed corpus.
fuzz:
	scripts/install-deps fuzz
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDRA_FUZZ=ON
	cmake --build $(FUZZ_BUILD)
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) scripts/run-fuzzers

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD)
