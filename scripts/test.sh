#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs all tests in parallel (the fuzz targets' seeds among them), then checks that the run
# left no file in the checkout and none in /tmp.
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
# The names in /tmp that the suite's tests and programs use (their temporary folders, and the
# device's own /tmp files, which belong below a device root), with each one's size and time:
# a run that adds or changes one wrote outside its root. Other programs' files are left out.
tmp_state() {
  find /tmp -mindepth 1 -maxdepth 1 \( -name 'appliance*' -o -name 'host-*' -o -name 'command-runner-*' \
    -o -name 'mixer-peer-*' -o -name '*-bench-*' -o -name '*_bench_*' -o -name '*fuzz*' \
    -o -name 'off-device-*' -o -name 'vaskolt.log*' -o -name '*.sav' -o -name 'encode_*' \
    -o -name 'record.mp4' -o -name 'run.pid' -o -name 'run.lock' -o -name 'wardend.*' \
    -o -name 'mediacore.*' -o -name 'panelui.*' -o -name 'logic-*' -o -name 'ndi-send' \
    -o -name 'NDI6' -o -name 'rtsp-out' -o -name 'devinfo_tmp1.txt' -o -name 'extendevinfo.txt' \
    -o -name 'commonsn*' -o -name 'read_input_event' -o -name 'gui_drive.*' -o -name 'fake_mixer.*' \) \
    -printf '%f %s %T@\n' 2>/dev/null | sort || true
}
before=$(checkout_state)
tmp_before=$(tmp_state)
status=0
# Most tests wait on peers and programs rather than compute: two at a time per core.
(cd "$build" && ctest -j "$((jobs * 2))" --output-on-failure --timeout 300 "$@") || status=$?
left=$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$(checkout_state)"))
if [ -n "$left" ]; then
  echo "the tests left files in the checkout:"
  printf '%s\n' "$left"
  status=1
fi
tmp_left=$(comm -13 <(printf '%s\n' "$tmp_before") <(printf '%s\n' "$(tmp_state)"))
if [ -n "$tmp_left" ]; then
  echo "the tests added or changed files in /tmp (name, size, time):"
  printf '%s\n' "$tmp_left"
  status=1
fi
exit $status
