#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs all tests in parallel (the fuzz targets' seeds among them), then checks that the run
# left no file in the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/install-deps.sh
jobs=$(nproc)
build=${BUILD_DIR:-build-test}
# -O1 with line tables only: the sanitizers' reports keep their file and line, and the build
# takes half the time of -O2 with full debug information.
# Ninja starts a program's own files while the libraries it links are still being built; make
# waits for each library first and leaves cores idle.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPLIANCE_SANITIZE=ON -DAPPLIANCE_TESTS=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DAPPLIANCE_TEST_COMPILE_OPTIONS=-O0
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp

# What the checkout holds besides the build folders (build*/), before and after the tests.
checkout_state() {
  git -C "$top" status --porcelain --ignored --untracked-files=all 2>/dev/null |
    grep -v -E '^(!!|\?\?) build[^/]*/' | sort || true
}
before=$(checkout_state)
status=0
# Most tests wait on peers and programs rather than compute: two at a time per core.
(cd "$build" && ctest -j "$((jobs * 2))" --output-on-failure --timeout 300 "$@") || status=$?
left=$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$(checkout_state)"))
if [ -n "$left" ]; then
  echo "the tests left files in the checkout:"
  printf '%s\n' "$left"
  status=1
fi
exit $status
