#!/usr/bin/env python3
"""check_layers.py: fails when a library source includes a file of a layer above its own.

Usage: check_layers.py <source root> [<layer table>]

The layer table (layers.txt beside this script by default) lists the layers lowest first, each
with the path prefixes of its files; a file belongs to the layer of its longest matching prefix.
Lines "allow <file> <included path>" name upward includes that are still to be taken out; each
must still be there (the list only shrinks), and no other may come.
Every quoted include of a file under app/, platform/, pdf/, scanner/, engine/ and imaging/ that
names a file of the tree is checked: the included file's layer must be the includer's own or a
lower one. Since the layers are strictly ordered, no two layers can include each other, so a
cycle between libraries of different layers shows up as an upward include too.

Folders named tests or fuzz hold test code, which may reach any layer, and are not checked.
Each upward include is printed as "file:line: <layer> includes <path> (<layer>)"; the exit status
is 1 when there is one, 2 when the table or the tree cannot be read.
"""
import os
import re
import sys

CHECKED_ROOTS = ("app", "platform", "pdf", "scanner", "engine", "imaging")
SOURCE_SUFFIXES = (".c", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table(path):
    """The (rank, layer, prefix) rows of the table, longest prefixes first, and the allowed
    (file, include) pairs."""
    rows, names, allowed = [], set(), set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if line[0] == "allow":
                if len(line) != 3 or (line[1], line[2]) in allowed:
                    raise ValueError(f"{path}:{number}: allow <file> <included path>, once")
                allowed.add((line[1], line[2]))
                continue
            if len(line) < 2 or line[0] in names:
                raise ValueError(f"{path}:{number}: a layer needs a new name and a path prefix")
            names.add(line[0])
            rows += [(len(names) - 1, line[0], prefix) for prefix in line[1:]]
    prefixes = [p for _, _, p in rows]
    if len(set(prefixes)) != len(prefixes):
        raise ValueError(f"{path}: a path prefix is given twice")
    return sorted(rows, key=lambda r: -len(r[2])), allowed


def layer_of(rows, path):
    for rank, name, prefix in rows:
        if path.startswith(prefix):
            return rank, name
    return None


def upward_includes(root, rows, allowed):
    found, seen = [], set()
    for top in CHECKED_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("tests", "fuzz"))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                own = layer_of(rows, path)
                if own is None:
                    found.append(f"{path}: in no layer of the table")
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match or not os.path.isfile(os.path.join(root, match.group(1))):
                            continue
                        target = layer_of(rows, match.group(1))
                        if (path, match.group(1)) in allowed:
                            seen.add((path, match.group(1)))
                        elif target is not None and target[0] > own[0]:
                            found.append(f"{path}:{number}: {own[1]} includes {match.group(1)} "
                                         f"({target[1]})")
    for path, include in sorted(allowed - seen):
        found.append(f"{path}: allowed include of {include} is gone: take it out of the table")
    return found


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    root = argv[1]
    table = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(__file__), "layers.txt")
    try:
        rows, allowed = read_table(table)
    except (OSError, ValueError) as error:
        print(f"check_layers: {error}", file=sys.stderr)
        return 2
    if not all(os.path.isdir(os.path.join(root, top)) for top in CHECKED_ROOTS):
        print(f"check_layers: {root} is not the source tree", file=sys.stderr)
        return 2
    found = upward_includes(root, rows, allowed)
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} include(s) against the layer order of {table}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
