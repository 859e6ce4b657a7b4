#!/usr/bin/env python3
"""Benchmark hardclone against floor (the plain C yardstick), its parallel
twin floor_parallel, and cp -al.

Rounds interleave the programs, each on a freshly prepared Dest, and every
result is checked right after its timed run. Runs on a private tmpfs when one
can be mounted, and in the working folder. Progress goes to stderr, the
tables to stdout; README.md explains the columns.
"""
import argparse
import fcntl
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import make_tree
import measure
import places
import programs
import rss_scan
from verify import Mismatch, check_linked, check_meta

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_HARDCLONE = os.path.join(os.path.dirname(HERE),
                                 "build", "posix", "hardclone")
COLUMNS = ("fs", "case", "program", "median s", "ratio", "calls/file",
           "peak RSS MiB")
WIDTHS = (10, 16, 28, 9, 6, 10, 12)
PAIR_COLUMNS = ("fs", "case", "paired ratio", "median", "min", "max",
                "target")
PAIR_WIDTHS = (10, 16, 54, 6, 5, 5, 7)
ALL_CASES = ("fresh", "rerun", "pinned", "progress", "one-folder",
             "one-folder-fresh", "chain", "chain-rerun", "chain-exclude",
             "dry-run", "mirror", "one-worker", "check")


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--hardclone", default=DEFAULT_HARDCLONE,
                   help="binary under test (default: %(default)s)")
    p.add_argument("--standin", action="store_true",
                   help="time cp -al as hardclone* even if the binary exists")
    p.add_argument("--floor", default=os.path.join(HERE, ".work", "floor"))
    p.add_argument("--floor-parallel",
                   default=os.path.join(HERE, ".work", "floor_parallel"))
    p.add_argument("--run-stats",
                   default=os.path.join(HERE, ".work", "run_stats"),
                   help="launcher that times and reports peak RSS")
    p.add_argument("--workdir", default=os.path.join(HERE, ".work"),
                   help="folder on the working file system for trees")
    p.add_argument("--files", type=int, default=100_000)
    p.add_argument("--files-per-folder", type=int, default=20)
    p.add_argument("--depth", type=int, default=6)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--strace-files", type=int, default=10_000,
                   help="tree size for counting system calls (0: skip)")
    p.add_argument("--rerun-change", type=float, default=1.0,
                   help="percent of Dest files replaced, and again removed, "
                        "before each re-run")
    p.add_argument("--trace", action="store_true",
                   help="also time hardclone -v in the fresh case")
    p.add_argument("--cases", type=names_of, default=list(ALL_CASES),
                   help="comma-separated, from: " + ", ".join(ALL_CASES))
    p.add_argument("--ref-threads", type=numbers_of, default=[2],
                   help="thread counts of floor_parallel, comma-separated")
    p.add_argument("--one-folder", type=int, default=200_000,
                   help="files in the one-folder cases (0: skip them)")
    p.add_argument("--no-tmpfs", action="store_true")
    p.add_argument("--no-workdir", action="store_true")
    p.add_argument("--rss-scan", action="store_true",
                   help="measure peak RSS as the tree grows instead")
    p.add_argument("--million", action="store_true",
                   help="in --rss-scan, also the 1,000,000-file tree")
    p.add_argument("--deep", type=int, default=3000,
                   help="depth of the chain in the chain cases and in "
                        "--rss-scan (0: skip it)")
    return p.parse_args(argv)


def names_of(text):
    names = [n for n in text.split(",") if n]
    unknown = [n for n in names if n not in ALL_CASES]
    if unknown:
        raise argparse.ArgumentTypeError(f"unknown case {unknown[0]!r}")
    return names


def numbers_of(text):
    return [int(n) for n in text.split(",") if n]


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def pick_hardclone(args):
    """The binary to time, or None for the cp -al stand-in."""
    if args.standin:
        return None
    if os.access(args.hardclone, os.X_OK):
        return os.path.abspath(args.hardclone)
    log(f"NOTE: {args.hardclone} is missing: timing the stand-in "
        f"'{' '.join(programs.STANDIN)}' as hardclone*")
    return None


def tree(folder, args, files=None, deep=0):
    return make_tree.tree_in(folder, files or args.files,
                             args.files_per_folder, args.depth, args.seed,
                             deep)


