"""The cases, the programs compared in each, and how each case's Dest is made.

How Dest is prepared before each timed run:
fresh: Dest does not exist.
rerun: Dest was linked from Src before, then a seeded few of its names were
       replaced by other files and a few removed, so a re-run has to relink
       some names and leave the rest alone.
linked: Dest was linked from Src before and left as it is, so a re-run
       finds nothing to do (the chain, and the runs that only look).
"""
import os
import shutil
import random
import subprocess
from dataclasses import dataclass, field

import places

# Used under the name hardclone* while the real binary is not built.
STANDIN = ["cp", "-a", "-l", "--remove-destination", "-T"]
# The tool reads this; 1 forces one worker. Ignored by a build without it.
ONE_WORKER = {"HARDCLONE_WORKERS": "1"}
PINNED = ["taskset", "-c", "0"]


@dataclass
class Program:
    name: str
    argv: list  # SRC and DST are appended
    reference: bool = False
    trace: bool = False  # prints a line per file to stdout
    prints: bool = False  # prints a few lines to stdout (a summary), not counted
    env: dict = None  # added to the environment
    stderr: str = "capture"  # or "pty", "null"
    meta: bool = False  # after a fresh run, folders must carry Source's meta


@dataclass
class Case:
    name: str
    dest: str  # "fresh", "rerun" or "linked": how Dest is prepared
    progs: list
    # "tree"; "flat": one folder of --one-folder files; "deep": a chain of
    # --deep folders, each holding one file
    tree: str = "tree"
    calls: bool = True  # count system calls per file
    # (numerator, denominator, target): paired ratios printed below the table
    pairs: list = field(default_factory=list)


def hardclone_argv(binary):
    return [binary] if binary else STANDIN


def parallel(floor_parallel, threads, *flags):
    name = " ".join([f"floor_parallel -j{threads}", *flags])
    return Program(name, [floor_parallel, "-j", str(threads), *flags],
                   meta="--meta" in flags)


def fresh_case(hc, binary, args):
    progs = [Program("hardclone", hc),
             Program("floor", [args.floor], reference=True)]
    if binary:
        progs.insert(1, Program("hardclone W=1", hc, env=ONE_WORKER))
    for j in args.ref_threads:
        progs.append(parallel(args.floor_parallel, j))
        progs.append(parallel(args.floor_parallel, j, "--meta"))
    progs.append(Program("cp -al", ["cp", "-al"]))
    if args.trace:
        progs.append(Program("hardclone -v", hc + ["-v"], trace=True))
    # The tool sets folder metadata; floor does not, the --meta one does.
    pairs = [("hardclone", "floor", "<= 0.62"),
             ("hardclone", "floor_parallel -j2 --meta", "<= 1.10"),
             ("hardclone W=1", "floor", "<= 1.05"),
             ("floor_parallel -j2", "floor", ""),
             ("floor_parallel -j2 --meta", "floor", "")]
    return Case("fresh", "fresh", progs, pairs=pairs)


def rerun_case(hc, binary, args):
    progs = [Program("hardclone", hc),
             Program("floor --rerun", [args.floor, "--rerun"],
                     reference=True),
             parallel(args.floor_parallel, 1, "--rerun")]
    if binary:
        progs.insert(1, Program("hardclone W=1", hc, env=ONE_WORKER))
    for j in args.ref_threads:
        if j != 1:
            progs.append(parallel(args.floor_parallel, j, "--rerun"))
    # The same with each folder's own id read, as hardclone must: the price
    # of never taking a folder's device from its parent.
    progs.append(parallel(args.floor_parallel, 2, "--rerun", "--ids"))
    # -T: Dest exists, and without it cp would copy into Dest/basename(Src).
    progs.append(Program("cp -al --remove-destination",
                         ["cp", "-al", "--remove-destination", "-T"]))
    pairs = [("hardclone", "floor --rerun", "<= 0.65"),
             ("hardclone", "floor_parallel -j2 --rerun", "<= 1.05"),
             ("hardclone", "floor_parallel -j2 --rerun --ids", ""),
             ("hardclone W=1", "floor --rerun", "<= 1.10"),
             ("floor_parallel -j1 --rerun", "floor --rerun", ""),
             ("floor_parallel -j2 --rerun", "floor --rerun", "")]
    return Case("rerun", "rerun", progs, pairs=pairs)


def pinned_case(hc):
    """Both runs on one core: the default worker count against one."""
    progs = [Program("taskset -c0 hardclone", PINNED + hc),
             Program("taskset -c0 hardclone W=1", PINNED + hc,
                     env=ONE_WORKER, reference=True)]
    return Case("pinned", "fresh", progs, calls=False,
                pairs=[(progs[0].name, progs[1].name, "<= 1.05")])


