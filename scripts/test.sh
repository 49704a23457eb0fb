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
# The tests' own sources are built at -O0 and without the undefined-behaviour checks (half of
# their compile time); every library and program they test keeps both sanitizers.
# Ninja starts a program's own files while the libraries it links are still being built; make
# waits for each library first and leaves cores idle.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPLIANCE_SANITIZE=ON -DAPPLIANCE_TESTS=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DAPPLIANCE_TEST_COMPILE_OPTIONS="-O0;-fno-sanitize=undefined"
# Two jobs more than cores, as ninja's own default: a job waiting for the disk or for another
# process on the same cores leaves its core to the others.
cmake --build "$build" -j "$((jobs + 2))"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp

# What the checkout holds, before and after the tests: changed and new files that git does not
# ignore. The ignored folders are the user's (build*/, sandbox/, and tour/, tour-root/, rec-root/
# that the docs' recipes make; see .gitignore): a recording or a snapshot made there while the
# tests run is not theirs.
checkout_state() {
  git -C "$top" status --porcelain --untracked-files=all 2>/dev/null | sort || true
}
# What the run leaves in /tmp. With root and namespaces the tests run with a /tmp of their own (a
# fresh folder mounted over /tmp for them alone; the checkout and the build stay where they are,
# also below /tmp), so everything found there afterwards is this run's, and a suite running beside
# it from another clone is neither seen nor disturbed. Without, the host's /tmp is compared before
# and after, by the names the suite's tests and programs use (their temporary folders, and the
# device's own /tmp files, which belong below a device root); another suite running meanwhile may
# then show up there.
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
# In the run's own namespace, started in the build: /tmp replaced by FOLDER, the tests run, and
# what they left in /tmp (the checkout and build aside) written to descriptor 3.
#   private_tmp_run CHECKOUT FOLDER COMMAND...
private_tmp_run() {
  local top=$1 run_tmp=$2 status=0
  shift 2
  source "$top/scripts/keep-folders.sh"
  hold_folders /tmp -- "$top" "$PWD" && mount --bind "$run_tmp" /tmp && put_back_folders &&
    cd "$PWD" || return
  listing() { find /tmp -mindepth 1 \( "${kept_prune[@]}" -false \) -prune -o -printf '%P\n' | sort; }
  local before
  before=$(listing)
  "$@" || status=$?
  comm -13 <(printf '%s\n' "$before") <(listing) >&3
  return $status
}
before=$(checkout_state)
status=0
# Most tests wait on peers and programs rather than compute: three at a time per core (on two
# busy cores the tests took 40 minutes so, 50 with two a core).
run_ctest=(ctest -j "$((jobs * 3))" --output-on-failure --timeout 300 "$@")
if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
  run=$(mktemp -d /tmp/test-run.XXXXXX)
  trap 'rm -rf "$run"' EXIT
  mkdir -m 1777 "$run/tmp"
  (cd "$build" && export -f private_tmp_run &&
    unshare --mount --propagation private -- bash -c 'private_tmp_run "$@"' bash \
      "$top" "$run/tmp" "${run_ctest[@]}" 3>"$run/left") || status=$?
  tmp_left=$(cat "$run/left")
  where="in their own /tmp"
else
  tmp_before=$(tmp_state)
  (cd "$build" && "${run_ctest[@]}") || status=$?
  tmp_left=$(comm -13 <(printf '%s\n' "$tmp_before") <(printf '%s\n' "$(tmp_state)"))
  where="in /tmp (name, size, time)"
fi
left=$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$(checkout_state)"))
if [ -n "$left" ]; then
  echo "the tests left files in the checkout:"
  printf '%s\n' "$left"
  status=1
fi
if [ -n "$tmp_left" ]; then
  echo "the tests added or changed files $where:"
  printf '%s\n' "$tmp_left"
  status=1
fi
exit $status
