#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when the code uses an arrow that HACKING.md's module map does not allow.

    check-module-map.py [SOURCE_DIR]

Reads the table under "## Modules and which way they depend" in HACKING.md: one row per folder
of src/, whose last column names what that folder may use, in backticks: another folder
(`session`), one header of another folder (`capture/capture_source.h`), the generated
`build_info` or the icon `resources`. Then it looks at

  - every #include "folder/header" in src/ (a folder's own headers are always allowed), and
  - every velmora_* library named in target_link_libraries() of src/*/CMakeLists.txt,

and fails, naming each file and line, on one the map does not allow. It also fails when a
folder of src/ is missing from the map, and when the map itself runs in a circle.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()
src = root / "src"
errors = []

# The map: folder -> what it may use.
hacking = (root / "HACKING.md").read_text(encoding="utf-8")
section = re.search(r"^## Modules and which way they depend\n(.*?)(?=^## )", hacking, re.S | re.M)
if not section:
    sys.exit("check-module-map: HACKING.md has no section \"Modules and which way they depend\"")
allowed = {}
for line in section.group(1).splitlines():
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) < 2 or not line.lstrip().startswith("|"):
        continue
    folder = re.fullmatch(r"`src/([a-z_]+)/`", cells[0])
    if not folder:
        continue
    allowed[folder.group(1)] = set(re.findall(r"`([a-z_./]+)`", cells[-1]))
if not allowed:
    sys.exit("check-module-map: the map in HACKING.md names no folder of src/")

folders = sorted(p.name for p in src.iterdir() if p.is_dir())
for folder in folders:
    if folder not in allowed:
        errors.append(f"src/{folder}/ is not in HACKING.md's map")
for folder in allowed:
    if folder not in folders:
        errors.append(f"HACKING.md's map names src/{folder}/, which does not exist")


def may_use(folder, used, header=None):
    """Whether `folder` may use folder `used` (its header `header`, when given)."""
    if used == folder:
        return True
    rules = allowed.get(folder, set())
    if used in rules:
        return True
    if header is not None:
        return f"{used}/{header}" in rules
    # A library may be linked when any of its headers may be included.
    return any(rule.startswith(used + "/") for rule in rules)


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
        continue
    folder = path.relative_to(src).parts[0]
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = include.match(line)
        if not match:
            continue
        name = match.group(1)
        where = f"{path.relative_to(root)}:{number}"
        if name == "build_info.h":
            if not may_use(folder, "build_info"):
                errors.append(f"{where}: {folder} includes build_info.h; the map does not allow it")
            continue
        parts = name.split("/")
        if len(parts) == 2 and parts[0] in folders:
            if not may_use(folder, parts[0], parts[1]):
                errors.append(f"{where}: {folder} includes {name}; the map does not allow {folder} -> {parts[0]}")

# Library names: velmora_<folder>, the executable velmora (start-up), and the two leaves.
leaves = {"velmora_build_info": "build_info", "velmora_resources": "resources"}
link_call = re.compile(r"target_link_libraries\s*\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)
for folder in folders:
    cmake = src / folder / "CMakeLists.txt"
    if not cmake.is_file():
        continue
    text = cmake.read_text(encoding="utf-8")
    for call in link_call.finditer(text):
        number = text.count("\n", 0, call.start()) + 1
        for library in re.findall(r"\bvelmora_[a-z_]+\b", call.group(2)):
            used = leaves.get(library, library[len("velmora_"):])
            if used not in folders and used not in leaves.values():
                errors.append(f"src/{folder}/CMakeLists.txt:{number}: {call.group(1)} links {library}, "
                              "which is no library of src/")
            elif not may_use(folder, used):
                errors.append(f"src/{folder}/CMakeLists.txt:{number}: {call.group(1)} links {library}; "
                              f"the map does not allow {folder} -> {used}")

# The map itself must be one-way.
graph = {f: {r.split("/")[0] for r in rules} & set(allowed) - {f} for f, rules in allowed.items()}
state = {}


def visit(folder, trail):
    state[folder] = "open"
    for used in sorted(graph[folder]):
        if state.get(used) == "open":
            circle = trail[trail.index(used):] + [used] if used in trail else [folder, used]
            errors.append("HACKING.md's map runs in a circle: " + " -> ".join(circle))
        elif used not in state:
            visit(used, trail + [used])
    state[folder] = "done"


for folder in sorted(graph):
    if folder not in state:
        visit(folder, [folder])

for error in errors:
    print(f"check-module-map: {error}", file=sys.stderr)
sys.exit(1 if errors else 0)