def progress_case(hc, progress_flag):
    """Standard error on a pseudo-terminal (the status line may show)
    against standard error on /dev/null (it never does)."""
    on_pty = "hardclone 2>pty" + (" --progress" if progress_flag else "")
    progs = [Program(on_pty, hc + ([progress_flag] if progress_flag else []),
                     stderr="pty"),
             Program("hardclone 2>/dev/null", hc, stderr="null",
                     reference=True)]
    return Case("progress", "fresh", progs, calls=False,
                pairs=[(progs[0].name, progs[1].name, "~ 1.00")])


def one_folder_case(hc, binary, args):
    progs = [Program("hardclone", hc),
             Program("floor --rerun", [args.floor, "--rerun"]),
             Program("floor_parallel -j1 --rerun",
                     [args.floor_parallel, "-j", "1", "--rerun"],
                     reference=True)]
    if binary:
        progs.insert(1, Program("hardclone W=1", hc, env=ONE_WORKER))
    pairs = [("hardclone", "floor_parallel -j1 --rerun", "<= 1.10"),
             ("floor --rerun", "floor_parallel -j1 --rerun", "")]
    return Case("one-folder", "rerun", progs, tree="flat", calls=False,
                pairs=pairs)


def one_folder_fresh_case(hc, binary, args):
    """One folder of --one-folder files, fresh: its files are the only
    work there is to share between the workers."""
    # The kernel's own limit: the files split between two threads, nothing
    # else (on ext4 both wait for the folder's lock at every link).
    split = parallel(args.floor_parallel, 2, "--split", "4096")
    progs = [Program("hardclone", hc),
             Program("floor", [args.floor], reference=True),
             parallel(args.floor_parallel, 1, "--meta"), split]
    if binary:
        progs.insert(1, Program("hardclone W=1", hc, env=ONE_WORKER))
    pairs = [("hardclone", "floor", "<= 0.75"),
             ("hardclone", split.name, "-"),
             (split.name, "floor", ""),
             ("hardclone W=1", "floor", "<= 1.05")]
    return Case("one-folder-fresh", "fresh", progs, tree="flat", calls=False,
                pairs=pairs)


def chain_case(hc, binary, args, rerun):
    """A chain of --deep folders, fresh or re-run over an unchanged Dest,
    against the one-thread reference: a chain has no width for a second
    thread, so the aim is that it costs nothing either."""
    flag = "--rerun" if rerun else "--meta"
    ref = parallel(args.floor_parallel, 1, flag)
    ref.reference = True
    floor = [args.floor] + (["--rerun"] if rerun else [])
    progs = [Program("hardclone", hc), ref,
             Program(" ".join(["floor", *floor[1:]]), floor)]
    pairs = [("hardclone", ref.name, "<= 1.30")]
    if binary:
        progs.insert(1, Program("hardclone W=1", hc, env=ONE_WORKER))
        pairs.append(("hardclone W=1", ref.name, "-"))
    # A login session's soft limit on descriptors (1,024, the hard limit
    # higher): the tool raises it, or parks folders all the way down.
    if binary and shutil.which("prlimit"):
        login = Program("hardclone nofile 1024:", ["prlimit", "--nofile=1024:"] + hc)
        progs.insert(2, login)
        pairs.append((login.name, ref.name, "-"))
    name = "chain-rerun" if rerun else "chain"
    return Case(name, "linked" if rerun else "fresh", progs, tree="deep",
                calls=False, pairs=pairs)


# A pattern that may span any number of folders, on every folder of the
# chain: it matches nothing there, so only its cost shows.
DEEP_EXCLUDE = ["-m", "-x", "level 00000/**/none"]


def chain_exclude_case(hc, binary):
    """A mirror with a pattern of any depth over the chain, linked and
    unchanged, against a plain re-run over it: what such a pattern costs a
    folder at every depth."""
    progs = [Program("hardclone -m -x", hc + DEEP_EXCLUDE),
             Program("hardclone", hc, reference=True)]
    pairs = [(progs[0].name, "hardclone", "-")]
    if binary:
        progs.insert(1, Program("hardclone -m -x W=1", hc + DEEP_EXCLUDE,
                                env=ONE_WORKER))
        pairs.append((progs[1].name, "hardclone", "-"))
    return Case("chain-exclude", "linked", progs, tree="deep", calls=False,
                pairs=pairs)


