# Trevant Velorane — top-level commands. `make run` and `make test` set everything up on a fresh Debian 12.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# `make install` puts the programs under $(PREFIX); DESTDIR stages the whole tree elsewhere (packaging).
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run test deps configure build install deb format-check tsan-test asan-test fuzz bench clean

run: build
	$(BUILD)/bin/trevant-velorane

test: build format-check
	scripts/run-tests $(BUILD)

# Our C++ files as .clang-format writes them (scripts/check-format --fix formats them).
format-check: deps
	scripts/check-format

deps:
	scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package (debhelper, dpkg-buildpackage -us -uc -b) and its lintian check, in build-deb/.
deb: deps
	scripts/build-deb build-deb

# The player's stress tests under ThreadSanitizer, in a build of their own.
tsan-test: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_TSAN=ON -DVL_BUILD_APP=OFF -DVL_BUILD_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target test_player_stress test_player_swap test_player_energy
	scripts/run-tests build-tsan -L tsan

# The program under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own: the random-input test
# drives it for a minute. Any report ends the program with a failure (halt_on_error, exitcode); findings in system
# libraries outside our code would be named in scripts/sanitizer-suppressions/ (scripts/with-sanitizers sets it up).
ASAN_BUILD ?= build-asan
asan-test: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVL_ASAN=ON -DVL_BUILD_BENCH=OFF
	scripts/with-sanitizers cmake --build $(ASAN_BUILD) -j $(JOBS) --target trevant-velorane test_random_input
	VL_SKIP_FUZZ=1 scripts/with-sanitizers scripts/run-tests $(ASAN_BUILD) -L random_input

# Coverage-guided fuzzing of the file parsers (clang + libFuzzer). FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 60
fuzz: deps
	scripts/run-fuzz $(FUZZ_SECONDS)

bench: build
	@# bench_window drives the mouse on a display and a JACK server of its own: bench/window-cpu.sh runs it.
	@for b in $(BUILD)/bench/bench_*; do case "$${b##*/}" in bench_window) ;; *) [ -x "$$b" ] && "$$b" ;; esac; done

clean:
	rm -rf $(BUILD) build-tsan build-fuzz $(ASAN_BUILD) build-deb
