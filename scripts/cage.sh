#!/usr/bin/env bash
# Runs one command as a user meets the system on a PC without a device root, in a cage that keeps
# this machine as it is and shows what the command tried:
#   - a private mount and network namespace (only a loopback of its own),
#   - the root file system read-only, with empty scratch file systems on /tmp, /run, /var/tmp,
#     /root and /dev/shm, so that whatever the command writes there stays in the cage and is listed,
#   - no CAP_SYS_TIME: a clock change fails (and every clock, sync and mount call is traced),
#   - stand-ins for the network, clock and disk tools, on PATH and over the real ones, that only
#     record their calls.
# What the command needs stays where it is, read-only, also when it lies below a folder the cage
# empties (a checkout in /tmp or /root): this checkout, the folder of the command's own file and
# each folder named with --keep. Nothing else of those folders shows in the cage.
#
#   scripts/cage.sh [--keep FOLDER]... OUT COMMAND [ARGUMENT]...
#
# OUT (a folder) receives: status (the command's exit status), stdout, stderr, calls (one line per
# stand-in call), syscalls (clock, sync and mount calls, and writes the read-only root refused) and
# written (files the command left in the scratch file systems). PEMO_DEVICE_ROOT and TMPDIR are
# removed from the command's environment. Needs root (unshare); exit status 0 when the cage ran.
set -euo pipefail
usage="usage: scripts/cage.sh [--keep FOLDER]... OUT COMMAND [ARGUMENT]..."
top=$(cd "$(dirname "$0")/.." && pwd -P)
keep=("$top")
while [ "${1-}" = --keep ]; do
  [ $# -ge 2 ] && [ -d "$2" ] || { echo "scripts/cage.sh: --keep needs a folder: ${2-}" >&2; exit 2; }
  keep+=("$(realpath "$2")")
  shift 2
done
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
out=$(realpath "$1")
shift
mkdir -p "$out"
: >"$out/calls"
# A command named by its path brings its folder (a program of a build below /tmp).
case $1 in */*) [ -e "$1" ] && keep+=("$(dirname "$(realpath "$1")")") ;; esac

exec unshare --mount --net --propagation private -- bash -s "$top/scripts/keep-folders.sh" "$out" "${#keep[@]}" "${keep[@]}" "$@" <<'CAGE'
set -euo pipefail
lib=$1
out=$2
keep=("${@:4:$3}")
shift $((3 + $3))
ip link set lo up
# The folders the cage empties; /mnt becomes the cage's own scratch space below.
scratch=/mnt
emptied="/tmp /run /var/tmp /root /dev/shm"
# Each kept folder below one of those is held open, to be put back once they are empty.
source "$lib"
hold_folders $emptied $scratch -- "${keep[@]}"
# The cage's own scratch space over /mnt: nothing of it reaches this machine.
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
for folder in $emptied; do
  mount -t tmpfs scratch "$folder"
done
# The kept folders back in place, read-only (a write there is refused and traced like the root's).
put_back_folders ro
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
# Files in the scratch file systems, the kept folders left out: those there now (the folders that
# hold a kept one) are the cage's own.
scratch_files() {
  for folder in $emptied; do
    find "$folder" -mindepth 1 \( "${kept_prune[@]}" -false \) -prune -o -print
  done | sort
}
scratch_files >"$scratch/before"
# The command starts where it was asked from, when that is still there; else at the root.
cd "$PWD" 2>/dev/null || cd /
status=0
# The leak check cannot run under a tracer; everything else of the sanitizers stays.
env -u PEMO_DEVICE_ROOT -u TMPDIR PATH="$scratch/bin:$PATH" \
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
scratch_files | comm -13 "$scratch/before" - >"$scratch/out/written"
CAGE
