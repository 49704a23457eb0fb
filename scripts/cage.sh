#!/usr/bin/env bash
# Runs one command as a user meets the system on a PC without a device root, in a cage that keeps
# this machine as it is and shows what the command tried:
#   - a private mount and network namespace (only a loopback of its own),
#   - the root file system read-only, with empty scratch file systems on /tmp, /run, /var/tmp,
#     /root and /dev/shm, so that whatever the command writes there stays in the cage and is listed,
#   - no CAP_SYS_TIME: a clock change fails (and every clock, sync and mount call is traced),
#   - stand-ins for the network, clock and disk tools, on PATH and over the real ones, that only
#     record their calls.
#
#   scripts/cage.sh OUT COMMAND [ARGUMENT]...
#
# OUT (a folder) receives: status (the command's exit status), stdout, stderr, calls (one line per
# stand-in call), syscalls (clock, sync and mount calls, and writes the read-only root refused) and
# written (files the command left in the scratch file systems). PEMO_DEVICE_ROOT is removed from
# the command's environment. Needs root (unshare); exit status 0 when the cage ran.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: scripts/cage.sh OUT COMMAND [ARGUMENT]..." >&2; exit 2; }
out=$(realpath "$1")
shift
mkdir -p "$out"
: >"$out/calls"

exec unshare --mount --net --propagation private -- bash -s "$out" "$@" <<'CAGE'
set -euo pipefail
out=$1
shift
ip link set lo up
# The cage's own scratch space over /mnt: nothing of it reaches this machine.
scratch=/mnt
mount -t tmpfs cage "$scratch"
mkdir -p "$scratch/out" "$scratch/bin"
mount --bind "$out" "$scratch/out"
# The stand-ins: each records its name and arguments and succeeds.
tools="ifconfig ip route udhcpc dhclient date hwclock timedatectl ntpdate ntpd pkill killall sync
       mount umount reboot poweroff mkfs.fat mkfs.vfat fdisk iw wpa_supplicant hostname"
for tool in $tools; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/out/calls"\nexit 0\n' "$tool" "$scratch" >"$scratch/bin/$tool"
  chmod 755 "$scratch/bin/$tool"
done
# Empty scratch file systems where a program would write on a PC.
for folder in /tmp /run /var/tmp /root /dev/shm; do
  mount -t tmpfs scratch "$folder"
done
# Over the real tools too, for a call by full path (mount and umount last: they do the binding).
for tool in $tools; do
  for real in /usr/sbin/$tool /usr/bin/$tool /sbin/$tool /bin/$tool; do
    if [ -f "$real" ] && [ ! -L "$real" ] && [ "$tool" != mount ] && [ "$tool" != umount ]; then
      mount --bind "$scratch/bin/$tool" "$real"
    fi
  done
done
mount -o remount,bind,ro /
for real in /usr/bin/umount /usr/bin/mount; do
  [ -f "$real" ] && mount --bind "$scratch/bin/$(basename "$real")" "$real"
done
# What mount itself noted of the cage's own mounts is no part of what the command did.
rm -rf /run/mount
status=0
# The leak check cannot run under a tracer; everything else of the sanitizers stays.
env -u PEMO_DEVICE_ROOT PATH="$scratch/bin:$PATH" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  setpriv --inh-caps=-sys_time --bounding-set=-sys_time -- \
  strace -f -qq -o "$scratch/out/syscalls" \
    -e trace=clock_settime,settimeofday,adjtimex,clock_adjtime,sync,syncfs,mount,umount2,reboot,openat,creat,mkdir,mkdirat,unlink,unlinkat,rename,renameat2,truncate \
    -- "$@" >"$scratch/out/stdout" 2>"$scratch/out/stderr" </dev/null || status=$?
echo "$status" >"$scratch/out/status"
# A read-only root's refusals stay in the trace; everything else that failed as expected (a file
# not there) is left out. Clock, sync and mount calls stay whatever they answered.
grep -E 'EROFS|^[0-9]+ +(clock_settime|settimeofday|adjtimex|clock_adjtime|sync|syncfs|mount|umount2|reboot)\(' \
  "$scratch/out/syscalls" >"$scratch/out/syscalls.kept" || true
mv "$scratch/out/syscalls.kept" "$scratch/out/syscalls"
: >"$scratch/out/written"
for folder in /tmp /run /var/tmp /root /dev/shm; do
  find "$folder" -mindepth 1 >>"$scratch/out/written"
done
CAGE
