"""The check mode: is Dest still linked to Source? Read-only, by identity."""

import os

import texts
from support import E2ECase, PosixCase, build, write

SOURCE = ["a.txt", "saved.txt", "gone.txt", "sub/b.txt", "sub/deep/c.txt", "tofile/d.txt",
          "keep.tmp", "empty/"]


def state(root):
    """Every entry's identity, mode, link count, times and size: a check
    must change none of them (ctime moves with any link or rename)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in [""] + dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            found[os.path.relpath(path, root)] = (st.st_ino, st.st_mode, st.st_nlink,
                                                  st.st_mtime_ns, st.st_ctime_ns, st.st_size)
    return found


class CheckCase(E2ECase):
    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/" + e for e in SOURCE])
        result = self.run_tool(self.a("src"), self.a("dst"))
        self.assertEqual(result.rc, 0, result)

    def switch(self, letter, long_form):
        return "/" + letter if self.windows else long_form

    def check(self, *args, env=None):
        """Runs the check and asserts that nothing below the test's folder
        changed: both trees, and the trash."""
        before = state(self.tmp)
        result = self.run_tool(self.switch("k", "--check"), *args, env=env)
        self.assertEqual(state(self.tmp), before, "the check changed the disk")
        return result

    def rel(self, path):
        return path.replace("/", self.t.sep)

    def spoil(self):
        """The faults a clone meets: a save by rename, a removal, a folder
        become a file, an extra, and an excluded name that differs."""
        write(self.path("new.tmp"), b"saved again\n")
        os.replace(self.path("new.tmp"), self.path("dst", "saved.txt"))
        os.unlink(self.path("dst", "gone.txt"))
        os.unlink(self.path("dst", "tofile", "d.txt"))
        os.rmdir(self.path("dst", "tofile"))
        write(self.path("dst", "tofile"), b"a file now\n")
        write(self.path("dst", "sub", "extra.txt"), b"extra\n")
        os.unlink(self.path("dst", "keep.tmp"))
        write(self.path("dst", "keep.tmp"), b"excluded: never judged\n")
        write(self.path("dst", "sub", "deep", "other.tmp"), b"excluded extra\n")

    def verdict(self, result):
        """The lines before the summary, and the summary."""
        self.assertTrue(result.out.endswith(self.t.eol), result.out)
        lines = self.t.decode(result.out).split(self.t.decode(self.t.eol))[:-1]
        return lines[:-1], lines[-1:]

    def summary(self, linked, split, missing, extra, kind, twice):
        return [texts.CHECK_SUMMARY % (linked, split, missing, extra, kind, twice)]


class Check(CheckCase):
    def test_a_whole_clone_passes_with_the_summary_alone(self):
        result = self.check(self.a("src"), self.a("dst"))
        self.assertRun(result, 0, self.summary(7, 0, 0, 0, 0, 0))

    def test_each_fault_gets_its_line_and_exit_1(self):
        self.spoil()
        result = self.check("-x:*.tmp" if self.windows else "--exclude=*.tmp",
                            self.a("src"), self.a("dst"))
        self.assertEqual(result.rc, 1, result)
        lines, summary = self.verdict(result)
        wanted = ["split saved.txt", "missing gone.txt", "kind " + self.rel("tofile/"),
                  "extra " + self.rel("sub/extra.txt")]
        self.assertEqual(sorted(lines), sorted(wanted))
        if self.windows:  # Wine lists by name: the whole order is known
            self.assertEqual(lines, ["missing gone.txt", "split saved.txt",
                                     "extra " + self.rel("sub/extra.txt"),
                                     "kind " + self.rel("tofile/")])
        self.assertEqual(summary, self.summary(3, 1, 1, 1, 1, len(b"saved again\n")))
        if self.posix:
            self.assertEqual(result.err, b"")

    def test_extras_alone_fail_only_a_mirror_check(self):
        write(self.path("dst", "sub", "extra.txt"), b"extra\n")
        os.makedirs(self.path("dst", "newdir", "inside"))
        result = self.check(self.a("src"), self.a("dst"))
        lines, summary = self.verdict(result)
        self.assertEqual(result.rc, 0, result)
        self.assertEqual(sorted(lines), sorted(["extra " + self.rel("newdir/"),
                                                "extra " + self.rel("sub/extra.txt")]))
        result = self.check(self.switch("m", "--mirror"), self.a("src"), self.a("dst"))
        self.assertEqual(result.rc, 1, result)
        self.assertEqual(self.verdict(result)[1], self.summary(7, 0, 0, 2, 0, 0))

    def test_a_folder_a_mirror_keeps_for_an_excluded_name_is_no_extra(self):
        # A mirror empties an extra folder that holds an excluded name of
        # everything else and keeps it: the check names what the mirror
        # removes, and once the mirror is through, nothing.
        kept = ["old/keep.tmp", "old/in/keep.tmp"]
        for rel in kept + ["old/junk.txt", "old/sub/j.txt", "old/in/j.txt", "whole/a.txt",
                           "whole/b/c.txt"]:
            write(self.path("dst", *rel.split("/")), b"x\n")
        switches = (self.switch("m", "--mirror"), "-x:*.tmp" if self.windows else "--exclude=*.tmp")
        result = self.check(*switches, self.a("src"), self.a("dst"))
        self.assertEqual(result.rc, 1, result)
        lines, summary = self.verdict(result)
        self.assertEqual(sorted(lines), sorted("extra " + self.rel(p) for p in
                                               ("old/junk.txt", "old/sub/", "old/in/j.txt",
                                                "whole/")))
        self.assertEqual(summary, self.summary(6, 0, 0, 4, 0, 0))
        result = self.run_tool(*switches, self.a("src"), self.a("dst"))
        self.assertEqual(result.rc, 0, result)
        self.assertRun(self.check(*switches, self.a("src"), self.a("dst")), 0,
                       self.summary(6, 0, 0, 0, 0, 0))
        for rel in kept:
            self.assertTrue(os.path.isfile(self.path("dst", *rel.split("/"))), rel)

    def test_a_second_run_repairs_what_the_check_reported(self):
        self.spoil()
        self.assertEqual(self.check(self.a("src"), self.a("dst")).rc, 1)
        result = self.run_tool(self.switch("m", "--mirror"), self.a("src"), self.a("dst"))
        self.assertEqual(result.rc, 0, result)
        result = self.check(self.switch("m", "--mirror"), self.a("src"), self.a("dst"))
        self.assertRun(result, 0, self.summary(7, 0, 0, 0, 0, 0))

    def test_verbose_lists_linked_entries_and_one_worker_order_is_kept(self):
        self.spoil()
        one = self.check("-v", self.a("src"), self.a("dst"), env={"HARDCLONE_WORKERS": "1"})
        many = self.check("-v", self.a("src"), self.a("dst"), env={"HARDCLONE_WORKERS": "4"})
        self.assertEqual(many, one)
        lines = self.t.decode(one.out).splitlines()
        self.assertEqual(lines[0], texts.version_line())
        self.assertIn("linked " + self.rel("sub/deep/c.txt"), lines)
        self.assertNotIn("linked saved.txt", lines)

    def test_a_missing_folder_is_one_line_and_not_entered(self):
        os.unlink(self.path("dst", "sub", "deep", "c.txt"))
        os.rmdir(self.path("dst", "sub", "deep"))
        result = self.check(self.a("src"), self.a("dst"))
        self.assertRun(result, 1, ["missing " + self.rel("sub/deep/")]
                       + self.summary(6, 0, 1, 0, 0, 0))


class CheckNative(CheckCase, PosixCase):
    def test_null_ends_each_line_in_nul_and_the_summary_goes_to_stderr(self):
        self.spoil()
        result = self.check("--null", "-x", "*.tmp", self.a("src"), self.a("dst"))
        self.assertEqual(result.rc, 1)
        records = result.out.split(b"\0")
        self.assertEqual(records[-1], b"")
        self.assertEqual(sorted(records[:-1]), sorted([b"split saved.txt", b"missing gone.txt",
                                                       b"kind tofile/", b"extra sub/extra.txt"]))
        self.assertEqual(result.err, self.t.lines(self.summary(3, 1, 1, 1, 1, 12)))

    def test_short_option(self):
        self.assertRun(self.check("-k", self.a("src"), self.a("dst")), 0,
                       self.summary(7, 0, 0, 0, 0, 0))


class LinkLimit(PosixCase):
    """A file with as many names as ext4 allows (65,000): its link gets one
    line naming the count and the limit, and an old Dest name stays."""

    def test_a_file_at_the_limit_is_named_and_its_dest_name_survives(self):
        mount = self.path("ext4")
        self.mount_ext4(mount, megabytes=32)
        build(mount, ["src/full.txt", "src/other.txt", "dst/full.txt"])
        names = os.path.join(mount, "names")
        os.makedirs(names)
        full = os.path.join(mount, "src", "full.txt")
        for i in range(os.pathconf(mount, "PC_LINK_MAX") - 1):
            os.link(full, os.path.join(names, str(i)))
        limit = os.pathconf(mount, "PC_LINK_MAX")
        self.assertEqual(os.lstat(full).st_nlink, limit)
        old = os.lstat(os.path.join(mount, "dst", "full.txt"))
        result = self.run_tool(os.path.join(mount, "src"), os.path.join(mount, "dst"))
        reason = "このファイルには名前が %d 個あり、このファイルシステムの上限 %d 個に達しています"
        line = self.problem(texts.FAILURE_LINES["replace"] % (
            os.path.join(mount, "dst", "full.txt"), full, reason % (limit, limit)))
        self.assertRun(result, 11, raw=b"",
                       err=self.t.lines([line, self.problem(texts.FAILED_COUNT % 1)]))
        kept = os.lstat(os.path.join(mount, "dst", "full.txt"))
        self.assertEqual((kept.st_ino, kept.st_nlink), (old.st_ino, old.st_nlink))
        self.assertEqual(sorted(os.listdir(os.path.join(mount, "dst"))),
                         ["full.txt", "other.txt"])
        self.assertSameFile(os.path.join(mount, "src", "other.txt"),
                            os.path.join(mount, "dst", "other.txt"))
