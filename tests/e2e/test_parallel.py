"""The tree walk with several workers gives what one worker gives.

HARDCLONE_WORKERS=1 forces the single depth-first walk; any other number
sets how many workers take folders as work items. The plain cases of the
other modules run with the default count.
"""

import os
import shutil
import stat

import support
import test_linking
import test_safety
import texts
from support import E2ECase, PosixCase, build, read, try_command, write

ONE = {"HARDCLONE_WORKERS": "1"}
FOUR = {"HARDCLONE_WORKERS": "4"}


class OneWorker:
    """Runs the cases of an E2ECase with one worker forced."""

    def run_tool(self, *args, env=None, **kwargs):
        return super().run_tool(*args, env=dict(ONE, **(env or {})), **kwargs)


class FolderSourceOneWorker(OneWorker, test_linking.FolderSource):
    pass


class DestInsideSourceOneWorker(OneWorker, test_safety.DestInsideSource):
    pass


class RerunOneWorker(OneWorker, test_safety.Rerun):
    pass


def tree_entries(tops, subs):
    """tN/ with a file and subfolders sM/, each with a file; every third
    subfolder has one more level."""
    entries = []
    for t in range(tops):
        entries.append("t%d/f.txt" % t)
        for s in range(subs):
            entries.append("t%d/s%d/f.txt" % (t, s))
            if s % 3 == 0:
                entries.append("t%d/s%d/deep/g.txt" % (t, s))
    return entries


def shape(src, dst):
    """What a Dest tree holds, told apart from Source: each file a second name
    of its Source file or its own content, each folder with its mode bits."""
    found = {}
    for folder, dirs, files in os.walk(dst):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, dst)
            st = os.lstat(path)
            if stat.S_ISDIR(st.st_mode):
                found[rel] = ("dir", stat.S_IMODE(st.st_mode))
                continue
            try:
                same = os.path.samefile(path, os.path.join(src, rel))
            except OSError:
                same = False
            found[rel] = ("linked",) if same else ("own", read(path))
    return found


def folder_attributes(path):
    st = os.stat(path)
    return stat.S_IMODE(st.st_mode), st.st_mtime_ns


class WorkerCounts(E2ECase):
    OLD_DEST = ["t0/f.txt", "t1/old.txt", "t2/s1/"]  # to replace, to keep, to enter

    def test_every_worker_count_gives_the_same_tree(self):
        src = self.path("src")
        build(src, tree_entries(6, 8))
        # Folders of their own mode and time, which every folder the walk
        # makes takes from its Source folder.
        source_folders = sorted(rel for rel, kind in shape(src, src).items() if kind[0] == "dir")
        base = 1_400_000_000_000_000_000  # 2014, in nanoseconds
        for i, rel in enumerate(source_folders):
            os.chmod(os.path.join(src, rel), (0o750, 0o705, 0o755)[i % 3])
            os.utime(os.path.join(src, rel), ns=(base + i, base + i * 1_000_001))
        made = [rel for rel in source_folders if rel not in ("t0", "t1", "t2", "t2/s1")]
        results = {}
        for name, env in (("default", None), ("one", ONE), ("four", FOUR)):
            with self.subTest(workers=name):
                dst = self.path("dst-" + name)
                build(dst, self.OLD_DEST)
                for run in (1, 2):  # the second run meets the linked tree
                    self.assertQuiet(self.run_tool(self.a("src"), self.t.arg(dst), env=env))
                results[name] = shape(src, dst)
                if self.posix:  # Windows folders take their parent's access
                    for rel in made:
                        self.assertEqual(folder_attributes(os.path.join(dst, rel)),
                                         folder_attributes(os.path.join(src, rel)), rel)
        source_files = [rel for rel, kind in shape(src, src).items() if kind[0] != "dir"]
        for rel in source_files:
            self.assertEqual(results["one"][rel], ("linked",), rel)
        self.assertEqual(results["one"]["t1/old.txt"], ("own", support.content_of("t1/old.txt")))
        self.assertEqual(results["default"], results["one"])
        self.assertEqual(results["four"], results["one"])


class GatheredOutput(E2ECase):
    """The trace and the dry run with several workers: every line, failure
    lines among them, where one worker writes it, while a wide folder's
    files are linked in parts by several workers."""

    SUBFOLDERS = ["w/f1500x/in", "w/f3000x/in", "w/f3000x/deeper/in"]
    # Dest as each run finds it: a file to replace, a file where a folder
    # goes, a folder where a file goes, extras for the mirror.
    DEST = ["t0/f.txt", "w/f0200", "w/f3000x", "w/f4000/", "extra/old.txt", "t1/s2/extra.txt"]

    def run_with(self, args, env):
        dst = self.path("dst")
        shutil.rmtree(dst, ignore_errors=True)
        build(dst, self.DEST)
        result = self.run_tool(*args, self.a("src"), self.a("dst"), env=env)
        return result, shape(self.path("src"), dst)

    def test_several_workers_write_what_one_worker_writes(self):
        # Wide enough to be split in parts; under Wine, where each link is
        # slow, into fewer.
        wide = ["w/f%04d" % i for i in range(5000 if self.windows else 9000)]
        build(self.path("src"), tree_entries(3, 4) + wide + self.SUBFOLDERS)
        for args in (["-v"], ["-n"], ["-n", "-m"], ["-v", "-m"]):
            with self.subTest(args=args):
                one, one_tree = self.run_with(args, ONE)
                # The mirror takes away what stands in the way first.
                failing = "-m" not in args
                self.assertEqual(one.rc, 11 if failing else 0, self.t.decode(one.err or one.out))
                four, four_tree = self.run_with(args, FOUR)
                self.assertEqual((four.rc, four.out, four.err), (one.rc, one.out, one.err))
                self.assertEqual(four_tree, one_tree)
                if "-n" not in args:
                    self.assertEqual(one_tree[wide[-1]], ("linked",))
                    self.assertEqual(one_tree["w/f3000x"][0], "own" if failing else "dir")


