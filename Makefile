# make demo: install what is missing, build, run the program against the simulated printer.
# make test: install what is missing, build, run every test, then build, install and try the package.
# make package: the Debian package build/halvoran-config_1.5_<arch>.deb.
.PHONY: all deps build test demo bench package clean

all: build

deps:
	bash scripts/deps.sh

build:
	cmake --preset default
	cmake --build --preset default

test: deps build
	cd build && ctest --output-on-failure -j2
	bash scripts/package_test.sh

demo: deps build
	bash scripts/demo.sh

# The Debian package, in build/.
package: deps build
	cd build && cpack -G DEB

bench: deps build
	bash bench/run.sh

clean:
	rm -rf build
