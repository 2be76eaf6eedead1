# make demo: install what is missing, build, run the program against the simulated printer.
# make test: install what is missing, build, run every test; then the
#   non-desktop suite again under AddressSanitizer + UndefinedBehaviorSanitizer
#   (build-asan/), each fuzz target for a few seconds, and the Debian package
#   built, installed and tried as an ordinary user.
# make test-debian13: the same make test in a Debian 13 root (as root).
# make fuzz: run each fuzz target for FUZZ_SECONDS (default 60).
# make package: the Debian packages build/halvoran-cli_1.5_<arch>.deb (no Qt) and
#   build/halvoran-config_1.5_<arch>.deb (the desktop program, depends on it).
.PHONY: all deps build asan test test-debian13 fuzz demo bench package clean

FUZZ_SECONDS ?= 60

all: build

deps:
	bash scripts/deps.sh

build:
	cmake --preset default
	cmake --build --preset default

asan: deps
	cmake --preset asan
	cmake --build --preset asan

test: deps build asan
	cd build && ctest --output-on-failure -j2
	ctest --preset asan
	bash scripts/fuzz.sh 5
	bash scripts/package_test.sh

# The same `make test` in a Debian 13 root made for it (as root; the root is
# kept in /var/tmp/halvoran-debian13 for the next run).
test-debian13:
	bash scripts/test-debian13.sh

fuzz: asan
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

demo: deps build
	bash scripts/demo.sh

# The Debian package, in build/.
package: deps build
	cd build && cpack -G DEB

bench: deps build
	bash bench/run.sh

clean:
	rm -rf build build-asan
