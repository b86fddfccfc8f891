SHELL := /bin/bash
JOBS ?= $(shell nproc)
WEB_DIST := $(CURDIR)/web/dist
WEB_TEST_DIST := $(CURDIR)/web/dist-test
CMAKE_GEN := -G Ninja
TIMED := bash scripts/timed.sh

.PHONY: all deps fixture-keys web web-test FORCE build run build-test test lint format test-unit test-tsan test-web test-e2e bench clean

all: build

deps:
	@bash scripts/install-deps.sh

# The local test CA and update signing key, made on first use: the local
# deployment compiles the key's public half in, so it must exist before CMake
# configures.
fixture-keys: deps
	@bash tests/fixtures/server/make-ca.sh

# The front end is rebuilt only when what it is built from changed: its
# sources, pages, configs and lock file, the deployment values it compiles in
# and the deployment it was asked for. Directories count too, so removing a file
# rebuilds. Its index.html stands for the whole build.
WEB_INPUTS := $(shell find web/src web/public) $(wildcard web/*.html web/*.ts web/*.json config/deployment-*.json)
WEB_DEPLOYMENT_RECORD := web/node_modules/.cache/nolu-deployment

# Rewritten only when the build values differ from the last build's.
$(WEB_DEPLOYMENT_RECORD): FORCE | deps
	@mkdir -p $(@D)
	@v="$$NOLU_DEPLOYMENT $$NOLU_DEBUG_PANEL $$NOLU_BUILD_WORKTREE $$NOLU_BUILD_BRANCH"; printf '%s\n' "$$v" | cmp -s - $@ || printf '%s\n' "$$v" >$@

$(WEB_DIST)/index.html: $(WEB_INPUTS) $(WEB_DEPLOYMENT_RECORD) | deps
	@cd web && npm run --silent build || { rm -f $@; exit 1; }

web: $(WEB_DIST)/index.html

# The front end with its test-only hooks, for the end-to-end build only.
$(WEB_TEST_DIST)/index.html: $(WEB_INPUTS) $(WEB_DEPLOYMENT_RECORD) | deps
	@cd web && NOLU_TEST_HOOKS=1 npm run --silent build -- --outDir $(WEB_TEST_DIST) --emptyOutDir \
	  || { rm -f $@; exit 1; }

web-test: $(WEB_TEST_DIST)/index.html

FORCE:

# Release executable at build/nolu, with the front end embedded.
build: web fixture-keys
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DNOLU_WEB_DIST=$(WEB_DIST) >/dev/null
	@cmake --build build --target nolu -j $(JOBS)

# Starts the local catalog server and the app against it.
run: build
	@bash scripts/run-app.sh $(CURDIR)/build/nolu

# The executable the end-to-end tests drive (test-only triggers compiled in).
build-test: web-test fixture-keys
	@cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOLU_TEST_HOOKS=ON -DNOLU_WERROR=ON \
	  -DNOLU_WEB_DIST=$(WEB_TEST_DIST) >/dev/null
	@cmake --build build-test --target nolu nolu_x11_probe -j $(JOBS)

# C++ unit tests on the fake platform, under AddressSanitizer and UBSan.
test-unit: deps fixture-keys
	@cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DNOLU_GTK=OFF \
	  -DNOLU_SANITIZE=address,undefined -DNOLU_WERROR=ON >/dev/null
	@cmake --build build-asan --target nolu_unit_tests -j $(JOBS)
	@cd build-asan && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The code with threads and locks again under ThreadSanitizer.
TSAN_TESTS := ^(PlayerTest|CrossfadeSteps|WatchdogRule|DispatchTest|MainThreadRunner|WorkerPool|PowerMonitorThread|DownloadTest|DownloadProgressEvents|EmbedServer|ShellTest|StorePluginTest)\.
test-tsan: deps fixture-keys
	@cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DNOLU_GTK=OFF \
	  -DNOLU_SANITIZE=thread -DNOLU_WERROR=ON >/dev/null
	@cmake --build build-tsan --target nolu_unit_tests -j $(JOBS)
	@cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

# The C++ files clang-format keeps in shape.
CXX_FORMAT_FILES = $(shell find src tests native tools bench -name node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)

# Style and static checks: fast, no build needed.
lint: deps
	@cd web && npm run --silent lint
	@clang-format --dry-run -Werror $(CXX_FORMAT_FILES)

# Rewrites every file into the shape lint checks.
format: deps
	@cd web && npm run --silent format
	@clang-format -i $(CXX_FORMAT_FILES)

test-web: deps
	@cd web && npm run --silent test

# Then the wallpaper on more desktops, each with its own X server.
E2E_DESKTOPS ?= xfce lxde icewm
test-e2e: build-test
	@bash scripts/e2e.sh $(CURDIR)/build-test/nolu
	@for desktop in $(E2E_DESKTOPS); do \
	  NOLU_E2E_DESKTOP=$$desktop bash scripts/e2e.sh $(CURDIR)/build-test/nolu tests/e2e/desktop.test.mjs || exit 1; \
	done

test:
	@$(TIMED) deps $(MAKE) --no-print-directory deps
	@$(TIMED) lint $(MAKE) --no-print-directory lint
	@$(TIMED) unit $(MAKE) --no-print-directory test-unit
	@$(TIMED) tsan $(MAKE) --no-print-directory test-tsan
	@$(TIMED) web $(MAKE) --no-print-directory test-web
	@$(TIMED) e2e $(MAKE) --no-print-directory test-e2e

clean:
	rm -rf build build-test build-asan build-tsan web/dist web/dist-test
