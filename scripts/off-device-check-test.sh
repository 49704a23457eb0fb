#!/usr/bin/env bash
# The off-device check itself, as it can fail:
#   - a program that did not run (not there, not executable, its interpreter missing, killed by a
#     signal), one that shows another outcome than its own and one the check does not know each
#     fail it, while stand-ins that show their outcome pass;
#   - the check run from a checkout and build below each folder the cage empties (/tmp, /root,
#     /var/tmp, /run, /dev/shm) reaches the programs there: a refusing and a finishing program of
#     BUILD_DIR, copied there with the check's scripts, pass.
#
#   scripts/off-device-check-test.sh BUILD_DIR
#
# Needs root for the cage; without it the test is skipped (exit status 77).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: scripts/off-device-check-test.sh BUILD_DIR}")
if [ "$(id -u)" != 0 ] || ! unshare --mount --net true 2>/dev/null; then
  echo "off-device check test skipped: the cage needs root and namespaces"
  exit 77
fi
made=()
trap 'rm -rf "${made[@]}"' EXIT
failed=0
# The verdict of NAME in OUTPUT starts with WORD ("ok" or "FAIL").
expect() {
  local output=$1 name=$2 word=$3 line
  line=$(grep -E "^(ok|FAIL) +$name[ :]" <<<"$output")
  if [[ $line != "$word"* ]]; then
    echo "FAIL: $name: expected $word, the check said: ${line:-nothing}"
    failed=1
  fi
}

# Stand-ins under the names of programs whose outcome the check knows.
fake=$(mktemp -d "${TMPDIR:-/tmp}/off-device-test-XXXXXX")
made+=("$fake")
mkdir "$fake/bin"
stand_in() {
  printf '#!/bin/sh\n%s\n' "$2" >"$fake/bin/$1"
  chmod 755 "$fake/bin/$1"
}
stand_in cfgtool 'exit 127'                          # as the shell says of a program not found
stand_in port_settings 'kill -SEGV $$'               # killed by a signal
stand_in screen_snapshot 'kill -ABRT $$'             # a sanitizer's abort
printf '#!/nonexistent/interpreter\n' >"$fake/bin/font_sets_gen"
chmod 755 "$fake/bin/font_sets_gen"                  # its interpreter missing: exit status 127
stand_in artwork_gen 'exit 0'
chmod 644 "$fake/bin/artwork_gen"                    # not executable: exit status 126
stand_in mediacore 'exit 0'                          # runs where it must refuse
stand_in wardend 'echo "refused" >&2; exit 2'        # refuses without naming the way out
stand_in lvgl_snapshot 'echo picture >/tmp/kept; exit 0'    # leaves a file in /tmp
stand_in not_in_the_table 'exit 0'
# These show their outcome.
stand_in gui_gallery 'echo drawn >/tmp/cage-output.png; exit 0'
stand_in panelui 'echo "panelui: PEMO_DEVICE_ROOT is not set: nothing started (scripts/run.sh)" >&2; exit 2'
stand_in fake_visca_camera 'exec sleep 60'
output=$(bash "$top/scripts/off-device-check.sh" "$fake" cfgtool port_settings screen_snapshot \
  font_sets_gen artwork_gen mediacore wardend lvgl_snapshot not_in_the_table gui_gallery panelui \
  fake_visca_camera)
status=$?
echo "$output"
[ "$status" = 1 ] || { echo "FAIL: the check ended with exit status $status, not 1"; failed=1; }
for name in cfgtool port_settings screen_snapshot font_sets_gen artwork_gen mediacore wardend \
  lvgl_snapshot not_in_the_table; do
  expect "$output" "$name" FAIL
done
for name in gui_gallery panelui fake_visca_camera; do
  expect "$output" "$name" ok
done
grep -q '^FAIL cfgtool.*did not run' <<<"$output" || { echo "FAIL: cfgtool not said to have not run"; failed=1; }
grep -q '^FAIL port_settings.*killed by signal 11' <<<"$output" ||
  { echo "FAIL: port_settings not said to be killed by signal 11"; failed=1; }

# A checkout and a build below each folder the cage empties, all five at once.
folders=(/tmp /root /var/tmp /run /dev/shm)
for folder in "${folders[@]}"; do
  place=$(mktemp -d "$folder/off-device-test-XXXXXX")
  made+=("$place")
  mkdir -p "$place/clone/scripts" "$place/clone/build/bin"
  cp "$top/scripts/cage.sh" "$top/scripts/keep-folders.sh" "$top/scripts/off-device-check.sh" \
    "$place/clone/scripts/"
  cp "$build/bin/logic_peer" "$build/bin/port_settings" "$place/clone/build/bin/"
  (cd "$place/clone" && bash scripts/off-device-check.sh build logic_peer port_settings \
    >"$fake/below-${folder//\//_}" 2>&1
    echo "$?" >"$fake/status-${folder//\//_}") &
done
wait
for folder in "${folders[@]}"; do
  output=$(cat "$fake/below-${folder//\//_}")
  status=$(cat "$fake/status-${folder//\//_}")
  echo "below $folder:"
  echo "$output"
  [ "$status" = 0 ] || { echo "FAIL: below $folder the check ended with exit status $status"; failed=1; }
  expect "$output" logic_peer ok
  expect "$output" port_settings ok
done
exit $failed