def dry_run_case(hc, binary):
    """-n over a Dest that is already linked, against a plain re-run over
    it: both read every folder and change nothing."""
    progs = [Program("hardclone -n", hc + ["-n"]),
             Program("hardclone", hc, reference=True)]
    if binary:
        progs.insert(1, Program("hardclone -n W=1", hc + ["-n"],
                                env=ONE_WORKER))
    pairs = [("hardclone -n", "hardclone", "<= 1.05"),
             ("hardclone -n W=1", "hardclone", "-")]
    return Case("dry-run", "linked", progs, pairs=pairs)


def check_case(hc):
    """The check against a re-run over the same linked tree: the same walk,
    read-only, so it should cost no more."""
    progs = [Program("hardclone --check", hc + ["--check"], prints=True),
             Program("hardclone re-run", hc, reference=True)]
    return Case("check", "linked", progs, calls=False,
                pairs=[(progs[0].name, progs[1].name, "<= 1.05")])


def mirror_case(hc):
    """-m re-run against a plain re-run over the same changed Dest."""
    progs = [Program("hardclone -m", hc + ["-m"]),
             Program("hardclone", hc, reference=True)]
    return Case("mirror", "rerun", progs,
                pairs=[(progs[0].name, progs[1].name, "<= 1.05")])


def one_worker_case(hc, args):
    """One worker, fresh, against floor: the walk's own cost. floor sets no
    folder metadata; the one-thread --meta reference shows what that costs."""
    meta = parallel(args.floor_parallel, 1, "--meta")
    progs = [Program("hardclone W=1", hc, env=ONE_WORKER),
             Program("floor", [args.floor], reference=True), meta]
    return Case("one-worker", "fresh", progs,
                pairs=[(progs[0].name, "floor", "<= 1.05"),
                       (progs[0].name, meta.name, "-"),
                       (meta.name, "floor", "")])


def cases(binary, args, progress_flag):
    """The cases asked for in args.cases, in that order. Without the real
    binary only those without the tool's own switches make sense."""
    hc = hardclone_argv(binary)
    made = {"fresh": lambda: fresh_case(hc, binary, args),
            "rerun": lambda: rerun_case(hc, binary, args),
            "pinned": lambda: pinned_case(hc) if binary else None,
            "progress": lambda: (progress_case(hc, progress_flag)
                                 if binary else None),
            "one-folder": lambda: (one_folder_case(hc, binary, args)
                                   if args.one_folder else None),
            "one-folder-fresh": lambda: (
                one_folder_fresh_case(hc, binary, args)
                if args.one_folder else None),
            "chain": lambda: (chain_case(hc, binary, args, False)
                              if args.deep else None),
            "chain-rerun": lambda: (chain_case(hc, binary, args, True)
                                    if args.deep else None),
            # The tool's own switches: nothing to time without the binary.
            "chain-exclude": lambda: (chain_exclude_case(hc, binary)
                                      if binary and args.deep else None),
            "dry-run": lambda: dry_run_case(hc, binary) if binary else None,
            "mirror": lambda: mirror_case(hc) if binary else None,
            "one-worker": lambda: (one_worker_case(hc, args)
                                   if binary else None),
            "check": lambda: check_case(hc) if binary else None}
    chosen = [made[name]() for name in args.cases]
    if not binary:
        for case in chosen:
            if case:
                for p in case.progs:
                    p.name = p.name.replace("hardclone", "hardclone*")
                case.pairs = [(a.replace("hardclone", "hardclone*"), b, t)
                              for a, b, t in case.pairs]
    return [c for c in chosen if c]


def pick_changes(src, percent, seed):
    """Seeded (replace, remove) lists of relative file paths under src."""
    files = []
    for folder, _, names in os.walk(src):
        rel = os.path.relpath(folder, src)
        files.extend(os.path.normpath(os.path.join(rel, n)) for n in names)
    files.sort()
    count = min(len(files) // 2, round(len(files) * percent / 100))
    chosen = random.Random(seed).sample(files, 2 * count)
    return chosen[:count], chosen[count:]


def prepare(case, src, dst, changes, linker=("cp", "-al")):
    """Make Dest ready for one run of case (outside the timing), synced.
    linker links Src to Dest first where the case needs it (cp cannot
    follow a chain past PATH_MAX)."""
    places.remove(dst)
    if case in ("rerun", "linked"):
        subprocess.run([*linker, src, dst], check=True)
    if case == "rerun":
        replace, drop = changes
        for rel in replace:
            path = os.path.join(dst, rel)
            os.unlink(path)
            os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL))
        for rel in drop:
            os.unlink(os.path.join(dst, rel))
    os.sync()
