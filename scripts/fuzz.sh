#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for a while over its seeds: scripts/fuzz.sh [seconds per target, default 60] [name filter].
# Inputs that crash are kept as <build>/crash-<target>-*; add them to fuzz/corpus/<target>/ as
# regression seeds once mended. Each target's output goes to <build>/fuzz-logs/<target>.log, never
# into the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
filter=${2:-}
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc)

scripts/install-deps.sh fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPLIANCE_FUZZ=ON \
  -DAPPLIANCE_TESTS=OFF >/dev/null
mapfile -t sources < <(find mediacore panelui wardend common platform -path '*/fuzz/fuzz_*.cpp' | sort)
targets=()
for src in "${sources[@]}"; do
  name=$(basename "$src" .cpp)
  [[ -z "$filter" || "$name" == *"$filter"* ]] && targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp

# One target: its own work corpus, seeded from fuzz/corpus/<target>/, run for the given time.
run_one() {
  local name=$1 src seeds work log
  src=$(printf '%s\n' "${sources[@]}" | grep "/$name.cpp$")
  seeds="$(dirname "$src")/corpus/$name"
  work="$root/$build/corpus/$name"
  log="$root/$build/fuzz-logs/$name.log"
  mkdir -p "$work" "$(dirname "$log")"
  local args=("$work")
  [ -d "$seeds" ] && args+=("$root/$seeds")
  if (cd "$build" && "bin/$name" -max_total_time="$seconds" -artifact_prefix="crash-$name-" \
        -print_final_stats=1 "${args[@]}" >"$log" 2>&1); then
    echo "== $name: clean for $seconds s ($(grep -m1 -o 'number_of_executed_units: *[0-9]*' \
      "$log" | grep -o '[0-9]*$') runs)"
  else
    echo "FAILED: $name (see $log)"
    tail -30 "$log"
    return 1
  fi
}

# The targets run side by side, one per core.
failed=0
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || failed=1
  done
  run_one "$name" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do
  wait -n || failed=1
done
exit $failed