class ManyFolders(E2ECase):
    """A few thousand folders with failures in several of them: the exact
    count and every failure line whole, over repeated runs."""

    TOPS, SUBS = 40, 50  # 2,040 folders

    def immutable(self, path):
        """chattr +i where the file system allows it, undone at clean-up."""
        if try_command(["chattr", "+i", path]) is not None:
            return False
        self.addCleanup(try_command, ["chattr", "-i", path])
        return True

    def dest(self, t, s, *rest):
        return self.path("dst", "t%d" % t, "s%d" % s, *rest)

    def not_made(self, t, s):
        """A Dest folder that cannot be made: its line, and the items it
        stands for (itself and everything below it)."""
        below = [self.dest(t, s, "f.txt")]
        if s % 3 == 0:
            below += [self.dest(t, s, "deep"), self.dest(t, s, "deep", "g.txt")]
        return [self.dest(t, s)], 1 + len(below), below

    def inject(self):
        """Obstacles in Dest and Source: the paths with a failure line, how
        many items fail, and the files that stay unlinked."""
        lines, count, unlinked = [], 0, []

        def fail(paths, items, files):
            nonlocal count
            lines.extend(paths)
            count += items
            unlinked.extend(files)

        for t, s in ((3, 7), (17, 0), (39, 49)):  # a file where a folder goes
            write(self.dest(t, s), b"in the way\n")
            fail(*self.not_made(t, s))
        for t, s in ((5, 5), (22, 31)):  # a folder where a file goes
            os.makedirs(self.dest(t, s, "f.txt"))
            fail([self.dest(t, s, "f.txt")], 1, [self.dest(t, s, "f.txt")])
        for t, s in ((8, 1), (30, 44)):  # Dest folders that refuse changes
            os.makedirs(self.dest(t, s))
            if self.immutable(self.dest(t, s)):
                fail([self.dest(t, s, "f.txt")], 1, [self.dest(t, s, "f.txt")])
        if self.immutable(self.path("src", "t12", "s20", "f.txt")):  # cannot be linked
            fail([self.dest(12, 20, "f.txt")], 1, [self.dest(12, 20, "f.txt")])
        if self.posix:  # a symbolic link where a folder goes is not followed
            os.makedirs(self.path("elsewhere"))
            os.makedirs(self.path("dst", "t25"))
            os.symlink(self.path("elsewhere"), self.dest(25, 9))
            fail(*self.not_made(25, 9))
        return lines, count, unlinked

    def assertFailureLines(self, result, paths, count):
        """Exit 11, one whole failure line for each path, the exact count."""
        stream = result.out if self.windows else result.err
        self.assertEqual(result.rc, 11, self.t.decode(stream))
        if not self.windows:
            self.assertEqual(result.out, b"")
        lines = support.trace_lines(self.t, stream)
        self.assertEqual(lines[-1:], [self.problem(texts.FAILED_COUNT % count)])
        wanted = sorted(self.t.decode(self.t.encode(self.t.shown(p))) for p in paths)
        shown = []
        for line in lines[:-1]:
            body = self.failed_path(line)
            # The longest matching path: a folder's path starts its files' paths.
            match = max((p for p in wanted if body == p or body.startswith(p + " (")), key=len,
                        default=None)
            self.assertIsNotNone(match, "unexpected failure line: %r" % line)
            shown.append(match)
        self.assertEqual(sorted(shown), wanted)

    def test_exact_failures_over_repeated_runs(self):
        build(self.path("src"), tree_entries(self.TOPS, self.SUBS))
        paths, count, unlinked = self.inject()
        for run, env in enumerate((None, FOUR, None, FOUR)):
            with self.subTest(run=run, env=env):
                result = self.run_tool(self.a("src"), self.a("dst"), env=env)
                self.assertFailureLines(result, paths, count)
        for rel in tree_entries(self.TOPS, self.SUBS):
            dest = self.path("dst", rel)
            if dest not in unlinked and not dest.startswith(tuple(p + "/" for p in paths)):
                self.assertSameFile(self.path("src", rel), dest)
        self.assertEqual(os.listdir(self.path("elsewhere")) if self.posix else [], [])


class TrashWorkers(PosixCase):
    """Workers that reach the trash at once all wait for its one loading."""

    def test_mirror_sends_every_extra_to_the_trash(self):
        extras = ["d%02d/extra-%02d-%d.txt" % (d, d, k) for d in range(16) for k in range(4)]
        build(self.path("src"), ["d%02d/f.txt" % d for d in range(16)])
        build(self.path("dst"), extras)
        os.makedirs(self.path("xdg"))
        env = dict(FOUR, XDG_DATA_HOME=self.path("xdg"))
        self.assertQuiet(self.run_tool("-m", "-c", self.a("src"), self.a("dst"), env=env))
        trashed = self.path("xdg", "Trash", "files")
        self.assertEqual(sorted(os.listdir(trashed)), sorted(os.path.basename(e) for e in extras))
        for rel in extras:
            self.assertEqual(read(os.path.join(trashed, os.path.basename(rel))),
                             support.content_of(rel))
        for d in range(16):
            self.assertEqual(os.listdir(self.path("dst", "d%02d" % d)), ["f.txt"])
