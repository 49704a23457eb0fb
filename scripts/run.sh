#!/usr/bin/env bash
# Installs what is needed, builds the three programs and every tool the README uses, and runs the
# appliance on this machine: the supervisor, which starts the media engine and the control
# program. Everything the programs write lands in a sandbox folder that stands for the device's
# root ("sandbox/" by default); shell commands that would change the host are only recorded there
# (sandbox/tmp/host-commands.log). APPLIANCE_SKIP_BUILD=1 runs what BUILD_DIR already holds.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

root=${PEMO_DEVICE_ROOT:-$top/sandbox}
mkdir -p "$root/tmp" "$root/dev" "$root/sys/block" "$root/etc" \
         "$root/run/media/udisk-mmcblk0p1/sddata" "$root/run/media/udisk-mmcblk0p1/config"
# No USB disk is mounted in the sandbox: an empty mount table.
[ -e "$root/etc/mtab" ] || : > "$root/etc/mtab"
# The codec device: off the device the software codec stands in for it when this file exists.
touch "$root/dev/hwcodecIP" "$root/dev/hwcodecDecodeIP"
export PEMO_DEVICE_ROOT=$root
# One appliance per device root: a second start changes nothing of the running one. The lock is
# this script's for the whole run (its programs take their own locks too).
exec 9>>"$root/tmp/run.lock"
if ! flock -n 9; then
  holder=$(cat "$root/tmp/wardend.lock" 2>/dev/null | head -n 1)
  echo "the appliance is already running on $root${holder:+ (wardend pid $holder)}; not started" >&2
  exit 1
fi
# This run's pid, for stopping it from another terminal: another appliance on the machine has
# its own root and its own file.
echo $$ > "$root/tmp/run.pid"
build=${BUILD_DIR:-build}
if [ "${APPLIANCE_SKIP_BUILD:-0}" != 1 ]; then
  scripts/install-deps.sh
  generator=()
  [ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPLIANCE_TESTS=OFF
  cmake --build "$build" -j "$(nproc)"
fi
bin=$(cd "$build/bin" && pwd)

# The supervisor starts the programs by name through the shell.
export PATH="$bin:$PATH"
# Each program's console goes to <root>/tmp/<program>.out; this terminal shows the appliance's
# story (<root>/tmp/appliance.log): programs started, restarted and stopped, outputs, refusals.
export PEMO_CONSOLE_COPY=file
story=$root/tmp/appliance.log
story_from=$(stat -c %s "$story" 2>/dev/null || echo 0)
cd "$root"
# The simulated logic hands the encode channels their pictures at the programme's rate.
"$bin/logic_peer" --follow-programme > "$root/tmp/logic_peer.log" 2>&1 9>&- &
peer_pid=$!
# The mixer: holds the layers, picture-in-picture, chroma key and pictures that the pages set.
"$bin/fake_mixer" > "$root/tmp/fake_mixer.log" 2>&1 9>&- &
mixer_pid=$!
# The touch device and the keypad board, made before the control program opens them: gui_drive
# --root <root> then drives the running appliance's control program.
"$bin/gui_drive" --root "$root" --serve > "$root/tmp/gui_drive.log" 2>&1 9>&- &
panel_devices_pid=$!
for _ in $(seq 50); do
  [ -e "$root/dev/ttyUL1" ] && break
  sleep 0.1
done
# Should wardend itself be killed, the way out stops the two programs of this run only: those
# whose device root is ours.
stop_programs() {
  local name pid environ
  for name in mediacore panelui; do
    for pid in $(pgrep -x "$name" 2>/dev/null || true); do
      environ=$(tr '\0' '\n' 2>/dev/null < "/proc/$pid/environ" || true)
      if grep -qxF "PEMO_DEVICE_ROOT=$root" <<< "$environ"; then
        kill -9 "$pid" 2>/dev/null || true
      fi
    done
  done
}
wardend_pid=
stopping=0
# Ctrl-C, SIGINT or SIGTERM to this script: the supervisor stops its two programs and ends.
stop_request() {
  stopping=1
  [ -n "$wardend_pid" ] && kill -TERM "$wardend_pid" 2>/dev/null || true
}
trap stop_request INT TERM
"$bin/wardend" >> "$root/tmp/wardend.out" 2>&1 9>&- &
wardend_pid=$!
echo "appliance running with device root $root (Ctrl-C or kill -INT $$ stops it)"
echo "logs in $root/tmp: mediacore.out, panelui.out, wardend.out (consoles), vaskolt.log (engine)," \
     "host-commands.log (commands only recorded), appliance.log (what follows here)"
tail -c "+$((story_from + 1))" -F --pid="$wardend_pid" "$story" 2>/dev/null 9>&- &
story_pid=$!
status=0
# wait returns early when a signal arrives: wait again until the supervisor has ended.
while kill -0 "$wardend_pid" 2>/dev/null; do
  wait "$wardend_pid" && status=0 || status=$?
done
kill "$peer_pid" "$mixer_pid" "$panel_devices_pid" 2>/dev/null || true
wait "$peer_pid" "$mixer_pid" "$panel_devices_pid" "$story_pid" 2>/dev/null || true
stop_programs
if [ "$stopping" = 1 ]; then
  echo "appliance stopped"
  exit 0
fi
echo "wardend ended (status $status): appliance stopped" >&2
exit "$status"
