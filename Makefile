# The two entry points of the README. Both work on a fresh Debian 12 machine.
.PHONY: deps run test debug-test fuzz clean

deps:
	scripts/install-deps.sh

# The main job on its built-in default input: only the packages and targets it
# needs. A build tree configured before (by make test) is kept as it is.
run:
	scripts/install-deps.sh run
	[ -f build/release/build.ninja ] || cmake --preset release -DQUARN_TOOLS_ONLY=ON >/dev/null
	cmake --build --preset release --target quarn-implicit
	build/release/bin/quarn-implicit -o build/implicit_sample.vti

# Everything: install what is missing, build, run every test suite. Reuses
# what make run built.
test: deps
	cmake --preset release -DQUARN_TOOLS_ONLY=OFF >/dev/null
	cmake --build --preset release
	ctest --preset release

# The C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer.
debug-test: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug
	ctest --preset debug

# Coverage-guided fuzzing of the file readers, FUZZ_SECONDS (default 60) per
# reader; needs clang, which the normal build does not.
FUZZ_SECONDS ?= 60
fuzz:
	scripts/install-deps.sh fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh

clean:
	rm -rf build
