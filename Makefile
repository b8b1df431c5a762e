# The user's entry points: make run, make test, make build, make bench, make install, make deb,
# make format.
BUILD      := build
ASAN_BUILD := build/asan
JOBS       := $(shell nproc 2>/dev/null || echo 2)
# make install PREFIX=... DESTDIR=...: where the program goes, and a staging root before it.
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: setup build build-asan run test bench soak install deb format clean

setup:
	@tools/install-deps.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

build-asan: setup
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then \
	  $(BUILD)/vantor-vr; \
	else \
	  echo "No display found: running the demo for ten seconds under a private X server."; \
	  tools/run-headless.sh $(BUILD); \
	fi

test: build build-asan
	tools/with-display.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	  tools/with-display.sh ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE nosan

bench: build
	$(BUILD)/m68k-bench bench/m68k/workload/workload.bin
	@for b in $(BUILD)/*-bench; do \
	  case "$$b" in */m68k-bench) ;; *) echo "== $$b"; tools/with-display.sh "$$b" || exit 1;; esac; \
	done

# The full long run: half an hour of the demo's attract mode, fast-forwarded.
soak: build
	tools/with-display.sh $(BUILD)/tests/soak/soak_run 30

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, in build/package/.
deb: build
	cd $(BUILD) && cpack --config CPackConfig.cmake
	@ls $(BUILD)/package/*.deb

format:
	@tools/format.sh

clean:
	rm -rf $(BUILD)
