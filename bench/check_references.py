#!/usr/bin/env python3
"""Check the reference programs before trusting their times.

floor and floor_parallel (1, 2 and 4 threads, with and without --meta) must
leave a complete hard-link mirror, fresh and re-run, on a tree with folders
of unusual modes and owners, on a chain of folders deeper than PATH_MAX and
on one wide folder; with --meta every folder the run made must carry its
Source folder's mode, owner and modification time. Prints one line per check, "ALL GOOD" at
the end, or stops at the first failure with exit code 1.

    python3 bench/check_references.py [--floor PATH] [--floor-parallel PATH]
"""
import argparse
import os
import subprocess
import sys
import tempfile

import make_tree
import places
import programs
from verify import Mismatch, check_linked, check_meta

HERE = os.path.dirname(os.path.abspath(__file__))
# (mode, owner or None) given to a few Source folders: a mirror must
# reproduce them.
ODD_FOLDERS = [(0o700, None), (0o2755, None), (0o1777, None), (0o500, None),
               (0o750, (65534, 65534)), (0o711, (0, 65534))]
OLD_TIME_NS = 1_000_000_000 * 1_000_000_000 + 123_456_789


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--floor", default=os.path.join(HERE, ".work", "floor"))
    p.add_argument("--floor-parallel",
                   default=os.path.join(HERE, ".work", "floor_parallel"))
    p.add_argument("--files", type=int, default=20_000)
    p.add_argument("--repeat", type=int, default=3,
                   help="runs of each threaded case (races show rarely)")
    return p.parse_args(argv)


def subfolders(src):
    """Relative folder paths under src (not src itself), sorted."""
    found = []
    for folder, dirs, _ in os.walk(src):
        rel = os.path.relpath(folder, src)
        found.extend(os.path.normpath(os.path.join(rel, d)) for d in dirs)
    return sorted(found)


def make_odd(src):
    """Give a few folders unusual modes, owners and an old mtime. Return
    two folders whose Dest copies a re-run test removes."""
    folders = subfolders(src)
    step = max(1, len(folders) // (len(ODD_FOLDERS) + 2))
    picked = folders[::step]
    for rel, (mode, owner) in zip(picked, ODD_FOLDERS):
        path = os.path.join(src, rel)
        if owner:
            os.chown(path, *owner)
        os.chmod(path, mode)
        os.utime(path, ns=(OLD_TIME_NS, OLD_TIME_NS))
    return picked[:len(ODD_FOLDERS)][1::3]


def run(argv):
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0 or done.stdout:
        raise Mismatch(f"{' '.join(argv)}: exit code {done.returncode}\n"
                       f"{done.stdout}{done.stderr}")


def check_case(label, argv, src, dst, case, changes, meta, made, floor):
    """One run and its checks. A re-run without changes starts from floor's
    mirror: cp -al cannot reach past PATH_MAX."""
    if case == "rerun" and changes is None:
        programs.prepare("fresh", src, dst, None)
        run([floor, src, dst])
    else:
        programs.prepare(case, src, dst, changes)
    for rel in made:
        places.remove(os.path.join(dst, rel))
    run(argv + [src, dst])
    counts = check_linked(src, dst)
    note = ""
    if meta:
        folders = check_meta(src, dst, None if case == "fresh" else made)
        note = f", metadata of {folders} folders"
    print(f"ok  {label}: {counts['files']} files, {counts['folders']} "
          f"folders{note}", flush=True)


def check_tree(name, src, dst, args, made, changed=True):
    changes = programs.pick_changes(src, 1.0, 1) if changed else None
    variants = [("floor", [args.floor], False, 1)]
    for j in (1, 2, 4):
        for meta in (False, True):
            flags = ["-j", str(j)] + (["--meta"] if meta else [])
            variants.append((f"floor_parallel {' '.join(flags)}",
                             [args.floor_parallel] + flags, meta,
                             args.repeat if j > 1 else 1))
    for label, argv, meta, repeat in variants:
        for _ in range(repeat):
            check_case(f"{name} fresh, {label}", argv, src, dst, "fresh",
                       None, meta, (), args.floor)
            check_case(f"{name} rerun, {label}", argv + ["--rerun"], src,
                       dst, "rerun", changes, meta, made if meta else (),
                       args.floor)
    places.remove(dst)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    for path in (args.floor, args.floor_parallel):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: run bash bench/run.sh first, "
                     f"which builds it")
    folder, _ = places.mount_tmpfs()
    place = folder or tempfile.mkdtemp(prefix="hardclone-refs-")
    try:
        dst = os.path.join(place, "dest")
        wide = make_tree.tree_in(place, args.files)
        if os.geteuid() == 0:
            made = make_odd(wide)
        else:
            made = []
            print("NOTE: not root: folder modes and owners are not varied")
        check_tree("tree", wide, dst, args, made)
        deep = make_tree.tree_in(place, deep=1000)
        check_tree("1000-deep chain", deep, dst, args, ["level 00000"],
                   changed=False)
        flat = make_tree.tree_in(place, args.files,
                                 files_per_folder=args.files, depth=1)
        check_tree("one folder", flat, dst, args, [])
    except Mismatch as e:
        sys.exit(f"FAILED: {e}")
    finally:
        if folder:
            places.unmount(folder)
        else:
            places.remove(place)
    print("ALL GOOD")
    return 0


if __name__ == "__main__":
    sys.exit(main())
