"""A drive root as Dest is the root, never the drive's current folder."""

import os

import targets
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
