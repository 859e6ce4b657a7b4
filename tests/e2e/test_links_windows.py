"""Windows build: links to folders inside Dest are never entered.

Wine lists a Linux symbolic link to a folder as a reparse point, as Windows
lists a junction or a folder symbolic link.
"""

import os

import texts
from support import E2ECase, build, listing, read, snapshot, write


class FolderLinkInDest(E2ECase):
    def setUp(self):
        self.only_on("windows", "the native build has its own tests of links")
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt", "src/sub/deeper/c.txt", "outside/"])
        write(self.path("outside", "b.txt"), b"outside data\n")
        os.makedirs(self.path("dst"))
        os.symlink(self.path("outside"), self.path("dst", "sub"))
        self.outside = snapshot(self.path("outside"))

    def test_subtree_fails_and_outside_is_untouched(self):
        result = self.run_tool(self.a("src"), self.a("dst"))
        # One line for the link; what the Source has below it counts as failed.
        self.assertFailures(result, [self.path("dst", "sub")], count=4)
        self.assertEqual(snapshot(self.path("outside")), self.outside)
        self.assertEqual(read(self.path("outside", "b.txt")), b"outside data\n")
        self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))
        self.assertTrue(os.path.islink(self.path("dst", "sub")))
        first = self.t.decode(result.out).split(self.t.decode(self.t.eol))[0]
        self.assertEqual(first, "%s%s (%s)" % (texts.ERROR_PREFIX, self.a("dst", "sub"),
                                               texts.REASON_FOLDER_LINK))
        self.assertEqual(listing(self.path("outside")), ["b.txt"])

    def test_trace_makes_no_folder_for_the_link(self):
        result = self.run_tool("-v", self.a("src"), self.a("dst"))
        self.assertEqual(result.rc, 11)
        lines = self.t.decode(result.out).split(self.t.decode(self.t.eol))
        # dst exists; sub is the link, and deeper would lie behind it.
        made = [line for line in lines if line.startswith("Create Directory -> ")]
        self.assertEqual(made, [])
        self.assertEqual(snapshot(self.path("outside")), self.outside)


class FolderLinkInSource(E2ECase):
    def setUp(self):
        self.only_on("windows", "the native build has its own tests of links")
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt", "outside/x.txt"])
        os.symlink(self.path("outside"), self.path("src", "ln-out"))
        os.symlink(self.path("src"), self.path("src", "sub", "loop"))
        self.outside = snapshot(self.path("outside"))

    def test_links_are_never_followed(self):
        # Windows makes such a link again from its reparse data; Wine 8 gives
        # none for a Linux link (and its CreateSymbolicLinkW makes nothing),
        # so here each link is one failure line and nothing else happens.
        for run in (1, 2):
            with self.subTest(run=run):
                result = self.run_tool(self.a("src"), self.a("dst"))
                self.assertFailures(result, [self.path("dst", "ln-out"),
                                             self.path("dst", "sub", "loop")])
                self.assertLinkedTree(self.path("src"), self.path("dst"), ["a.txt", "sub/b.txt"])
                self.assertEqual(sorted(snapshot(self.path("dst"))), ["a.txt", "sub", "sub/b.txt"])
                self.assertEqual(snapshot(self.path("outside")), self.outside)
                self.assertEqual(os.stat(self.path("outside", "x.txt")).st_nlink, 1)
