"""Clearing an existing Dest first: -c into the trash, -d permanently."""

import os

import targets
from support import E2ECase, PosixCase, build, content_of, listing, read, snapshot


class Removal(E2ECase):
    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt"])
        self.env = {"XDG_DATA_HOME": self.path("xdg")}

    def reset_folders(self):
        """Fresh Dest and trash for each case of a table."""
        for name in ("dst", "xdg", "kept"):
            targets.remove_tree(self.path(name))
        build(self.tmp, ["dst/old.txt", "dst/sub/old2.txt", "xdg/"])

    def run_with(self, *switches):
        return self.run_tool(*switches, self.a("src"), self.a("dst"), env=self.env)

    def assertRebuiltFromSourceOnly(self):
        self.assertEqual(sorted(snapshot(self.path("dst"))), ["a.txt", "sub", "sub/b.txt"])
        self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))
        self.assertSameFile(self.path("src", "sub", "b.txt"), self.path("dst", "sub", "b.txt"))

    def assertTrashed(self):
        trashed = self.path("xdg", "Trash", "files", "dst")
        self.assertEqual(read(os.path.join(trashed, "old.txt")), content_of("dst/old.txt"))
        self.assertEqual(read(os.path.join(trashed, "sub", "old2.txt")),
                         content_of("dst/sub/old2.txt"))
        self.assertTrue(os.path.isfile(self.path("xdg", "Trash", "info", "dst.trashinfo")))

    def trash_is_empty(self):
        files = self.path("xdg", "Trash", "files")
        return not os.path.isdir(files) or listing(files) == []

    def test_c_moves_dest_into_trash(self):
        self.only_on("posix", "Wine moves nothing into the bin safely: test_recycle_windows")
        # c wins over d, in any order.
        cases = [["-c"], ["-c", "-d"], ["-dc"], ["--trash"]]
        for switches in cases:
            with self.subTest(switches=switches):
                self.reset_folders()
                self.assertQuiet(self.run_with(*switches))
                self.assertRebuiltFromSourceOnly()
                self.assertTrashed()

    def test_d_removes_dest_permanently(self):
        for switches in (["-d"], ["-D"] if self.windows else ["--delete"]):
            with self.subTest(switches=switches):
                self.reset_folders()
                self.assertQuiet(self.run_with(*switches))
                self.assertRebuiltFromSourceOnly()
                self.assertTrue(self.trash_is_empty())

    def test_file_source_never_removes_dest(self):
        for source in (self.a("src", "a.txt"), self.a("src") + self.t.sep + "*.txt"):
            with self.subTest(source=source):
                self.reset_folders()
                result = self.run_tool("-d", source, self.a("dst"), env=self.env)
                self.assertQuiet(result)
                self.assertEqual(sorted(snapshot(self.path("dst"))),
                                 ["a.txt", "old.txt", "sub", "sub/old2.txt"])
                self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))

    def test_missing_dest_is_just_made(self):
        for switches in (["-c"], ["-d"]):
            with self.subTest(switches=switches):
                self.reset_folders()
                os.rename(self.path("dst"), self.path("kept"))
                self.assertQuiet(self.run_with(*switches))
                self.assertRebuiltFromSourceOnly()
                self.assertTrue(self.trash_is_empty())
                self.assertEqual(read(self.path("kept", "old.txt")), content_of("dst/old.txt"))


class RemovalErrors(PosixCase):
    def test_immutable_file_is_reported_with_its_own_error(self):
        # EPERM from unlinking a file is no sign of a folder: the line tells
        # the unlink's error, not the one of opening the file as a folder.
        disk = self.path("disk")
        self.mount_ext4(disk)
        build(disk, ["src/a.txt", "dst/sub/locked.txt", "dst/sub/other.txt"])
        locked = os.path.join(disk, "dst", "sub", "locked.txt")
        self.make_immutable(locked)
        # The C locale, so that the system's reason reads as written here.
        result = self.run_tool("-d", os.path.join(disk, "src"), os.path.join(disk, "dst"),
                               env={"LC_ALL": "C"})
        self.assertEqual((result.rc, result.out), (11, b""), result.err)
        self.assertEqual(result.err.decode().splitlines(),
                         ["hardclone: cannot remove '%s': Operation not permitted" % locked,
                          "hardclone: 1 item failed"])
        self.assertEqual(read(locked), content_of("dst/sub/locked.txt"))
        self.assertFalse(os.path.exists(os.path.join(disk, "dst", "sub", "other.txt")))
