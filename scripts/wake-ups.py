#!/usr/bin/env python3
"""Wake-ups per second of running programs, all threads counted.

usage: scripts/wake-ups.py [--seconds N] PID...

For each process reads the voluntary and involuntary context switches of every thread
(/proc/<pid>/task/*/status) at the start and the end of the period and prints the programme's
wake-ups per second and the threads that woke most. A thread that starts meanwhile counts from
its start; one that ends meanwhile is not counted.
"""
import argparse
import os
import sys
import time


def thread_switches(pid):
    counts = {}
    base = f"/proc/{pid}/task"
    try:
        tids = os.listdir(base)
    except OSError:
        return counts
    for tid in tids:
        name, total = "?", 0
        try:
            with open(f"{base}/{tid}/status") as status:
                for line in status:
                    if line.startswith("Name:"):
                        name = line.split(":", 1)[1].strip()
                    elif line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split(":", 1)[1])
        except OSError:
            continue
        counts[tid] = (name, total)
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
        for tid, (name, total) in after.items():
            start = before[pid].get(tid, (name, 0))[1] if tid in before[pid] else 0
            per_thread[tid] = (name, total - start)
        total = sum(count for _, count in per_thread.values())
        print(f"{process_name(pid)} (pid {pid}): {total / args.seconds:.0f} wake-ups/s "
              f"over {args.seconds:g} s, {len(after)} threads")
        busiest = sorted(per_thread.items(), key=lambda item: -item[1][1])[:6]
        for tid, (name, count) in busiest:
            if count:
                print(f"    {name:<16} tid {tid:<8} {count / args.seconds:8.1f}/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
