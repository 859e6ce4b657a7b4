"""Windows build: -c moves into the recycle bin or removes nothing.

The tool asks the shell's file operation for the bin and refuses, through
its progress sink, any deletion for good. Wine 8 does not carry out that
operation's deletions, so under Wine every -c ends with one failure line
per item, which stays whole, and nothing reaches the trash. The rules over
what the shell reports are tested against fakes in the unit tests.
"""

import os

import targets
import texts
from support import E2ECase, build, listing, snapshot


class RecycleOrNothing(E2ECase):
    def setUp(self):
        self.only_on("windows", "the recycle bin is the Windows shell's")
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt"])
        self.env = {"XDG_DATA_HOME": self.path("xdg")}

    def reset(self, entries):
        for name in ("dst", "xdg"):
            targets.remove_tree(self.path(name))
        build(self.tmp, entries + ["xdg/"])
        return snapshot(self.path("dst"))

    def refused(self, *paths):
        lines = ["%s%s (%s)" % (texts.ERROR_PREFIX, self.t.shown(p), texts.REASON_RECYCLE_UNAVAILABLE)
                 for p in paths]
        return lines + [texts.FAILED_COUNT % len(paths)]

    def assertNothingTrashed(self):
        self.assertEqual([rel for rel, e in snapshot(self.path("xdg")).items() if e[0] != "dir"], [])

    def test_dest_stays_whole(self):
        # c wins over d in any order: the bin, or nothing.
        for switches in (["-c"], ["-c", "-d"], ["-d", "-C"]):
            with self.subTest(switches=switches):
                before = self.reset(["dst/old.txt", "dst/sub/old2.txt"])
                result = self.run_tool(*switches, self.a("src"), self.a("dst"), env=self.env)
                self.assertRun(result, 11, self.refused(self.path("dst")))
                after = snapshot(self.path("dst"))
                for rel, entry in before.items():
                    self.assertEqual(after[rel], entry, rel)
                self.assertSameFile(self.path("src", "sub", "b.txt"),
                                    self.path("dst", "sub", "b.txt"))
                self.assertNothingTrashed()

    def test_mirror_extras_stay_whole(self):
        before = self.reset(["dst/x.txt", "dst/gone/q.txt"])
        result = self.run_tool("-m", "-c", self.a("src"), self.a("dst"), env=self.env)
        self.assertRun(result, 11, self.refused(self.path("dst", "gone"), self.path("dst", "x.txt")))
        after = snapshot(self.path("dst"))
        for rel, entry in before.items():
            self.assertEqual(after[rel], entry, rel)
        self.assertEqual(listing(self.path("dst")), ["a.txt", "gone", "sub", "x.txt"])
        self.assertNothingTrashed()
