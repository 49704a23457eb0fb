# Every program and tool of a build started as a user meets them on a PC: without PEMO_DEVICE_ROOT,
# each in the cage of scripts/cage.sh (the build and this checkout stay reachable there, wherever
# they lie). None may change this machine: no stand-in network, clock or disk tool called, no
# clock, sync or mount call, no write refused by the read-only root and no file left in /tmp,
# /run, /var/tmp, /root or /dev/shm (beyond the output file a tool is asked for). Each program has
# the outcome it must show (the table below): the three programs and the tools that use the
# device's files refuse to start, with one line naming PEMO_DEVICE_ROOT and scripts/run.sh (exit
# status 2); the others do their work, serve until the time-out, or say why they cannot. A program
# that did not run (exit status 126 or 127: not there, not executable, a library or interpreter
# missing; or killed by a signal) fails, and so does one the table does not know.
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

# Programs the build makes, test programs and benchmarks aside, or the names given.
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for file in "$build"/bin/*; do
    name=$(basename "$file")
    [ -f "$file" ] && [ -x "$file" ] || continue
    case $name in *_tests | *_fuzz_replay | *_bench | *.so) continue ;; esac
    names+=("$name")
  done
fi

# What each is started with (work it would do on the device; an output a tool is asked for goes
# to /tmp/cage-output*, the cage's own /tmp) and the outcome it must show:
#   refuses   exit status 2, one line naming PEMO_DEVICE_ROOT and scripts/run.sh
#   finishes  exit status 0: the work done
#   serves    still running at the time-out (20 s), which ends it
#   exits N   exit status N: the program says why it cannot do the work here (no peer to ask)
expected() {
  outcome=
  args=
  case $1 in
    mediacore | panelui | wardend | fake_mixer) outcome=refuses ;;
    logic_peer) outcome=refuses args="--rate 60 --follow-programme" ;;
    kit_encode)
      outcome=refuses
      args="--codec avc --size 320x240 --fps 30 --frames 2 --gop 30 -o /tmp/cage-output.264"
      ;;
    decode_clip) outcome=refuses args="/tmp/none.h264" ;;
    encoder_cli) outcome=refuses args="write-settings 0 320 192 60 2000" ;;
    uvc_probe) outcome=refuses args="0" ;;
    uac_capture) outcome=refuses args="1" ;;
    ndi_tx_demo) outcome=refuses args="--address 127.0.0.1 --seconds 1 --size 320x240 --fps 30" ;;
    rtsp_demo) outcome=refuses args="--name main --seconds 1" ;;
    fwupdate) outcome=refuses args="usb --board 1" ;;
    gui_drive) outcome=refuses args="--root / --serve" ;;
    keypad_sim) outcome=refuses args="/" ;;
    # No engine or control program in the cage to answer them: "no answer".
    mediacore_cmd) outcome="exits 1" args="status" ;;
    remote_cmd) outcome="exits 1" args="68 01" ;;
    cfgtool) outcome=finishes args="--set [INPUT]Width=512 --dump" ;;
    port_settings) outcome=finishes ;;
    outputs_tool) outcome=finishes args="ts --seconds 1 --size 160x120 /tmp/cage-output.ts" ;;
    screen_snapshot) outcome=finishes args="home /tmp/cage-output.png" ;;
    gui_gallery | lvgl_snapshot) outcome=finishes args="/tmp/cage-output.png" ;;
    artwork_sheet) outcome=finishes args="/tmp/cage-output.png 0 2" ;;
    artwork_gen) outcome=finishes args="--header /tmp/cage-output.h" ;;
    font_sets_gen) outcome=finishes args="/tmp/cage-output.cpp" ;;
    fake_visca_camera) outcome=serves args="--port 0" ;;
  esac
}

work=$(mktemp -d "${TMPDIR:-/tmp}/off-device-XXXXXX")
trap 'rm -rf "$work"' EXIT
# One program in the cage; its verdict line on standard output.
check_tool() {
  local name=$1 out=$work/$1 status left args faults=() outcome limit=120
  expected "$name"
  if [ -z "$outcome" ]; then
    echo "FAIL $name: no outcome known for it (add it to the table in scripts/off-device-check.sh)"
    return
  fi
  read -r -a args <<<"$args"
  # A tool that serves until stopped ends with the time-out; one that should end on its own gets
  # time enough on a loaded machine.
  [ "$outcome" = serves ] && limit=20
  "$top/scripts/cage.sh" --keep "$build" "$out" timeout -s INT "$limit" "$build/bin/$name" "${args[@]}" || {
    echo "FAIL $name: the cage did not run"
    return
  }
  status=$(cat "$out/status")
  case $status in
    124) [ "$outcome" = serves ] || faults+=("still running after $limit s") ;;
    126 | 127) faults+=("did not run (not there, not executable, or a library or interpreter missing): $(head -c 300 "$out/stderr")") ;;
    *)
      if [ "$status" -gt 128 ]; then
        faults+=("killed by signal $((status - 128)): $(tail -c 300 "$out/stderr")")
      else
        case $outcome in
          refuses) [ "$status" = 2 ] || faults+=("exit status $status, not 2 (a refusal)") ;;
          finishes) [ "$status" = 0 ] || faults+=("exit status $status, not 0: $(tail -c 300 "$out/stderr")") ;;
          serves) faults+=("ended before the time-out: $(tail -c 300 "$out/stderr")") ;;
          exits\ *) [ "$status" = "${outcome#exits }" ] || faults+=("exit status $status, not ${outcome#exits }: $(tail -c 300 "$out/stderr")") ;;
        esac
      fi
      ;;
  esac
  [ -s "$out/calls" ] && faults+=("called $(paste -sd ';' "$out/calls")")
  [ -s "$out/syscalls" ] && faults+=("tried $(paste -sd ';' "$out/syscalls")")
  left=$(grep -v '^/tmp/cage-output' "$out/written")
  [ -n "$left" ] && faults+=("left $(echo "$left" | paste -sd ' ')")
  if [ "$outcome" = refuses ] && [ "$status" = 2 ]; then
    grep -q 'PEMO_DEVICE_ROOT' "$out/stderr" && grep -q 'scripts/run.sh' "$out/stderr" ||
      faults+=("no line naming PEMO_DEVICE_ROOT and scripts/run.sh: $(head -c 300 "$out/stderr")")
    [ "$(wc -l <"$out/stderr")" -le 1 ] || faults+=("more than one line: $(head -c 300 "$out/stderr")")
  fi
  if [ ${#faults[@]} -eq 0 ]; then
    echo "ok   $name ($outcome, exit status $status)"
  else
    echo "FAIL $name (must show: $outcome; exit status $status): ${faults[*]}"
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
  "$top/scripts/cage.sh" --keep "$build" "$out" "$@" || { echo "FAIL $name: the cage did not run"; failed=1; return; }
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