def flat_tree(folder, args):
    """One folder holding all --one-folder files."""
    return make_tree.tree_in(folder, args.one_folder, args.one_folder, 1,
                             args.seed)


def probe_progress(binary):
    """The option that forces the status line, or None when the binary
    refuses it (exit code not 0 on an empty Source)."""
    with tempfile.TemporaryDirectory(prefix="hardclone-probe-") as tmp:
        empty = os.path.join(tmp, "empty")
        os.mkdir(empty)
        # Options first: an older build takes its last operand as Dest.
        done = subprocess.run([binary, "--progress", empty,
                               os.path.join(tmp, "dest")],
                              stdin=subprocess.DEVNULL, capture_output=True)
    return "--progress" if done.returncode == 0 else None


def run_checked(prog, src, dst, folder, args, case, notes):
    """One timed run, then the check of its result; (seconds, KiB)."""
    out = os.path.join(folder, "trace.out") if prog.trace or prog.prints else None
    info = {}
    seconds, kib = measure.run_timed(prog.argv + [src, dst], args.run_stats,
                                     out, prog.env, prog.stderr, info)
    if "pty bytes" in info:
        notes.setdefault(prog.name, []).append(info["pty bytes"])
    counts = check_linked(src, dst)
    if prog.meta and case.dest == "fresh":
        check_meta(src, dst)
    if out:
        with open(out, "rb") as f:
            lines = sum(1 for _ in f)
        os.unlink(out)
        if prog.trace and lines < counts["files"]:
            raise measure.RunFailed(f"{prog.name}: {lines} trace lines for "
                                    f"{counts['files']} files")
    return seconds, kib


def time_case(case, src, folder, args, notes):
    """Interleaved rounds; per program, lists of seconds and of KiB."""
    progs = case.progs
    dst = os.path.join(folder, "dest")
    changes = (programs.pick_changes(src, args.rerun_change, args.seed)
               if case.dest == "rerun" else None)
    seconds = {p.name: [] for p in progs}
    kib = {p.name: [] for p in progs}
    # The chain is linked by the reference that sets folder metadata, as
    # cp would, so a re-run over it has no folder to mend.
    linker = ([args.floor_parallel, "-j", "1", "--meta"]
              if case.tree == "deep" else ["cp", "-al"])
    for r in range(args.rounds):
        log(f"  {case.name} round {r + 1}/{args.rounds}")
        # Rotate the order so that no program always runs first.
        for p in progs[r % len(progs):] + progs[:r % len(progs)]:
            programs.prepare(case.dest, src, dst, changes, linker)
            s, k = run_checked(p, src, dst, folder, args, case, notes)
            seconds[p.name].append(s)
            kib[p.name].append(k)
    places.remove(dst)
    return seconds, kib


def calls_per_file(case, small, folder, args):
    """Per program, system calls per file beyond those of an empty run."""
    if not args.strace_files or not case.calls or not shutil.which("strace"):
        return {}
    dst = os.path.join(folder, "dest")
    empty = os.path.join(folder, "empty")
    os.makedirs(empty, exist_ok=True)
    changes = (programs.pick_changes(small, args.rerun_change, args.seed)
               if case.dest == "rerun" else None)
    result = {}
    for p in case.progs:
        programs.prepare(case.dest, empty, dst, ([], []))
        base = measure.syscall_count(p.argv + [empty, dst], p.env)
        programs.prepare(case.dest, small, dst, changes)
        total = measure.syscall_count(p.argv + [small, dst], p.env)
        files = check_linked(small, dst)["files"]
        result[p.name] = (total - base) / files
    places.remove(dst)
    return result


def paired(seconds, a, b):
    """Ratios a/b of the same rounds."""
    return [x / y for x, y in zip(seconds[a], seconds[b])]


def rows_of(fs, case, seconds, kib, calls):
    progs = case.progs
    ref = next(p.name for p in progs if p.reference)
    rows = []
    for p in progs:
        ratios = paired(seconds, p.name, ref)
        per_file = calls.get(p.name)
        rows.append((fs, case.name, p.name,
                     f"{statistics.median(seconds[p.name]):.3f}",
                     f"{statistics.median(ratios):.2f}",
                     "-" if per_file is None else f"{per_file:.2f}",
                     f"{max(kib[p.name]) / 1024:.1f}"))
    return rows


