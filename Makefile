# The two entry points of the README. Both work on a fresh Debian 12 machine.
.PHONY: deps run test debug-test clean

deps:
	scripts/install-deps.sh

# The main job on its built-in default input.
run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release
	build/release/bin/quarn-implicit -o build/implicit_sample.vti

# Everything: install what is missing, build, run every test suite.
test: deps
	cmake --preset release >/dev/null
	cmake --build --preset release
	ctest --preset release

# The C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer.
debug-test: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug
	ctest --preset debug

clean:
	rm -rf build
