# Varnelo: `make run` starts the app, `make test` runs every test suite, `make package`
# builds the Linux desktop package (build/varnelo_<version>_amd64.deb).
# Each target installs what it needs first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build test run bench package clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@bash scripts/build.sh "$(BUILD_DIR)" "$(JOBS)"

test: build
	@bash scripts/test-all.sh "$(BUILD_DIR)"

# Only what runs: the window (the test targets are built by `make test`).
run: deps
	@bash scripts/build.sh "$(BUILD_DIR)" "$(JOBS)" varnelo
	@bash scripts/run.sh "$(BUILD_DIR)"

bench: build
	@bash scripts/bench-all.sh "$(BUILD_DIR)"

package: build
	@bash scripts/package.sh "$(BUILD_DIR)"

clean:
	rm -rf "$(BUILD_DIR)"
