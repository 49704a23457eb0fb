#!/usr/bin/env bash
# Installs what is needed, builds the three programs and every tool the README uses, and runs the
# appliance on this machine: the supervisor, which starts the media engine and the control
# program. Everything the programs write lands in a sandbox folder that stands for the device's
# root ("sandbox/" by default); shell commands that would change the host are only recorded there
# (sandbox/tmp/host-commands.log). APPLIANCE_SKIP_BUILD=1 runs what BUILD_DIR already holds.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

build=${BUILD_DIR:-build}
if [ "${APPLIANCE_SKIP_BUILD:-0}" != 1 ]; then
  scripts/install-deps.sh
  generator=()
  [ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPLIANCE_TESTS=OFF
  cmake --build "$build" -j "$(nproc)"
fi
bin=$(cd "$build/bin" && pwd)

root=${PEMO_DEVICE_ROOT:-$top/sandbox}
mkdir -p "$root/tmp" "$root/dev" "$root/sys/block" "$root/etc" \
         "$root/run/media/udisk-mmcblk0p1/sddata" "$root/run/media/udisk-mmcblk0p1/config"
# No USB disk is mounted in the sandbox: an empty mount table.
[ -e "$root/etc/mtab" ] || : > "$root/etc/mtab"
# The codec device: off the device the software codec stands in for it when this file exists.
touch "$root/dev/hwcodecIP" "$root/dev/hwcodecDecodeIP"
export PEMO_DEVICE_ROOT=$root
# The supervisor starts the programs by name through the shell.
export PATH="$bin:$PATH"
cd "$root"
# The simulated logic hands the encode channels their pictures, 60 per second.
"$bin/logic_peer" --follow-programme > "$root/tmp/logic_peer.log" 2>&1 &
peer_pid=$!
# The mixer: holds the layers, picture-in-picture, chroma key and pictures that the pages set.
"$bin/fake_mixer" > "$root/tmp/fake_mixer.log" 2>&1 &
mixer_pid=$!
echo "appliance running with device root $root (Ctrl-C stops it)"
# Ctrl-C stops wardend, which stops its two programs. Should wardend itself be killed, the way out
# stops the two programs of this run only: those whose device root is ours.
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
stop_all() {
  kill "$peer_pid" "$mixer_pid" 2>/dev/null || true
  stop_programs
}
trap stop_all EXIT
trap : INT
"$bin/wardend" || true
