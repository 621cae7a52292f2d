# Entry points for people: each target installs what is missing, configures and builds first.
.PHONY: all deps build run demo test test-debian13 test-asan bench bench-debian13 windows-check windows test-windows package package-check format clean

all: build

deps:
	scripts/install-deps.sh test

build: deps
	cmake --preset default
	cmake --build --preset default

run: build
	./build/src/lumivia

demo: build
	tools/virtual-camera/demo.sh build ./build/src/lumivia

test: build
	scripts/run-tests.sh build

# The second row: the suite in a Debian 13 root (Qt 6.8, FFmpeg backend); needs root.
test-debian13:
	scripts/test-debian13.sh

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	scripts/run-tests.sh build-asan

bench: build
	scripts/install-deps.sh bench
	bench/run-all.sh build

# The benchmarks on the second row, in the Debian 13 root; needs root. BENCH_* settings pass in.
bench-debian13:
	scripts/test-debian13.sh make bench

package: build
	scripts/install-deps.sh package
	cmake --build build --target package

package-check: build
	scripts/check-package.sh build

windows-check:
	scripts/install-deps.sh windows-check
	scripts/check-windows-build.sh

# The Windows build (Qt for Windows is cross-built once and cached) and its tests under Wine.
windows:
	scripts/build-windows.sh build-windows

test-windows: windows
	scripts/test-windows.sh build-windows

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-debug build-asan build-debian13 build-windows
