#!/usr/bin/env python3
"""Checks that the rooms of each program include one another only along their declared direction.

A room is a folder whose CMakeLists.txt calls appliance_room(<target> DEPENDS <targets>...). A file
belongs to the deepest room folder above it. An #include of another room's file is allowed only
when that room is among the including room's DEPENDS (its direct link dependencies); the DEPENDS graph
itself must have no cycle, and every room it names must exist and be used. Tests, tools, benchmarks
and fuzz targets may include any room of their program. Below the programs, common/ includes no
program's code and platform/ includes neither common/ nor a program's code. Prints one line per
fault and exits 1.
"""
import os
import re
import sys

PROGRAMS = ("mediacore", "panelui", "wardend")
FREE_ROOTS = ("common/", "platform/")
EXEMPT_PARTS = {"tests", "tools", "bench", "fuzz"}
ROOM_CALL = re.compile(r"appliance_room\(\s*([\w-]+)((?:\s+[^)]*)?)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def find_rooms(top):
    rooms = {}  # folder -> (target, [depends])
    for program in PROGRAMS:
        for folder, _, files in os.walk(os.path.join(top, program)):
            if "CMakeLists.txt" not in files:
                continue
            text = open(os.path.join(folder, "CMakeLists.txt")).read()
            for match in ROOM_CALL.finditer(text):
                words = match.group(2).split()
                depends = []
                if "DEPENDS" in words:
                    for word in words[words.index("DEPENDS") + 1:]:
                        if word.isupper():
                            break
                        depends.append(word)
                rooms[os.path.relpath(folder, top)] = (match.group(1), depends)
    return rooms


def room_of(path, rooms):
    best = None
    for folder in rooms:
        if (path + "/").startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    top = os.path.abspath(top)
    rooms = find_rooms(top)
    faults = []
    by_target = {target: folder for folder, (target, _) in rooms.items()}
    graph = {}
    for folder, (target, depends) in rooms.items():
        for dep in depends:
            if dep not in by_target:
                faults.append(f"{folder}: DEPENDS names {dep}, which is no room")
        graph[target] = [d for d in depends if d in by_target]

    # Cycles in the declared graph.
    state = {}

    def visit(node, trail):
        if state.get(node) == 1:
            faults.append("room cycle: " + " -> ".join(trail[trail.index(node):] + [node]))
            return
        if state.get(node) == 2:
            return
        state[node] = 1
        for dep in graph[node]:
            visit(dep, trail + [node])
        state[node] = 2

    for node in graph:
        visit(node, [])

    used = {target: set() for target in graph}
    for program in PROGRAMS:
        for folder, _, files in os.walk(os.path.join(top, program)):
            rel_folder = os.path.relpath(folder, top)
            exempt = bool(EXEMPT_PARTS & set(rel_folder.split(os.sep)))
            for name in files:
                if not name.endswith((".h", ".cpp", ".c", ".inc")):
                    continue
                path = os.path.join(rel_folder, name)
                own = room_of(path, rooms)
                text = open(os.path.join(top, path), errors="replace").read()
                for included in INCLUDE.findall(text):
                    if included.startswith(FREE_ROOTS) or "/" not in included:
                        continue
                    program_of = included.split("/")[0]
                    if program_of not in PROGRAMS:
                        continue
                    if program_of != path.split(os.sep)[0]:
                        faults.append(f"{path}: includes {included} of another program")
                        continue
                    if exempt:
                        continue
                    other = room_of(included, rooms)
                    if other is None:
                        parts = set(included.split("/"))
                        if own is not None and EXEMPT_PARTS & parts:
                            faults.append(f"{path}: includes test or tool code {included}")
                        continue
                    if own is None or other == own:
                        continue
                    target, other_target = rooms[own][0], rooms[other][0]
                    if other_target in graph[target]:
                        used[target].add(other_target)
                    else:
                        faults.append(f"{path}: {target} includes {included} of {other_target}, "
                                      f"which is not among its DEPENDS")
    # The two floors: common/ stands on platform/ alone, platform/ on nothing of ours.
    for floor, below_it in (("common", PROGRAMS), ("platform", PROGRAMS + ("common",))):
        for folder, _, files in os.walk(os.path.join(top, floor)):
            rel_folder = os.path.relpath(folder, top)
            if EXEMPT_PARTS & set(rel_folder.split(os.sep)):
                continue
            for name in files:
                if not name.endswith((".h", ".cpp", ".c", ".inc")):
                    continue
                path = os.path.join(rel_folder, name)
                text = open(os.path.join(top, path), errors="replace").read()
                for included in INCLUDE.findall(text):
                    if included.split("/")[0] in below_it:
                        faults.append(f"{path}: includes {included}, which stands above {floor}/")
    for target, depends in graph.items():
        for dep in depends:
            if dep not in used[target]:
                faults.append(f"{by_target[target]}: DEPENDS names {dep} but includes nothing of it")
    for fault in sorted(set(faults)):
        print("layout: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
