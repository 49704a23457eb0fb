#!/usr/bin/env bash
# Runs a test command as a loaded CI machine would: pinned to two cores while two busy loops spin
# on the same two cores. The loops are started here and ended when the command ends, however it
# ends.
#   scripts/test-under-load.sh                        # the whole suite (scripts/test.sh)
#   CORES=2,3 scripts/test-under-load.sh bash .ci/run
#   scripts/test-under-load.sh sh -c 'cd build-test && ctest -R Heartbeat --repeat until-fail:20'
set -euo pipefail
cd "$(dirname "$0")/.."
cores=${CORES:-0,1}
[ $# -gt 0 ] || set -- scripts/test.sh
loops=()
stop_loops() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_loops EXIT
for _ in 1 2; do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  loops+=($!)
done
# Seconds since boot, which a clock set meanwhile does not move.
uptime_s() { read -r up _ < /proc/uptime && echo "${up%.*}"; }
started=$(uptime_s)
status=0
taskset -c "$cores" "$@" || status=$?
echo "under load on cores $cores: exit status $status after $(($(uptime_s) - started)) s"
exit $status
