#!/usr/bin/env python3
"""Wake-ups per second of running programs, all threads counted.

usage: scripts/wake-ups.py [--seconds N] PID...

For each process reads the context switches of every thread (/proc/<pid>/task/*/status) at the
start and the end of the period. A wake-up is a voluntary switch: the thread slept (waited for
time, a socket, a lock) and was woken. Involuntary switches are preemptions: the thread was
runnable and another took its core, which a loaded machine does often; they are printed apart and
are not wake-ups. Prints each programme's wake-ups and preemptions per second and the threads that
woke most. A thread that starts meanwhile counts from its start; one that ends meanwhile is not
counted.
"""
import argparse
import os
import sys
import time


def thread_switches(pid):
    """{tid: (name, voluntary, involuntary)} of the process's threads now."""
    counts = {}
    base = f"/proc/{pid}/task"
    try:
        tids = os.listdir(base)
    except OSError:
        return counts
    for tid in tids:
        name, voluntary, involuntary = "?", 0, 0
        try:
            with open(f"{base}/{tid}/status") as status:
                for line in status:
                    if line.startswith("Name:"):
                        name = line.split(":", 1)[1].strip()
                    elif line.startswith("voluntary_ctxt_switches"):
                        voluntary = int(line.split(":", 1)[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        involuntary = int(line.split(":", 1)[1])
        except OSError:
            continue
        counts[tid] = (name, voluntary, involuntary)
    return counts


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("pids", nargs="+", type=int)
    args = parser.parse_args()
    before = {pid: thread_switches(pid) for pid in args.pids}
    time.sleep(args.seconds)
    for pid in args.pids:
        after = thread_switches(pid)
        per_thread = {}
        for tid, (name, voluntary, involuntary) in after.items():
            _, voluntary_before, involuntary_before = before[pid].get(tid, (name, 0, 0))
            per_thread[tid] = (name, voluntary - voluntary_before,
                               involuntary - involuntary_before)
        wakes = sum(v for _, v, _ in per_thread.values())
        preemptions = sum(i for _, _, i in per_thread.values())
        print(f"{process_name(pid)} (pid {pid}): {wakes / args.seconds:.0f} wake-ups/s "
              f"(voluntary switches), {preemptions / args.seconds:.0f} preemptions/s "
              f"(involuntary, not counted) over {args.seconds:g} s, {len(after)} threads")
        busiest = sorted(per_thread.items(), key=lambda item: -item[1][1])[:6]
        for tid, (name, voluntary, involuntary) in busiest:
            if voluntary:
                print(f"    {name:<16} tid {tid:<8} {voluntary / args.seconds:8.1f}/s "
                      f"(preempted {involuntary / args.seconds:.1f}/s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
