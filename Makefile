# Two entry points on a fresh Debian 12 machine: `make run` and `make test`.
# Both install what is missing first (tools/install-deps.sh).

BUILD_DIR := build
NODE_TEST := node --test --test-reporter=spec

.PHONY: all deps build run test test-host test-unit test-browser test-e2e bench format clean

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
	ctest --preset default

test-unit:
	$(NODE_TEST) tests/ui/unit/

test-browser:
	$(NODE_TEST) --test-concurrency=2 tests/ui/browser/

# The real executable under a virtual display, driven through WebKitWebDriver.
test-e2e:
	xvfb-run -a -s "-screen 0 1920x1080x24" $(NODE_TEST) --test-concurrency=1 tests/e2e/

bench: build
	$(BUILD_DIR)/bench/keyvane_bench
	node bench/staff-drawing.mjs
	node bench/metronome.mjs
	xvfb-run -a -s "-screen 0 1920x1080x24" node bench/midi-path.mjs

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf $(BUILD_DIR)
