#!/usr/bin/env python3
"""Checks the include rules of the launcher's rooms.

Usage: check_layers.py SOURCE_DIR

The portable code lives in rooms, bottom to top: platform/ (the seam), core/,
then update/, settings/, launch/, render/, and app/ on top (resources/ holds
the string tables and sits beside core/). A room includes its own files and
the rooms below it that ROOMS names; the subsystems include each other only
where one reads another's model (docs/architecture.md names each edge).
Portable code includes no Windows header and no backend (platform/win32/,
platform/fake/); files named *_win32.cpp, tests and test support headers are
exempt from that. Tests may include any room; test support headers may not.

Prints one line per violation, "file:line: reason", and exits with 1 when
there is any; also fails on a circle in the include graph."""
import re
import sys
from pathlib import Path

# Which rooms each room may include (besides itself).
ROOMS = {
    "platform": set(),
    "core": {"platform"},
    "resources": {"core"},
    "update": {"core", "platform"},
    "settings": {"core", "platform"},
    "launch": {"core", "platform", "update", "settings"},
    "render": {"core", "platform", "update", "settings", "launch"},
    "app": {"core", "platform", "resources", "update", "settings", "launch", "render"},
}

# Generated into the build tree: the build settings, readable from every room.
GENERATED = {"build_config.h"}

WINDOWS_HEADERS = {
    "windows.h", "winhttp.h", "bcrypt.h", "gdiplus.h", "gdiplusflat.h", "shellapi.h", "shlwapi.h", "shlobj.h",
    "tlhelp32.h", "winsock2.h", "ws2tcpip.h", "aclapi.h", "sddl.h", "objidl.h", "wincrypt.h", "winsvc.h",
    "psapi.h", "winuser.h", "winbase.h", "commctrl.h", "dwmapi.h", "shellscalingapi.h", "processthreadsapi.h",
    "synchapi.h", "handleapi.h", "fileapi.h", "winnt.h", "windef.h", "wingdi.h", "ole2.h", "objbase.h",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def room_of(relative):
    parts = relative.parts
    return parts[0] if len(parts) > 1 and parts[0] in ROOMS else None


def is_test(relative):
    """Tests and fuzz targets may reach any room: a test of app/ code runs the
    whole launcher. Test support headers are not tests: they are included
    from the rooms below too, so they keep to their own room's rules."""
    return relative.name.endswith(("_test.cpp", "_fuzz.cpp"))


def exempt_from_portability(relative):
    """Test code, test support included, may use the fake backend."""
    return (relative.name.endswith(("_win32.cpp", "test_support.h")) or is_test(relative)
            or relative.parts[:2] in (("platform", "win32"), ("platform", "fake")))


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = []
    graph = {}
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or "build" in path.relative_to(root).parts[:1]:
            continue
        relative = path.relative_to(root)
        room = room_of(relative)
        if room is None:
            continue
        edges = graph.setdefault(str(relative), [])
        test = is_test(relative)
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            where = f"{relative}:{number}"
            if kind == "<":
                if target.lower() in WINDOWS_HEADERS and not exempt_from_portability(relative):
                    problems.append(f"{where}: portable code includes the Windows header <{target}>")
                continue
            if target in GENERATED:
                continue
            edges.append(target)
            target_room = Path(target).parts[0]
            if target.startswith(("platform/win32/", "platform/fake/")) and not exempt_from_portability(relative):
                problems.append(f"{where}: {room}/ includes the backend file {target}; only the seam's headers")
            elif target_room not in ROOMS:
                problems.append(f"{where}: {target} is in no room")
            elif target_room != room and target_room not in ROOMS[room] and not test:
                problems.append(f"{where}: {room}/ may not include {target_room}/ ({target})")
    problems += circles(graph)
    for problem in problems:
        print(problem)
    print(f"layers: {len(graph)} files, {len(problems)} problems")
    return 1 if problems else 0


def circles(graph):
    """Every include circle, once, as 'a -> b -> a'."""
    found, state = [], {}

    def visit(node, stack):
        state[node] = "open"
        stack.append(node)
        for target in graph.get(node, []):
            if state.get(target) == "open":
                cycle = stack[stack.index(target):] + [target]
                found.append("include circle: " + " -> ".join(cycle))
            elif target not in state and target in graph:
                visit(target, stack)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [])
    return found


if __name__ == "__main__":
    sys.exit(main())
