#!/usr/bin/env python3
"""What the progress line costs: hardclone with standard error on a
pseudo-terminal and the line forced on (--progress), against the same tool
with the line off (--quiet), in the same run, on the same tree.

    python3 bench/progress.py [--binary build/posix/hardclone] [--files N] [--rounds N]

Rounds alternate the two, each on a fresh Dest removed outside the timing;
the table gives the median wall time of each and their ratio. A ratio near
1.00 means the line costs nothing that shows: the walk only counts, and the
line is drawn at most ten times a second.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--binary", default=os.path.join(ROOT, "build", "posix", "hardclone"))
    p.add_argument("--files", type=int, default=50_000)
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--work", default=os.path.join(HERE, ".work"))
    return p.parse_args(argv)


def drain(fd, seen):
    """Read the terminal side until the tool has gone (EIO)."""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return
        if not chunk:
            return
        seen.append(chunk)


def timed_run(binary, option, src, dst):
    master, slave = os.openpty()
    seen = []
    reader = threading.Thread(target=drain, args=(master, seen))
    reader.start()
    start = time.perf_counter()
    proc = subprocess.run([binary, option, src, dst], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=slave,
                          env=dict(os.environ, LC_ALL="C.UTF-8"))
    elapsed = time.perf_counter() - start
    os.close(slave)
    reader.join()
    os.close(master)
    if proc.returncode != 0:
        sys.exit("%s %s failed with exit %d" % (binary, option, proc.returncode))
    return elapsed, sum(len(c) for c in seen)


def main(argv):
    args = parse_args(argv)
    if not os.access(args.binary, os.X_OK):
        sys.exit("no tool at %s: build it first (bash tools/build.sh)" % args.binary)
    os.makedirs(args.work, exist_ok=True)
    src = os.path.join(args.work, "progress-src")
    subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), src,
                    "--files", str(args.files)], check=True, stdout=subprocess.DEVNULL)
    dst = os.path.join(args.work, "progress-dst")
    times = {"--progress": [], "--quiet": []}
    drawn = 0
    for round_ in range(args.rounds):
        order = ["--progress", "--quiet"] if round_ % 2 == 0 else ["--quiet", "--progress"]
        for option in order:
            shutil.rmtree(dst, ignore_errors=True)
            subprocess.run(["sync"], check=False)
            elapsed, written = timed_run(args.binary, option, src, dst)
            times[option].append(elapsed)
            if option == "--progress":
                drawn = max(drawn, written)
    shutil.rmtree(dst, ignore_errors=True)
    on, off = statistics.median(times["--progress"]), statistics.median(times["--quiet"])
    print("files %d, rounds %d, bytes of progress line written (most): %d"
          % (args.files, args.rounds, drawn))
    print("| line | median s |")
    print("|---|---|")
    print("| --progress (pty) | %.3f |" % on)
    print("| --quiet | %.3f |" % off)
    print("ratio --progress / --quiet: %.2f" % (on / off))


if __name__ == "__main__":
    main(sys.argv[1:])
