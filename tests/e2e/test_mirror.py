"""Keeping a link mirror in step: mirror, dry run and excluded names."""

import os

import targets
from support import E2ECase, PosixCase, build, content_of, listing, read, snapshot

SOURCE = ["a.txt", "sub/b.txt", "sub/deep/c.txt", "empty/"]


def names(root):
    """Every name below root, folders marked with a trailing '/'."""
    found = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        for name in dirs:
            found.append(os.path.normpath(os.path.join(rel, name)) + "/")
        for name in files:
            found.append(os.path.normpath(os.path.join(rel, name)))
    return sorted(found)


def state(root):
    """Names, ids, kinds, contents and times: what a dry run must not change."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in [""] + dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            found[os.path.relpath(path, root)] = (st.st_ino, st.st_mode, st.st_nlink,
                                                  st.st_mtime_ns, st.st_size)
    return found


class MirrorCase(E2ECase):
    def switch(self, letter, long_form):
        return "/" + letter if self.windows else long_form

    def exclude(self, pattern):
        return "/x:" + pattern if self.windows else "--exclude=" + pattern

    def mirror(self, *args, env=None):
        return self.run_tool(self.switch("m", "--mirror"), *args, env=env)


class Mirror(MirrorCase):
    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/" + e for e in SOURCE])

    def test_extras_are_removed_at_every_depth(self):
        build(self.tmp, ["dst/x.txt", "dst/sub/y.txt", "dst/sub/deep/z.txt", "dst/gone/q.txt",
                         "dst/gone/deeper/r.txt", "dst/empty/extra/"])
        self.assertQuiet(self.mirror(self.a("src"), self.a("dst")))
        self.assertEqual(names(self.path("dst")), names(self.path("src")))
        self.assertLinkedTree(self.path("src"), self.path("dst"),
                              [e for e in SOURCE if not e.endswith("/")])
        # Run again over an unchanged tree: nothing to do.
        before = state(self.path("dst"))
        self.assertQuiet(self.mirror(self.a("src"), self.a("dst")))
        self.assertEqual(state(self.path("dst")), before)

    def test_file_and_folder_trade_places(self):
        build(self.tmp, ["src/was_file/f.txt", "src/was_folder", "dst/was_file",
                         "dst/was_folder/old.txt"])
        self.assertQuiet(self.mirror(self.a("src"), self.a("dst")))
        self.assertEqual(names(self.path("dst")), names(self.path("src")))
        self.assertSameFile(self.path("src", "was_folder"), self.path("dst", "was_folder"))
        self.assertSameFile(self.path("src", "was_file", "f.txt"),
                            self.path("dst", "was_file", "f.txt"))

    def test_excluded_extra_is_kept_and_excluded_source_not_linked(self):
        build(self.tmp, ["src/skip.tmp", "src/cache/big.bin", "dst/keep.tmp", "dst/old.txt"])
        result = self.mirror(self.exclude("*.tmp"), self.exclude("cache"), self.a("src"),
                             self.a("dst"))
        self.assertQuiet(result)
        self.assertTrue(os.path.isfile(self.path("dst", "keep.tmp")))
        self.assertFalse(os.path.exists(self.path("dst", "old.txt")))
        self.assertFalse(os.path.exists(self.path("dst", "skip.tmp")))
        self.assertFalse(os.path.exists(self.path("dst", "cache")))

    def test_with_c_extras_go_to_the_trash(self):
        self.only_on("posix", "Wine moves nothing into the bin safely: test_recycle_windows")
        build(self.tmp, ["dst/x.txt", "dst/gone/q.txt", "xdg/"])
        env = {"XDG_DATA_HOME": self.path("xdg")}
        result = self.run_tool(self.switch("m", "--mirror"), self.switch("c", "--trash"),
                               self.a("src"), self.a("dst"), env=env)
        self.assertQuiet(result)
        self.assertEqual(names(self.path("dst")), names(self.path("src")))
        trashed = self.path("xdg", "Trash", "files")
        self.assertEqual(read(os.path.join(trashed, "x.txt")), content_of("dst/x.txt"))
        self.assertEqual(read(os.path.join(trashed, "gone", "q.txt")), content_of("dst/gone/q.txt"))

    def test_trace_names_each_removal(self):
        build(self.tmp, ["dst/x.txt"])
        result = self.run_tool(self.switch("v", "--verbose"), self.switch("m", "--mirror"),
                               self.a("src"), self.a("dst"))
        self.assertEqual(result.rc, 0)
        self.assertIn(self.t.encode("  - x.txt") + self.t.eol, result.out)
        self.assertFalse(os.path.exists(self.path("dst", "x.txt")))

    def test_exclude_by_path_from_the_source(self):
        build(self.tmp, ["src/sub/skip/x.txt", "src/other/skip/y.txt", "dst/sub/skip/old.txt"])
        pattern = self.t.join("sub", "skip")
        self.assertQuiet(self.mirror(self.exclude(pattern), self.a("src"), self.a("dst")))
        self.assertEqual(listing(self.path("dst", "sub", "skip")), ["old.txt"])
        self.assertSameFile(self.path("src", "other", "skip", "y.txt"),
                            self.path("dst", "other", "skip", "y.txt"))

    def test_mirror_without_a_named_dest_is_refused(self):
        build(self.tmp, ["here/mine.txt"])
        result = self.run_tool(self.switch("m", "--mirror"), self.a("src"), cwd=self.path("here"))
        self.assertEqual(result.rc, 12)
        self.assertEqual(listing(self.path("here")), ["mine.txt"])

    def test_mirror_never_reaches_a_source_inside_dest(self):
        build(self.tmp, ["dst/inner/a.txt"])
        result = self.mirror(self.a("dst", "inner"), self.a("dst"))
        self.assertEqual(result.rc, 10)
        self.assertEqual(read(self.path("dst", "inner", "a.txt")), content_of("dst/inner/a.txt"))

    def test_mirror_needs_a_tree(self):
        build(self.tmp, ["dst/x.txt"])
        self.assertQuiet(self.mirror(self.a("src", "a.txt"), self.a("dst")))
        self.assertTrue(os.path.isfile(self.path("dst", "x.txt")))


class MirrorOnLinux(PosixCase, MirrorCase):
    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/" + e for e in SOURCE] + ["outside/target.txt", "outside/dir/f.txt"])

    def test_extra_link_is_removed_and_its_target_kept(self):
        os.makedirs(self.path("dst"))
        os.symlink(self.path("outside", "target.txt"), self.path("dst", "file-link"))
        os.symlink(self.path("outside", "dir"), self.path("dst", "dir-link"))
        self.assertQuiet(self.mirror(self.path("src"), self.path("dst")))
        self.assertFalse(os.path.lexists(self.path("dst", "file-link")))
        self.assertFalse(os.path.lexists(self.path("dst", "dir-link")))
        self.assertEqual(read(self.path("outside", "target.txt")), content_of("outside/target.txt"))
        self.assertEqual(read(self.path("outside", "dir", "f.txt")), content_of("outside/dir/f.txt"))

    def test_mount_among_the_extras_is_left_and_reported(self):
        build(self.tmp, ["dst/m/"])
        self.bind_mount(self.path("outside"), self.path("dst", "m"))
        result = self.mirror(self.path("src"), self.path("dst"))
        self.assertFailures(result, [self.path("dst", "m")])
        self.assertEqual(read(self.path("outside", "target.txt")), content_of("outside/target.txt"))
        self.assertSameFile(self.path("outside", "target.txt"), self.path("dst", "m", "target.txt"))

    def test_exclude_by_relative_path_and_short_option(self):
        build(self.tmp, ["src/sub/skip/x.txt", "src/other/skip/y.txt"])
        self.assertQuiet(self.run_tool("-x", "sub/skip", self.path("src"), self.path("dst")))
        self.assertFalse(os.path.exists(self.path("dst", "sub", "skip")))
        self.assertSameFile(self.path("src", "other", "skip", "y.txt"),
                            self.path("dst", "other", "skip", "y.txt"))


class DryRun(MirrorCase):
    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/" + e for e in SOURCE])

    def dry(self, *args):
        before = (state(self.path("src")), state(self.path("dst")) if os.path.exists(self.path("dst")) else None)
        result = self.run_tool(self.switch("n", "--dry-run"), *args)
        after = (state(self.path("src")), state(self.path("dst")) if os.path.exists(self.path("dst")) else None)
        self.assertEqual(after, before, "a dry run changed the disk")
        return result

    def rel(self, path):
        return path.replace("/", self.t.sep)

    def assertActions(self, result, lines, rc=0):
        self.assertRun(result, rc, lines)

    def test_fresh_dest(self):
        result = self.dry(self.a("src"), self.a("dst"))
        lines = self.t.decode(result.out).splitlines()
        self.assertEqual(result.rc, 0)
        self.assertEqual(lines[0], "mkdir " + self.t.shown(self.path("dst")))
        actions = ["link a.txt", "mkdir empty", "mkdir sub", "link " + self.rel("sub/b.txt"),
                   "mkdir " + self.rel("sub/deep"), "link " + self.rel("sub/deep/c.txt")]
        # Linux lists in the file system's order: each folder's line still
        # comes before what goes into it.
        self.assertEqual(sorted(lines[1:]), sorted(actions))
        for folder, inside in (("mkdir sub", "link " + self.rel("sub/b.txt")),
                               ("mkdir " + self.rel("sub/deep"), "link " + self.rel("sub/deep/c.txt"))):
            self.assertLess(lines.index(folder), lines.index(inside))
        if self.windows:  # Wine lists by name: the whole order is known
            self.assertEqual(lines[1:], actions)

    def test_rerun_with_changes_and_mirror_extras(self):
        self.assertQuiet(self.run_tool(self.a("src"), self.a("dst")))
        os.unlink(self.path("dst", "a.txt"))
        os.unlink(self.path("dst", "sub", "b.txt"))  # another file in its place
        build(self.tmp, ["dst/sub/b.txt", "dst/extra.txt", "dst/sub/gone/x.txt"])
        result = self.dry(self.switch("m", "--mirror"), self.a("src"), self.a("dst"))
        lines = sorted(self.t.decode(result.out).splitlines())
        self.assertEqual(result.rc, 0)
        self.assertEqual(lines, sorted(["link a.txt", "replace " + self.rel("sub/b.txt"),
                                        "remove extra.txt", "remove " + self.rel("sub/gone")]))

    def test_clearing_dest_is_told_not_done(self):
        self.assertQuiet(self.run_tool(self.a("src"), self.a("dst")))
        build(self.tmp, ["dst/old.txt"])
        result = self.dry(self.switch("d", "--delete"), self.a("src"), self.a("dst"))
        lines = self.t.decode(result.out).splitlines()
        self.assertEqual(result.rc, 0)
        self.assertEqual(lines[:2], ["remove " + self.t.shown(self.path("dst")),
                                     "mkdir " + self.t.shown(self.path("dst"))])
        self.assertIn("link a.txt", lines)
        self.assertTrue(os.path.isfile(self.path("dst", "old.txt")))
