# The two commands of the README: `make run` and `make test`.
# `make deps` installs the Debian packages the build needs (only the missing ones).

PACKAGES := build-essential cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools libgl-dev \
  qt6-webengine-dev qt6-pdf-dev \
  libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev \
  libzint-dev libzxing-dev libxlsxwriter-dev libzip-dev libpugixml-dev libsodium-dev \
  libpq-dev postgresql-15 \
  fonts-liberation libreoffice-writer-nogui libreoffice-calc-nogui poppler-utils unzip \
  xdg-utils shared-mime-info
# The virtual X display of the web-view tests and the start-up benchmark.
PACKAGES += xvfb libxcb1-dev
# The web catalogue: its HTTP library, the browser its tests drive and the
# load generator of its benchmark.
PACKAGES += libcpp-httplib-dev chromium chromium-driver wrk
# The reading statistics' charts.
PACKAGES += qt6-charts-dev
# Records by ISBN: the YAZ toolkit, and its test server yaz-ztest.
PACKAGES += libyaz-dev yaz
# The spreadsheet import's XML reader (YAZ itself is opened only when used).
PACKAGES += libxml2-dev
# The manual's pipeline (tools/manual/make_manual.py) and its checks.
PACKAGES += python3

# `make fuzz` only: the compiler and runtime of the libFuzzer targets.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_DIR ?= build-fuzz
FUZZ_RUNS ?= 200000

BUILD_DIR ?= build
RELEASE_DIR ?= build-release
DEMO_DIR ?= demo
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps install-packages build release test run demo bench fuzz fuzz-deps clean catalogue manual

deps:
	@$(MAKE) --no-print-directory install-packages WANTED="$(PACKAGES)"

fuzz-deps: deps
	@$(MAKE) --no-print-directory install-packages WANTED="$(FUZZ_PACKAGES)"

install-packages:
	@missing=""; \
	for p in $(WANTED); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	else \
	  echo "All build packages are installed."; \
	fi

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j2

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j2 --target tovirak tovirak-setup

# ctest starts the throwaway PostgreSQL cluster of the server tests and stops
# it at the end; the trap stops it too when ctest itself is killed.
test: build
	cd $(BUILD_DIR) && \
	  trap '$(CURDIR)/tests/support/pg_cluster.sh stop "$$(pwd)/pg-cluster"' EXIT && \
	  trap 'exit 130' INT TERM && \
	  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

# The manual from doc/manual: pictures taken from the program, then
# build/manual/help/HELP_EN.DOC, HELP_ID.DOC, HELPTOV_EN.HLP, HELPTOV_ID.HLP
# (with helppic/), build/manual/html/manual_EN.html, manual_ID.html and
# build/manual/pdf/manual_EN.pdf, manual_ID.pdf. The installation creator of
# the same build delivers the help it made.
manual: build
	cmake --build $(BUILD_DIR) -j2 --target manual

demo: release
	cmake --build $(RELEASE_DIR) -j2 --target manual
	@if [ ! -f $(DEMO_DIR)/SETCLT.ABS ]; then \
	  ./$(RELEASE_DIR)/tovirak-setup $(DEMO_DIR) --demo; \
	else \
	  echo "Using the existing installation in $(DEMO_DIR)"; \
	fi

run: demo
	cd $(DEMO_DIR) && ../$(RELEASE_DIR)/tovirak

# The web catalogue of the demo library, beside `make run` (in a second
# terminal): http://127.0.0.1:8080/ until Ctrl+C. CATALOGUE_LISTEN=0.0.0.0:8080
# serves the school network.
CATALOGUE_LISTEN ?= 127.0.0.1:8080
catalogue: demo
	cmake --build $(RELEASE_DIR) -j2 --target tovirak-catalogue
	./$(RELEASE_DIR)/tovirak-catalogue $(DEMO_DIR) --listen $(CATALOGUE_LISTEN)

bench: build
	@for b in $(BUILD_DIR)/bench_*; do echo "== $$b"; $$b; done

# Builds the libFuzzer targets with clang (instrumented) and runs each for
# FUZZ_RUNS inputs, starting from the seeds in tests/fuzz/seeds. Each run
# keeps its scratch files in a temporary folder of its own, removed however
# the run ends (a crash runs no clean-up of the target's own).
fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIRAK_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j2 --target fuzz_statement_shape
	@for f in $(FUZZ_DIR)/tests/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  mkdir -p $$f.corpus; \
	  echo "== $$f"; \
	  scratch=$$(mktemp -d) || exit 1; \
	  TMPDIR=$$scratch $$f -runs=$(FUZZ_RUNS) -max_len=4096 $$f.corpus tests/fuzz/seeds; \
	  status=$$?; rm -rf "$$scratch"; [ $$status -eq 0 ] || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(FUZZ_DIR)
