# Two entry points on a fresh Debian 12 machine: `make run` and `make test`.
# Both install what is missing first (tools/install-deps.sh).

BUILD_DIR := build
NODE_TEST := node --test --test-reporter=spec
# Seconds each fuzz target runs for in `make fuzz`.
FUZZ_SECONDS ?= 30
# Options of the side-by-side benchmark against Chromium, e.g. COMPARE_ARGS="--runs 7".
COMPARE_ARGS ?=

.PHONY: all deps build run test test-host test-unit test-browser test-e2e test-sanitize fuzz bench format format-check clean
.PHONY: package test-package windows deps-windows test-windows package-windows

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default

run: build
	$(BUILD_DIR)/keyvane

test: build
	$(MAKE) --no-print-directory test-host test-unit test-browser test-e2e

test-host:
	tools/own-shm.sh ctest --preset default

test-unit:
	$(NODE_TEST) tests/ui/unit/

test-browser:
	$(NODE_TEST) --test-concurrency=2 tests/ui/browser/

# The real executable under a virtual display, driven through WebKitWebDriver.
# The host and end-to-end tests start JACK servers; tools/own-shm.sh keeps them apart
# from the machine's.
test-e2e:
	tools/own-shm.sh xvfb-run -a -s "-screen 0 1920x1080x24" $(NODE_TEST) --test-concurrency=1 tests/e2e/

# build/keyvane_<version>_amd64.deb from the install rules.
package: build
	cd $(BUILD_DIR) && cpack

# Installs the package on this machine, checks what it installed, and removes it again
# (root, or sudo; skipped when a keyvane package is installed already).
test-package: package
	xvfb-run -a -s "-screen 0 1920x1080x24" $(NODE_TEST) --test-concurrency=1 tests/package/

# libFuzzer targets (clang, ASan + UBSan) from their committed seeds; fails on any finding.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	tools/fuzz.sh $(FUZZ_SECONDS) build-fuzz

# Host, host tests and executable built with ASan + UBSan in build-sanitize/; the host tests
# and the end-to-end tests run against them. Any sanitizer report fails the run.
test-sanitize: deps
	tools/own-shm.sh tools/test-sanitize.sh

# 64-bit Windows, cross-built in build-windows/ with mingw-w64; the libraries from Debian's
# source packages are built once into build-windows/deps/ (tools/windows-deps.sh), the WebView2
# SDK restored from NuGet into build-windows/deps/nuget/ (tools/webview2-sdk.sh).
deps-windows:
	@tools/install-deps.sh --windows
	@tools/windows-deps.sh
	@tools/webview2-sdk.sh

windows: deps-windows
	cmake --preset windows
	nice cmake --build --preset windows

# build-windows/Keyvane_<version>_x64-setup.exe: the NSIS installer of build-windows/keyvane.exe
# with the WebView2 loader and its licence beside it,
# with the version of the CMake project.
WINDOWS_VERSION = $(shell sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
package-windows: windows
	makensis -V2 -DPROGRAM="$(CURDIR)/build-windows/keyvane.exe" -DVERSION=$(WINDOWS_VERSION) \
	  -DLOADER="$(CURDIR)/build-windows/WebView2Loader.dll" \
	  -DLOADER_LICENSE="$(CURDIR)/build-windows/WebView2-LICENSE.txt" \
	  -DOUTFILE="$(CURDIR)/build-windows/Keyvane_$(WINDOWS_VERSION)_x64-setup.exe" packaging/windows/keyvane.nsi

# The Windows host tests under Wine, in a Wine prefix of the run's own (no display needed).
test-windows: windows
	tools/test-windows.sh

bench: build
	$(BUILD_DIR)/bench/keyvane_bench
	node bench/staff-drawing.mjs
	node bench/metronome.mjs
	node bench/update-verify.mjs
	xvfb-run -a -s "-screen 0 1920x1080x24" node bench/update-cold-start.mjs
	xvfb-run -a -s "-screen 0 1920x1080x24" node bench/audio-start.mjs
	tools/own-shm.sh xvfb-run -a -s "-screen 0 1920x1080x24" node bench/midi-path.mjs
	tools/own-shm.sh xvfb-run -a -s "-screen 0 1920x1080x24" node bench/midi-flood.mjs
	tools/own-shm.sh xvfb-run -a -s "-screen 0 1920x1080x24" node bench/played-sound.mjs
	xvfb-run -a -s "-screen 0 1920x1080x24" node bench/progress-view.mjs
	xvfb-run -a -s "-screen 0 1920x1080x24" node bench/piano.mjs
	xvfb-run -a -s "-screen 0 1920x1080x24" node bench/compare/compare.mjs $(COMPARE_ARGS)

# C++ through clang-format (.clang-format); JavaScript, CSS and JSON through the pinned Prettier
# (.prettierrc.json, .prettierignore). format-check writes nothing and also runs ESLint
# (eslint.config.js); .ci/run starts with it.
CPP_SOURCES = $$(git ls-files '*.cpp' '*.hpp')
NODE_BIN := node_modules/.bin

format: deps
	clang-format -i $(CPP_SOURCES)
	$(NODE_BIN)/prettier --write --log-level warn .

# All three run, so one pass lists every finding; any finding fails.
format-check: deps
	@status=0; \
	clang-format --dry-run --Werror $(CPP_SOURCES) || status=1; \
	$(NODE_BIN)/prettier --check --log-level warn . || status=1; \
	$(NODE_BIN)/eslint --max-warnings 0 . || status=1; \
	exit $$status

clean:
	rm -rf $(BUILD_DIR) build-fuzz build-sanitize build-windows
