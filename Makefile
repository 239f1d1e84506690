# The whole set-up on a fresh machine: `make demo` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# The builds below are makes of their own: no "Entering directory" lines.
MAKEFLAGS  += --no-print-directory

.PHONY: all deps build test test-unit test-asan demo install uninstall package bench clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# The main suite first, so that a sanitizer failure cannot hide its result.
test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	$(MAKE) test-asan

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTRUMBLEX44_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j$(JOBS)

install: build
	cmake --build $(BUILD) --target install-plugin

uninstall: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target uninstall-plugin

# Only what the demo plays: the plug-in and the render tool.
demo: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target Trumblex44 trumblex44-render
	@bash scripts/demo $(BUILD)

# The Debian package, trumblex44_VERSION_amd64.deb, in the build folder.
package: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target Trumblex44 Trumblex44_dsp Trumblex44_ui \
	  trumblex44-render trumblex44-editor trumblex44-live trumblex44-mic
	@bash scripts/make-package $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
