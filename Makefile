# The README's commands. `make test` builds everything with warnings as errors and runs
# the tests; `make run` starts the simulated reader and opens the window on it.
BUILD ?= build
MINGW_BUILD ?= build-mingw
PACKAGE_BUILD ?= build-package
MINGW_PACKAGE_BUILD ?= build-mingw-package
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

# The packages are built apart from the test builds, without the test hooks (and the .deb
# with Debian's hardening): scripts/package-build.sh. The MinGW test build is made too:
# scripts/package-check.sh looks at the installed window through its form dump.
package:
	bash scripts/package-build.sh $(PACKAGE_BUILD)
	bash scripts/package-build.sh --mingw $(MINGW_PACKAGE_BUILD)
	MINGW_BUILD=$(MINGW_BUILD) bash scripts/windows-test.sh --build-only
	@ls -l $(PACKAGE_BUILD)/*.deb $(MINGW_PACKAGE_BUILD)/*.exe

fuzz:
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
