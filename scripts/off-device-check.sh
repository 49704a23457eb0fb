#!/usr/bin/env bash
# Every program and tool of a build started as a user meets them on a PC: without PEMO_DEVICE_ROOT,
# each in the cage of scripts/cage.sh. None may change this machine: no stand-in network, clock or
# disk tool called, no clock, sync or mount call, no write refused by the read-only root and no
# file left in /tmp, /run, /var/tmp, /root or /dev/shm (beyond the output file a tool is asked
# for). The three programs and the tools that use the device's files refuse to start, with one
# line naming PEMO_DEVICE_ROOT and scripts/run.sh (exit status 2).
#
#   scripts/off-device-check.sh BUILD_DIR [NAME]...   (default: every program in BUILD_DIR/bin)
#
# Needs root for the cage; without it the check is skipped (exit status 77).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: scripts/off-device-check.sh BUILD_DIR [NAME]...}")
shift
if [ "$(id -u)" != 0 ] || ! unshare --mount --net true 2>/dev/null; then
  echo "off-device check skipped: the cage needs root and namespaces"
  exit 77
fi

# Programs the build makes, test programs aside, or the names given.
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for file in "$build"/bin/*; do
    name=$(basename "$file")
    [ -f "$file" ] && [ -x "$file" ] || continue
    case $name in *_tests | *_fuzz_replay | *.so) continue ;; esac
    names+=("$name")
  done
fi

# What each is started with: work it would do on the device. An output a tool is asked for goes
# to /tmp/cage-output* (the cage's own /tmp).
arguments() {
  case $1 in
    logic_peer) echo "--rate 60 --follow-programme" ;;
    kit_encode) echo "--codec avc --size 320x240 --fps 30 --frames 2 --gop 30 -o /tmp/cage-output.264" ;;
    decode_clip) echo "/tmp/none.h264" ;;
    encoder_cli) echo "write-settings 0 320 192 60 2000" ;;
    uvc_probe) echo "0" ;;
    uac_capture) echo "1" ;;
    ndi_tx_demo) echo "--address 127.0.0.1 --seconds 1 --size 320x240 --fps 30" ;;
    rtsp_demo) echo "--name main --seconds 1" ;;
    fwupdate) echo "usb --board 1" ;;
    gui_drive) echo "--root / --serve" ;;
    keypad_sim) echo "/" ;;
    mediacore_cmd) echo "status" ;;
    remote_cmd) echo "68 01" ;;
    cfgtool) echo "--set [INPUT]Width=512 --dump" ;;
    outputs_tool) echo "ts --seconds 1 --size 160x120 /tmp/cage-output.ts" ;;
    screen_snapshot) echo "home /tmp/cage-output.png" ;;
    gui_gallery | lvgl_snapshot) echo "/tmp/cage-output.png" ;;
    artwork_sheet) echo "/tmp/cage-output.png 0 2" ;;
    artwork_gen) echo "--header /tmp/cage-output.h" ;;
    font_sets_gen) echo "/tmp/cage-output.cpp" ;;
    fake_visca_camera) echo "--port 0" ;;
  esac
}

# Those that must refuse: they use the device's files.
refuses() {
  case $1 in
    mediacore | panelui | wardend | logic_peer | kit_encode | decode_clip | encoder_cli | \
      uvc_probe | uac_capture | ndi_tx_demo | rtsp_demo | fwupdate | fake_mixer | gui_drive | \
      keypad_sim) return 0 ;;
  esac
  return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/off-device-XXXXXX")
trap 'rm -rf "$work"' EXIT
# One program in the cage; its verdict line on standard output.
check_tool() {
  local name=$1 out=$work/$1 status left args faults=()
  read -r -a args <<<"$(arguments "$name")"
  # A tool that serves until stopped ends with the time-out; it is judged like the others.
  "$top/scripts/cage.sh" "$out" timeout -s INT 20 "$build/bin/$name" "${args[@]}" || {
    echo "FAIL $name: the cage did not run"
    return
  }
  status=$(cat "$out/status")
  [ -s "$out/calls" ] && faults+=("called $(paste -sd ';' "$out/calls")")
  [ -s "$out/syscalls" ] && faults+=("tried $(paste -sd ';' "$out/syscalls")")
  left=$(grep -v '^/tmp/cage-output' "$out/written")
  [ -n "$left" ] && faults+=("left $(echo "$left" | paste -sd ' ')")
  if refuses "$name"; then
    [ "$status" = 2 ] || faults+=("exit status $status, not 2")
    grep -q 'PEMO_DEVICE_ROOT' "$out/stderr" && grep -q 'scripts/run.sh' "$out/stderr" ||
      faults+=("no line naming PEMO_DEVICE_ROOT and scripts/run.sh: $(head -c 300 "$out/stderr")")
    [ "$(wc -l <"$out/stderr")" -le 1 ] || faults+=("more than one line: $(head -c 300 "$out/stderr")")
  fi
  if [ ${#faults[@]} -eq 0 ]; then
    echo "ok   $name (exit status $status)"
  else
    echo "FAIL $name (exit status $status): ${faults[*]}"
  fi
}

# Four cages at a time: most of the time goes to the tools that serve until the time-out.
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
  check_tool "$name" >"$work/verdict-$name" &
done
wait
failed=0
for name in "${names[@]}"; do
  cat "$work/verdict-$name"
  grep -q '^ok ' "$work/verdict-$name" || failed=1
done

# The scripts that make a device root refuse this machine's own.
check_script() {
  local name=$1
  shift
  local out=$work/script-$name
  "$top/scripts/cage.sh" "$out" "$@" || { echo "FAIL $name: the cage did not run"; failed=1; return; }
  local status faults=()
  status=$(cat "$out/status")
  [ "$status" = 2 ] || faults+=("exit status $status, not 2")
  [ -s "$out/calls" ] && faults+=("called $(paste -sd ';' "$out/calls")")
  [ -s "$out/syscalls" ] && faults+=("tried $(paste -sd ';' "$out/syscalls")")
  [ -s "$out/written" ] && faults+=("left $(paste -sd ' ' "$out/written")")
  grep -q 'own root' "$out/stderr" || faults+=("no line saying why: $(head -c 300 "$out/stderr")")
  if [ ${#faults[@]} -eq 0 ]; then
    echo "ok   $name (exit status $status)"
  else
    echo "FAIL $name (exit status $status): ${faults[*]}"
    failed=1
  fi
}
if [ $# -eq 0 ]; then
  check_script run.sh env PEMO_DEVICE_ROOT=/ APPLIANCE_SKIP_BUILD=1 BUILD_DIR="$build" \
    "$top/scripts/run.sh"
  check_script fake-usb.sh "$top/scripts/fake-usb.sh" plug-disk /
fi
exit $failed
