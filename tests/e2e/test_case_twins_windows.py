"""Windows build: Source names that differ only in case.

A Linux folder seen through Wine can hold Case.txt and case.txt, which a
Dest folder under Windows' rules takes as one name. The first keeps the
Dest entry; the second gets a failure line, and nothing is replaced, so a
second run changes nothing either.
"""

import os

import texts
from support import E2ECase, build, listing, read, content_of, write


class CaseTwins(E2ECase):
    def setUp(self):
        self.only_on("windows", "Dest names compare without case on Windows")
        super().setUp()
        build(self.tmp, ["src/Case.txt", "src/case.txt", "src/other.txt",
                         "src/Sub/x.txt", "src/sub/y.txt"])

    def expected(self):
        return ["%s%s (%s)" % (texts.ERROR_PREFIX, self.t.shown(self.path("dst", name)),
                               texts.REASON_CASE_TWIN)
                for name in ("sub", "case.txt")] + [texts.FAILED_COUNT % 2]

    def test_first_name_keeps_the_entry_on_every_run(self):
        inode = None
        for run in range(2):
            with self.subTest(run=run):
                result = self.run_tool(self.a("src"), self.a("dst"))
                self.assertRun(result, 11, self.expected())
                self.assertEqual(listing(self.path("dst")), ["Case.txt", "Sub", "other.txt"])
                self.assertSameFile(self.path("src", "Case.txt"), self.path("dst", "Case.txt"))
                self.assertEqual(listing(self.path("dst", "Sub")), ["x.txt"])
                if inode is not None:
                    self.assertEqual(os.lstat(self.path("dst", "Case.txt")).st_ino, inode)
                inode = os.lstat(self.path("dst", "Case.txt")).st_ino
                self.assertEqual(read(self.path("src", "case.txt")), content_of("src/case.txt"))

    def test_dry_run_tells_the_same(self):
        result = self.run_tool("-n", self.a("src"), self.a("dst"))
        lines = self.t.decode(result.out).splitlines()
        self.assertEqual(result.rc, 11)
        self.assertEqual(lines[:-1], [
            "mkdir " + self.t.shown(self.path("dst")),
            self.expected()[0],
            "link Case.txt", self.expected()[1], "link other.txt", "mkdir Sub",
            "link Sub\\x.txt"])
        self.assertFalse(os.path.exists(self.path("dst")))