def pair_rows_of(fs, case, seconds):
    rows = []
    for a, b, target in case.pairs:
        if a in seconds and b in seconds:
            r = paired(seconds, a, b)
            rows.append((fs, case.name, f"{a} / {b}",
                         f"{statistics.median(r):.2f}", f"{min(r):.2f}",
                         f"{max(r):.2f}", target or "-"))
    return rows


def print_row(cells, widths=WIDTHS):
    print("  ".join(str(c).ljust(w) for c, w in zip(cells, widths)).rstrip(),
          flush=True)


def bench_place(folder, binary, args, progress_flag):
    """(table rows, paired-ratio rows) of every case in one place."""
    fs = places.fs_type(folder)
    log(f"== {fs} at {folder}")
    src = tree(folder, args)
    small = tree(folder, args, files=args.strace_files) \
        if args.strace_files else None
    counts = check_linked(src, src)
    print(f"# {fs} at {folder}: {counts['files']} files, "
          f"{counts['folders']} folders")
    rows, pairs, notes = [], [], {}
    for case in programs.cases(binary, args, progress_flag):
        case_src = src
        if case.tree == "flat":
            case_src = flat_tree(folder, args)
            print(f"# {fs}: {case.name} case on {args.one_folder} files "
                  f"in one folder")
        elif case.tree == "deep":
            case_src = tree(folder, args, deep=args.deep)
            print(f"# {fs}: {case.name} case on a chain {args.deep} "
                  f"folders deep")
        seconds, kib = time_case(case, case_src, folder, args, notes)
        calls = {}
        if small and case.calls:
            log(f"  {case.name}: counting system calls")
            calls = calls_per_file(case, small, folder, args)
        rows += rows_of(fs, case, seconds, kib, calls)
        pairs += pair_rows_of(fs, case, seconds)
    for name, seen in notes.items():
        print(f"# {fs}: {name} wrote {min(seen)} to {max(seen)} bytes to "
              f"the terminal per run")
    return rows, pairs


def on_tmpfs(binary, args, progress_flag):
    folder, why = places.mount_tmpfs()
    if folder is None:
        log(f"NOTE: no tmpfs ({why}): working file system only")
        return [], []
    try:
        return bench_place(folder, binary, args, progress_flag)
    finally:
        places.unmount(folder)


def lock_workdir(workdir):
    """Held until the process ends: two runs sharing the work folder would
    remove each other's Dest in the middle of a round."""
    os.makedirs(workdir, exist_ok=True)
    lock = open(os.path.join(workdir, ".lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        sys.exit(f"{workdir} is in use by another bench run")
    return lock


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    lock = lock_workdir(os.path.abspath(args.workdir))  # held to the end
    for helper in ("floor", "floor_parallel", "run_stats"):
        path = os.path.abspath(getattr(args, helper))
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: run bash bench/run.sh, which "
                     f"builds it from bench/{helper}.c")
        setattr(args, helper, path)
    binary = pick_hardclone(args)
    if args.rss_scan:
        return rss_scan.main(binary, args, tree, log)
    print(f"# hardclone: {binary or 'stand-in ' + ' '.join(programs.STANDIN)}"
          f"; reference: floor; {args.rounds} rounds; syscalls on "
          f"{args.strace_files} files; {os.cpu_count()} processors, load "
          f"{os.getloadavg()[0]:.2f}")
    progress_flag = None
    if binary and "progress" in args.cases:
        progress_flag = probe_progress(binary)
        if not progress_flag:
            print("# progress: the binary refuses --progress: standard error "
                  "on a terminal without it (the status line shows only if "
                  "the run lasts long enough)")
    rows, pairs = ([], []) if args.no_tmpfs \
        else on_tmpfs(binary, args, progress_flag)
    if not args.no_workdir:
        os.makedirs(args.workdir, exist_ok=True)
        more_rows, more_pairs = bench_place(os.path.abspath(args.workdir),
                                            binary, args, progress_flag)
        rows += more_rows
        pairs += more_pairs
    print_row(COLUMNS)
    for row in rows:
        print_row(row)
    if pairs:
        print()
        print_row(PAIR_COLUMNS, PAIR_WIDTHS)
        for row in pairs:
            print_row(row, PAIR_WIDTHS)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (measure.RunFailed, Mismatch) as e:
        # Dest is left as it was for a look.
        sys.exit(f"BENCHMARK FAILED: {e}")
