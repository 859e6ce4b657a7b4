#!/usr/bin/env python3
"""The Windows build under Wine: a re-run over an existing Dest against the
first run in the same session, on one tree, each printed with their ratio.

    python3 bench/wine_rerun.py build/windows/hardclone.exe [--folders 100] [--files 200]

Wine starts in a private prefix (the e2e suite's set-up). A re-run finds
every name linked already; the ratio is what matters, not the seconds.
"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import targets  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--folders", type=int, default=100)
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    target = targets.make("windows", args.binary)
    target.setup()
    try:
        root = tempfile.mkdtemp(dir=target.work_root)
        src = os.path.join(root, "src")
        for d in range(args.folders):
            folder = os.path.join(src, "d%04d" % d)
            os.makedirs(folder)
            for f in range(args.files):
                with open(os.path.join(folder, "f%04d.txt" % f), "wb") as out:
                    out.write(b"x")
        target.run([target.arg(src), target.arg(os.path.join(root, "warm"))])
        print("%d files; seconds under Wine" % (args.folders * args.files))
        for n in range(args.rounds):
            dst = target.arg(os.path.join(root, "dst%d" % n))
            start = time.monotonic()
            first = target.run([target.arg(src), dst])
            middle = time.monotonic()
            again = target.run([target.arg(src), dst])
            end = time.monotonic()
            print("first %.2f (exit %d)  re-run %.2f (exit %d)  re-run/first %.2f" %
                  (middle - start, first.rc, end - middle, again.rc,
                   (end - middle) / (middle - start)))
    finally:
        target.teardown()


if __name__ == "__main__":
    main()
