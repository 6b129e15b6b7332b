# Thin wrapper around CMake. `make` builds the engine and the tools,
# `make run` starts the engine, `make test` runs everything CI checks.

JOBS ?= $(shell nproc 2>/dev/null || echo 4)
CMAKE ?= cmake

.PHONY: all build packages run test test-native test-i386 test-signature test-book test-sanitize test-tsan \
  perft-deep bench portable clean

all: build

# Each command first checks what it needs (tools/install-packages.sh): run as
# root or with sudo it installs the missing Debian packages, otherwise it
# prints the apt-get line to run and stops. `make` and `make run` need g++,
# CMake and make; the test targets also need the 32-bit toolchain, the
# GoogleTest sources and python3, and build build/ with its tests, which
# `make` builds too when GoogleTest and python3 are there (TESTS=AUTO).
PACKAGES = build
TESTS = AUTO
TEST_TARGETS = test test-native test-i386 test-signature test-book test-sanitize test-tsan
$(TEST_TARGETS): PACKAGES = test
$(TEST_TARGETS): TESTS = ON
perft-deep: PACKAGES = build python3

packages:
	@bash tools/install-packages.sh $(PACKAGES)

# The release build is profile-guided: an instrumented build in build-train
# searches test positions other than the signature's ("bench training"), and
# build is compiled from the profile that run leaves. The training runs again
# only when the instrumented code has changed. PGO=off gives a release build
# without a profile.
PGO ?= on
PROFILE_DIR := $(CURDIR)/build-train/profile

build: packages
ifeq ($(PGO),off)
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DOMBRELISK_PGO= -DOMBRELISK_TESTS=$(TESTS) >/dev/null
else
	$(CMAKE) -S . -B build-train -DCMAKE_BUILD_TYPE=Release -DOMBRELISK_TESTS=OFF -DOMBRELISK_LTO=OFF \
	  -DOMBRELISK_PGO=GENERATE -DOMBRELISK_PROFILE_DIR=$(PROFILE_DIR) >/dev/null
	$(CMAKE) --build build-train -j $(JOBS) --target bench
	@if [ ! -f "$(PROFILE_DIR)/trained" ] || [ build-train/bench -nt "$(PROFILE_DIR)/trained" ]; then \
	  rm -rf "$(PROFILE_DIR)" && ./build-train/bench training && touch "$(PROFILE_DIR)/trained"; \
	fi
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DOMBRELISK_PGO=USE -DOMBRELISK_PROFILE_DIR=$(PROFILE_DIR) \
	  -DOMBRELISK_TESTS=$(TESTS) >/dev/null
endif
	$(CMAKE) --build build -j $(JOBS)

run: build
	./build/ombrelisk

# The i386 targets build with the 32-bit toolchain (g++-multilib) that the
# package check makes sure of.
CONFIGURE_I386 = $(CMAKE) -S . -B build-i386 -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-m32 \
  -DOMBRELISK_TESTS=ON >/dev/null

test: test-native test-i386 test-signature test-book test-sanitize test-tsan
	@echo "All test builds passed."

test-native: build
	cd build && ctest --output-on-failure -j $(JOBS)

# The same sources and unit tests for i386.
test-i386: packages
	$(CONFIGURE_I386)
	$(CMAKE) --build build-i386 -j $(JOBS)
	cd build-i386 && ctest --output-on-failure -j $(JOBS)

# Both builds must search exactly the same tree: the node totals of the
# search signature (30 test positions searched to a fixed depth, see
# bench/bench.cpp) must agree. The two runs go side by side.
test-signature: build
	$(CONFIGURE_I386)
	$(CMAKE) --build build-i386 -j $(JOBS) --target bench
	@./build/bench signature > build/signature.txt & \
	./build-i386/bench signature > build-i386/signature.txt; i386=$$?; \
	wait $$!; native=$$?; \
	if [ $$native -ne 0 ] || [ $$i386 -ne 0 ]; then \
	  echo "The search signature did not run to its end (x86-64 exit $$native, i386 exit $$i386)."; exit 1; \
	fi; \
	native=$$(tail -n 1 build/signature.txt); i386=$$(tail -n 1 build-i386/signature.txt); \
	echo "x86-64: $$(head -n 1 build/signature.txt)"; \
	echo "i386:   $$(head -n 1 build-i386/signature.txt)"; \
	if [ "$$native" != "$$i386" ]; then \
	  echo "Search signatures differ: x86-64 '$$native', i386 '$$i386': the two builds search different trees."; \
	  exit 1; \
	fi; \
	echo "Search signature identical on x86-64 and i386: $$native"

# Both builds must write byte-identical opening-book files from the same
# games: the records are written field by field in little-endian order.
# Each program runs in a scratch directory of its own (the book files go
# to the working directory).
test-book: build
	$(CONFIGURE_I386)
	$(CMAKE) --build build-i386 -j $(JOBS) --target ombrelisk
	@scratch=$$(mktemp -d) || exit 1; trap 'rm -rf "$$scratch"' EXIT; \
	games="$(CURDIR)/tests/data/games.pgn"; \
	for build in build build-i386; do \
	  mkdir "$$scratch/$$build" && \
	  (cd "$$scratch/$$build" && "$(CURDIR)/$$build/ombrelisk" -b "$$games" >/dev/null) || \
	    { echo "The book build of $$build/ombrelisk failed."; exit 1; }; \
	done; \
	if [ ! -s "$$scratch/build/ombrelisk-book.mov" ]; then \
	  echo "The book build wrote no moves."; exit 1; \
	fi; \
	for file in ombrelisk-book.idx ombrelisk-book.mov; do \
	  cmp "$$scratch/build/$$file" "$$scratch/build-i386/$$file" || \
	    { echo "Book file $$file differs between x86-64 and i386."; exit 1; }; \
	done; \
	echo "Book files identical on x86-64 and i386: $$(wc -c < "$$scratch/build/ombrelisk-book.idx") index bytes," \
	  "$$(wc -c < "$$scratch/build/ombrelisk-book.mov") move bytes."

test-sanitize: packages
	$(CMAKE) -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DOMBRELISK_SANITIZE=ON \
	  -DOMBRELISK_TESTS=ON >/dev/null
	$(CMAKE) --build build-sanitize -j $(JOBS) --target unit_tests ombrelisk perft
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# The program under ThreadSanitizer, driven through hundreds of random
# go / stop / isready / ponderhit / setoption cycles with four threads: one
# bestmove per search, no hang, no race report.
test-tsan: packages
	$(CMAKE) -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS='-O1 -g -fsanitize=thread' \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DOMBRELISK_TESTS=OFF >/dev/null
	$(CMAKE) --build build-tsan -j $(JOBS) --target ombrelisk
	python3 tests/uci_test.py build-tsan/ombrelisk --soak 500

# Every perft count of the test data, to the last depth (slow; not in CI).
perft-deep: build
	python3 tools/perftsuite.py build/perft tests/data/perft.epd

# Speed figures of the release build, the search signature and the time to
# a fixed depth with one and four threads (not in CI).
bench: build
	./build/bench
	./build/bench threads

# A release build without the processor-specific code of the default build
# (-march=native): it runs on any processor of the architecture.
portable: packages
	$(CMAKE) -S . -B build-portable -DCMAKE_BUILD_TYPE=Release -DOMBRELISK_NATIVE=OFF >/dev/null
	$(CMAKE) --build build-portable -j $(JOBS) --target ombrelisk bench perft

clean:
	rm -rf build build-i386 build-sanitize build-tsan build-portable build-train
