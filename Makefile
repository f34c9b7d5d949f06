# The README's commands. `make test` builds everything with warnings as errors and runs
# the tests; `make run` starts the simulated reader and opens the window on it.
BUILD ?= build
MINGW_BUILD ?= build-mingw
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_WERROR=ON

.PHONY: all deps configure build test run clean fuzz package

all: build

deps:
	bash scripts/setup.sh

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

run: build
	bash scripts/run-sim.sh $(BUILD)

# The Debian package from $(BUILD), then the Windows installer from the MinGW cross-build.
package: build
	cd $(BUILD) && cpack -G DEB
	MINGW_BUILD=$(MINGW_BUILD) bash scripts/windows-test.sh --build-only
	cd $(MINGW_BUILD) && cpack -G NSIS
	@ls -l $(BUILD)/*.deb $(MINGW_BUILD)/*.exe

fuzz:
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
