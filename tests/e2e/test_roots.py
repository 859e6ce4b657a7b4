"""A drive root as Dest is the root, never the drive's current folder."""

import os

import targets
import texts
from support import E2ECase, build, listing, snapshot


class DriveRoot(E2ECase):
    """Drive Y: maps a private folder; the tool runs from Y:\\home."""

    def setUp(self):
        self.only_on("windows", "drive letters")
        super().setUp()
        self.y = self.t.y_root
        self.clear()
        self.addCleanup(self.clear)
        build(self.y, ["home/precious.txt", "src/a.txt", "src/sub/b.txt", "xdg/"])
        self.home = os.path.join(self.y, "home")

    def clear(self):
        for name in os.listdir(self.y):
            targets.remove_tree(os.path.join(self.y, name))

    def test_clearing_never_removes_the_root(self):
        before = snapshot(self.y)
        env = {"XDG_DATA_HOME": os.path.join(self.y, "xdg")}
        for args in (["-d", "Y:\\src", "Y:\\"], ["-c", "Y:\\src", "Y:\\"],
                     ["-d", "Y:\\src", "Y:\\\\"]):
            with self.subTest(args=args):
                result = self.run_tool(*args, cwd=self.home, env=env)
                self.assertReport(result, 10)
                self.assertEqual(snapshot(self.y), before)

    def test_plain_runs_link_into_the_root(self):
        self.assertQuiet(self.run_tool("Y:\\src", "Y:\\", cwd=self.home))
        self.assertSameFile(os.path.join(self.y, "src", "a.txt"), os.path.join(self.y, "a.txt"))
        self.assertSameFile(os.path.join(self.y, "src", "sub", "b.txt"),
                            os.path.join(self.y, "sub", "b.txt"))
        build(self.y, ["src/c.txt"])
        self.assertQuiet(self.run_tool("Y:\\src\\c.txt", "Y:\\", cwd=self.home))
        self.assertSameFile(os.path.join(self.y, "src", "c.txt"), os.path.join(self.y, "c.txt"))
        self.assertEqual(listing(self.home), ["precious.txt"])


class NoRecycleBin(E2ECase):
    """Drive N: is a network-type drive: the shell would delete for good."""

    def setUp(self):
        self.only_on("windows", "drive types")
        super().setUp()
        self.n = os.path.join(self.t.n_root, os.path.basename(self.tmp))
        build(self.n, ["src/a.txt", "dst/old.txt", "xdg/"])
        self.addCleanup(targets.remove_tree, self.n)
        self.arg = "N:\\" + os.path.basename(self.tmp)

    def test_recycling_is_refused_and_nothing_removed(self):
        env = {"XDG_DATA_HOME": os.path.join(self.n, "xdg")}
        result = self.run_tool("-c", self.arg + "\\src", self.arg + "\\dst", env=env)
        line = "%s%s\\dst (%s)" % (texts.ERROR_PREFIX, self.arg, texts.REASON_NO_RECYCLE_BIN)
        self.assertRun(result, 11, [line, texts.FAILED_COUNT % 1])
        self.assertEqual(listing(os.path.join(self.n, "dst")), ["a.txt", "old.txt"])
        trashed = [rel for rel, entry in snapshot(os.path.join(self.n, "xdg")).items()
                   if entry[0] != "dir"]
        self.assertEqual(trashed, [])
        # -d asks for no bin and removes for good.
        self.assertQuiet(self.run_tool("-d", self.arg + "\\src", self.arg + "\\dst"))
        self.assertEqual(listing(os.path.join(self.n, "dst")), ["a.txt"])
