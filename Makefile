# The user's entry points: make run, make test, make build, make bench, make install,
# make uninstall, make deb, make format.
BUILD      := build
ASAN_BUILD := build/asan
JOBS       := $(shell nproc 2>/dev/null || echo 2)
# make install PREFIX=... DESTDIR=...: where the program goes, and a staging root before it.
PREFIX     ?= /usr/local
DESTDIR    ?=
# make install GAMESDIR=bin: the program's folder below the prefix (default games).
GAMESDIR   ?= games
# make run installs what building and running need, the other entry points the test
# tools too (tools/install-deps.sh run | test).
DEPS       := run
test build-asan bench soak deb: DEPS := test
# The figures and results stand alone: no directory-change lines from the build, whose
# own output goes to build/build.log for make run, test and bench (make build shows it).
MAKEFLAGS  += --no-print-directory
QUIET      :=
run test bench soak: QUIET := 1
# $(call cmake_step,LOG,COMMAND...): runs COMMAND, quietly into LOG when QUIET is set,
# showing the log's end when it fails.
cmake_step = $(if $(QUIET),{ mkdir -p $(BUILD) && { $(2); } >$(1) 2>&1 || { tail -n 40 $(1); echo "(whole log: $(1))"; exit 1; }; },$(2))

.PHONY: setup build build-asan run test bench soak install uninstall deb format clean

setup:
	@tools/install-deps.sh $(DEPS)

build: setup
	@$(if $(QUIET),echo "Building into $(BUILD) (log: $(BUILD)/build.log)")
	@$(call cmake_step,$(BUILD)/build.log,cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVANTOR_INSTALL_GAMESDIR=$(GAMESDIR) && cmake --build $(BUILD) -j $(JOBS))

build-asan: setup
	@$(if $(QUIET),echo "Building the sanitizer build into $(ASAN_BUILD) (log: $(BUILD)/build-asan.log)")
	@$(call cmake_step,$(BUILD)/build-asan.log,CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON && cmake --build $(ASAN_BUILD) -j $(JOBS))

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/vantor-vr; \
	else \
	  echo "No display found: running the demo for ten seconds under a private X server."; \
	  tools/run-headless.sh $(BUILD); \
	fi

test: build build-asan
	@tools/with-display.sh --private ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	  tools/with-display.sh --private ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE nosan

bench: build
	@$(BUILD)/m68k-bench bench/m68k/workload/workload.bin
	@for b in $(BUILD)/*-bench; do \
	  case "$$b" in */m68k-bench) ;; */frame-bench) echo "== $$b"; \
	    tools/with-display.sh "$$b" --compare bench/frame/baseline.txt || exit 1;; \
	  *) echo "== $$b"; tools/with-display.sh "$$b" || exit 1;; esac; \
	done

# The full long run: half an hour of the demo's attract mode, fast-forwarded.
soak: build
	tools/with-display.sh $(BUILD)/tests/soak/soak_run 30

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what make install put, from the list CMake keeps (build/install_manifest.txt).
uninstall:
	@DESTDIR="$(DESTDIR)" tools/uninstall.sh $(BUILD)

# The Debian package, in build/package/.
deb: build
	cd $(BUILD) && cpack --config CPackConfig.cmake
	@ls $(BUILD)/package/*.deb

format:
	@tools/format.sh

clean:
	rm -rf $(BUILD)
