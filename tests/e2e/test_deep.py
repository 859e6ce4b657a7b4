"""Trees far deeper than any stack: the walk, the trace, the dry run and the
removal keep their own stacks, so depth costs memory, never a crash.

Linux only: a Windows path ends at 32,767 characters. The chains are made
and read through folder descriptors, as no path reaches their bottom.
"""

import os
import shutil
import subprocess

from support import PosixCase, try_command

DEPTH = 100_000
ONE = {"HARDCLONE_WORKERS": "1"}
# A file every so many levels, and one at the bottom.
EVERY = 20_000
SANITIZED = any(name in os.environ for name in ("ASAN_OPTIONS", "TSAN_OPTIONS"))


def make_chain(top, depth):
    """top/c/c/.../c, depth folders, with a file fN at every EVERY-th level
    and at the bottom."""
    os.makedirs(top, exist_ok=True)
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for level in range(depth + 1):
            if level % EVERY == 0 or level == depth:
                made = os.open("f%d" % level, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
                os.write(made, b"level %d" % level)
                os.close(made)
            if level == depth:
                break
            os.mkdir("c", dir_fd=fd)
            below = os.open("c", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = below
    finally:
        os.close(fd)


def remove_chain(top):
    """Removes a chain made by make_chain, bottom up through "..": rm takes
    minutes over a chain this deep."""
    if not os.path.isdir(top):
        return
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    while True:
        try:
            below = os.open("c", os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
        except OSError:
            break
        os.close(fd)
        fd = below
    while True:
        for name in os.listdir(fd):
            if name == "c":
                os.rmdir(name, dir_fd=fd)
            else:
                os.unlink(name, dir_fd=fd)
        if os.path.samestat(os.fstat(fd), os.stat(top)):
            break
        up = os.open("..", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = up
    os.close(fd)
    os.rmdir(top)


def chain_files(top, depth):
    """{level: inode} of the files down the chain; the depth it reached."""
    found = {}
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    reached = 0
    try:
        for level in range(depth + 1):
            name = "f%d" % level
            try:
                found[level] = os.stat(name, dir_fd=fd, follow_symlinks=False).st_ino
            except FileNotFoundError:
                pass
            try:
                below = os.open("c", os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
            except FileNotFoundError:
                break
            os.close(fd)
            fd = below
            reached = level + 1
    finally:
        os.close(fd)
    return found, reached


class DeepChain(PosixCase):
    def chains(self, *names):
        # On a tmpfs where one can be mounted: 200,000 folders made and
        # removed on a disk cost minutes of the suite's time.
        top = self.path("mem")
        os.makedirs(top)
        if try_command(["mount", "-t", "tmpfs", "-o", "size=64m", "hc-deep", top]) is None:
            self.addCleanup(try_command, ["umount", "-l", top])
        paths = [os.path.join(top, name) for name in names]
        for path in paths:
            self.addCleanup(remove_chain, path)
        return paths

    def run_limited(self, args, stack_kib=None, files=None, env=None, memory_mib=None):
        """The tool with a smaller stack, fewer descriptors or less memory
        than usual (no memory limit under a sanitizer, which reserves
        terabytes of address space)."""
        limits = []
        if stack_kib:
            limits.append("ulimit -s %d" % stack_kib)
        if files:
            limits.append("ulimit -n %d" % files)
        if memory_mib and not SANITIZED:
            limits.append("ulimit -v %d" % (memory_mib * 1024))
        script = "; ".join(limits + ['exec "$@"'])
        full_env = dict(os.environ, **(env or {}))
        return subprocess.run(["bash", "-c", script, "hardclone", self.t.binary] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.tmp,
                              env=full_env, timeout=600)

    def assertChainLinked(self, src, dst, depth):
        source, _ = chain_files(src, depth)
        dest, reached = chain_files(dst, depth)
        self.assertEqual(reached, depth)
        self.assertEqual(dest, source)
        self.assertIn(depth, source)

    def test_one_worker_links_removes_and_mirrors_a_chain_of_100000(self):
        src, dst = self.chains("src", "dst")
        make_chain(src, DEPTH)
        # Fewer descriptors than levels by far: folders are parked and come
        # back on the way up.
        result = self.run_limited([src, dst], files=64, env=ONE)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertChainLinked(src, dst, DEPTH)
        # Unchanged: a second run and a mirror find everything linked.
        for args in ([src, dst], ["-m", src, dst]):
            result = self.run_limited(args, files=64, env=ONE)
            self.assertEqual((result.returncode, result.stderr), (0, b""), args)
            self.assertChainLinked(src, dst, DEPTH)
        # A removal of Dest goes down the whole chain and leaves the Source.
        result = self.run_limited(["-d", src, dst], files=64, env=ONE)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertChainLinked(src, dst, DEPTH)
        source, reached = chain_files(src, DEPTH)
        self.assertEqual((reached, len(source)), (DEPTH, DEPTH // EVERY + 1))

    def test_several_workers_link_a_chain_of_100000(self):
        src, dst = self.chains("src", "dst")
        make_chain(src, DEPTH)
        result = self.run_limited([src, dst], files=64, env={"HARDCLONE_WORKERS": "4"})
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertChainLinked(src, dst, DEPTH)

    def test_check_and_exclude_patterns_read_no_whole_path_per_level(self):
        # Both once copied the folder's path at each level: over this chain,
        # tens of gigabytes, which the check kept until its end. A gigabyte
        # of address space is plenty for either now.
        src, dst = self.chains("src", "dst")
        make_chain(src, DEPTH)
        excluded = ["-x", "nomatch", "-x", "f40000", "-x", "c/f60000", "-x", "**/c/nomatch",
                    "-x", "/c/f60000"]
        result = self.run_limited(excluded + [src, dst], files=64, env=ONE, memory_mib=1024)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        source, _ = chain_files(src, DEPTH)
        dest, reached = chain_files(dst, DEPTH)
        self.assertEqual(reached, DEPTH)
        self.assertEqual(dest, {k: v for k, v in source.items() if k not in (40000, 60000)})
        for env in (ONE, {"HARDCLONE_WORKERS": "4"}):
            result = self.run_limited(["--check", "-m"] + excluded + [src, dst], files=64,
                                      env=env, memory_mib=1024)
            self.assertEqual((result.returncode, result.stderr), (0, b""), env)
            self.assertIn(b" 4 linked, 0 split, 0 missing, 0 extra,", result.stdout)
            # Without the patterns the two are missing, named from Dest down.
            result = self.run_limited(["--check", src, dst], files=64, env=env, memory_mib=1024)
            self.assertEqual((result.returncode, result.stderr), (1, b""), env)
            lines = result.stdout.split(b"\n")
            wanted = [b"missing " + b"c/" * level + b"f%d" % level for level in (40000, 60000)]
            self.assertTrue(set(lines[:2]) == set(wanted), env)  # no diff of 200 kB
            self.assertIn(b" 4 linked, 0 split, 2 missing,", lines[2])

    def test_dry_run_after_a_change_at_the_top_tells_only_the_changes(self):
        # Once it has told a change, the dry run asks about each folder
        # whether a change it told stands for it; the answer comes without
        # the folder's path, which it once built at every level.
        src, dst = self.chains("src", "dst")
        make_chain(src, DEPTH)
        result = self.run_limited([src, dst], files=64, env=ONE)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        bottom = b"c/" * DEPTH + b"f%d" % DEPTH
        os.unlink(os.path.join(dst, "f0"))
        with open(os.path.join(dst, "extra"), "wb"):
            pass
        fd = os.open(dst, os.O_RDONLY | os.O_DIRECTORY)
        for _ in range(DEPTH):
            below = os.open("c", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = below
        os.unlink("f%d" % DEPTH, dir_fd=fd)
        os.close(fd)
        for env in (ONE, {"HARDCLONE_WORKERS": "4"}):
            for switches, told in (([], {b"link f0", b"link " + bottom}),
                                   (["-m"], {b"remove extra", b"link f0", b"link " + bottom})):
                result = self.run_limited(["-n"] + switches + [src, dst], files=64, env=env)
                self.assertEqual((result.returncode, result.stderr), (0, b""), switches)
                lines = result.stdout.splitlines()
                self.assertTrue(len(lines) == len(told) and set(lines) == told, switches)

    def test_trace_and_dry_run_keep_a_small_stack(self):
        # The trace names every folder by its full path, so its output grows
        # with the square of the depth: a shallower chain, with a stack far
        # too small for a walk that recursed per level.
        depth = 3_000
        src, dst = self.chains("src", "dst")
        make_chain(src, depth)
        result = self.run_limited(["-n", src, dst], stack_kib=256)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertFalse(os.path.exists(dst))
        self.assertEqual(result.stdout.count(b"\nmkdir "), depth)
        result = self.run_limited(["-v", src, dst], stack_kib=256)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertChainLinked(src, dst, depth)
        self.assertEqual(result.stdout.count(b"\n  f"), depth // EVERY + 1 + (depth % EVERY != 0))
        # Linked now, and deeper than any path reaches: the dry run finds
        # every folder standing and tells nothing, with one worker or more.
        for env in (ONE, None):
            result = self.run_limited(["-n", src, dst], stack_kib=256, env=env)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_twelve_descriptors_are_enough(self):
        # With the standard streams open, twelve descriptors leave the walk
        # five folders: it parks the rest, for linking, a mirror and -d.
        depth = 5_000
        src, dst = self.chains("src", "dst")
        make_chain(src, depth)
        for args in ([src, dst], ["-m", src, dst], ["-d", src, dst]):
            result = self.run_limited(args, files=12, env={"HARDCLONE_WORKERS": "4"})
            self.assertEqual((result.returncode, result.stderr), (0, b""), args)
            self.assertChainLinked(src, dst, depth)

    def test_excluded_name_at_the_bottom_keeps_its_chain(self):
        # The removal that keeps excluded names walks with its own stack and
        # parks folders too: only the bottom file stays, and every folder
        # above it.
        depth = 5_000
        src, dst = self.chains("src", "dst")
        extra = os.path.join(dst, "extra")
        self.addCleanup(remove_chain, extra)
        make_chain(src, 1)
        make_chain(extra, depth)
        for switch in ("-m", "-d"):
            with open(os.path.join(extra, "f0"), "wb") as f:
                f.write(b"level 0")
            result = self.run_limited([switch, "-x", "f%d" % depth, src, dst], files=12, env=ONE)
            self.assertEqual((result.returncode, result.stderr), (0, b""), switch)
            found, reached = chain_files(extra, depth)
            self.assertEqual((reached, sorted(found)), (depth, [depth]), switch)
            self.assertChainLinked(src, dst, 1)

    def test_operands_below_a_path_too_long_for_the_kernel(self):
        # A current folder, or an operand, deeper than PATH_MAX: the kernel
        # refuses such a path whole, so the operands are reached a part at
        # a time, for a tree, a mirror, a check, a removal and a file.
        depth = 3_000  # "c/" a level: 6,000 bytes
        top, = self.chains("top")
        make_chain(top, depth)
        bottom = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(lambda: os.close(bottom))
        for _ in range(depth):
            below = os.open("c", os.O_RDONLY | os.O_DIRECTORY, dir_fd=bottom)
            os.close(bottom)
            bottom = below
        def remove_below():
            for name in ("s", "d"):
                if os.path.lexists(os.path.join("/proc/self/fd/%d" % bottom, name)):
                    shutil.rmtree(name, dir_fd=bottom)
            if os.path.lexists("/proc/self/fd/%d/one" % bottom):
                os.unlink("one", dir_fd=bottom)

        self.addCleanup(remove_below)
        os.mkdir("s", dir_fd=bottom)
        os.mkdir("s/inner", dir_fd=bottom)
        for name in ("s/a", "s/inner/b"):
            os.close(os.open(name, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=bottom))

        def ino(name):
            return os.stat(name, dir_fd=bottom, follow_symlinks=False).st_ino

        def run_below(args):  # from the bottom of the chain
            return subprocess.run([self.t.binary] + args, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, pass_fds=(bottom,),
                                  preexec_fn=lambda: os.fchdir(bottom), timeout=600)

        result = run_below(["s", "d"])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual([ino("d/a"), ino("d/inner/b")], [ino("s/a"), ino("s/inner/b")])
        os.mkdir("d/extra", dir_fd=bottom)
        result = run_below(["-m", "s", "d"])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(os.open("d", os.O_RDONLY, dir_fd=bottom))),
                         ["a", "inner"])
        for args in (["-k", "s", "d"], ["-d", "s", "d"], ["-T", "s/a", "one"]):
            result = run_below(args)
            self.assertEqual((result.returncode, result.stderr), (0, b""), args)
        self.assertEqual([ino("d/inner/b"), ino("one")], [ino("s/inner/b"), ino("s/a")])
        # The operand itself longer than PATH_MAX, from the top.
        long_source = os.path.join(top, *(["c"] * depth + ["s"]))
        beside = os.path.join(os.path.dirname(top), "d2")
        result = self.run_limited([long_source, beside])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(os.stat(os.path.join(beside, "inner", "b")).st_ino, ino("s/inner/b"))
