"""Windows build: -d, -c and the removals of -m never leave Dest.

Checked from the Linux side, by inode: every file outside Dest, in the
Source, or excluded is still there with its content and mode. Wine shows a
Linux link to a folder as a reparse point in its folder's listing but opens
what it leads to, so the tool cannot open such a link as itself and leaves
it with one failure line (real Windows removes the link itself). Wine lists
a Linux link to a file as a plain file and follows it when opened: such a
link cannot be told from a file here, and is kept out of these tests.
"""

import os
import stat

import targets
import texts
from support import E2ECase, build, content_of, listing, read, snapshot, write

ONE = {"HARDCLONE_WORKERS": "1"}
FOUR = {"HARDCLONE_WORKERS": "4"}


def state(root):
    """Every entry below root with its content, inode and mode."""
    found = {}
    for rel, entry in snapshot(root).items():
        mode = os.lstat(os.path.join(root, rel)).st_mode
        found[rel] = entry + (stat.S_IMODE(mode),)
    return found


class LinksAndMountsInDest(E2ECase):
    def setUp(self):
        self.only_on("windows", "the native build removes through descriptors, tested apart")
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt", "outside/o.txt", "outside/deep/p.txt",
                         "empty-outside/", "xdg/"])
        self.env = {"XDG_DATA_HOME": self.path("xdg")}
        self.kept = {name: state(self.path(name)) for name in ("src", "outside")}

    def reset_dest(self):
        targets.remove_tree(self.path("dst"))
        build(self.tmp, ["dst/old.txt", "dst/keep/x.txt"])
        os.symlink(self.path("outside"), self.path("dst", "keep", "to-outside"))
        os.symlink(self.path("src"), self.path("dst", "to-source"))
        os.symlink(self.path("empty-outside"), self.path("dst", "to-empty"))

    def assertNothingOutsideChanged(self):
        for name, before in self.kept.items():
            self.assertEqual(state(self.path(name)), before, name)
        self.assertTrue(os.path.isdir(self.path("empty-outside")))

    def test_links_are_left_and_never_followed(self):
        links = [self.path("dst", "keep", "to-outside"), self.path("dst", "to-source"),
                 self.path("dst", "to-empty")]
        for switches in (["-d"], ["-m"], ["-m", "-d"]):
            with self.subTest(switches=switches):
                self.reset_dest()
                result = self.run_tool(*switches, self.a("src"), self.a("dst"), env=self.env)
                self.assertNothingOutsideChanged()
                self.assertFailures(result, links)
                for link in links:
                    self.assertTrue(os.path.islink(link), link)
                self.assertFalse(os.path.exists(self.path("dst", "old.txt")))
                self.assertFalse(os.path.exists(self.path("dst", "keep", "x.txt")))
                self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))

    def test_c_refuses_a_tree_holding_links(self):
        # -c: Dest as a whole holds links, so nothing of it goes. -m -c: each
        # extra on its own; the file among them would go into the recycle
        # bin, which Wine cannot be trusted with (test_recycle_windows).
        links = [self.path("dst", "keep", "to-outside"), self.path("dst", "to-source"),
                 self.path("dst", "to-empty")]
        trash = self.path("xdg", "Trash", "files")
        for switches, refused, recycled in ((["-c"], links, []),
                                            (["-m", "-c"], links + [self.path("dst", "old.txt")],
                                             [])):
            with self.subTest(switches=switches):
                self.reset_dest()
                targets.remove_tree(trash)
                before = state(self.path("dst"))
                result = self.run_tool(*switches, self.a("src"), self.a("dst"), env=self.env)
                self.assertNothingOutsideChanged()
                self.assertFailures(result, refused, count=len(refused))
                after = state(self.path("dst"))
                for rel in ("keep/x.txt", "keep/to-outside", "to-source", "to-empty"):
                    self.assertEqual(after[rel], before[rel], rel)
                self.assertEqual("old.txt" in after, not recycled)
                self.assertEqual(listing(trash) if os.path.isdir(trash) else [], recycled)

    def test_mount_below_dest_is_left(self):
        for switches in (["-d"], ["-m"], ["-c"]):
            with self.subTest(switches=switches):
                dest = "dst" + switches[0]
                build(self.tmp, [dest + "/old.txt"])
                mount = self.path(dest, "mnt")
                self.mount_tmpfs(mount)
                write(os.path.join(mount, "m.txt"), b"mounted\n")
                result = self.run_tool(*switches, self.a("src"), self.a(dest), env=self.env)
                self.assertFailures(result, [mount])
                self.assertEqual(read(os.path.join(mount, "m.txt")), b"mounted\n")
                # -c removes nothing of a Dest that holds another volume.
                self.assertEqual(os.path.exists(self.path(dest, "old.txt")), switches == ["-c"])
                self.assertNothingOutsideChanged()

    def test_bind_mount_below_dest_is_left(self):
        # The same file system again: the same volume serial, and Wine
        # lists the mount point as a plain folder; only Linux knows.
        for switches in (["-d"], ["-m"], ["-c"]):
            with self.subTest(switches=switches):
                dest = "dst" + switches[0]
                build(self.tmp, [dest + "/old.txt"])
                mount = self.path(dest, "bound")
                self.bind_mount(self.path("outside"), mount)
                result = self.run_tool(*switches, self.a("src"), self.a(dest), env=self.env)
                self.assertFailures(result, [mount])
                self.assertEqual(os.path.exists(self.path(dest, "old.txt")), switches == ["-c"])
                self.assertNothingOutsideChanged()


class NamesTheShellWouldChange(E2ECase):
    def setUp(self):
        self.only_on("windows", "names ending in a dot are Windows' own question")
        super().setUp()
        build(self.tmp, ["src/a.txt", "dst/keep/mine.txt", "dst/keep./extra.txt"])

    def test_extra_with_trailing_dot_is_not_its_excluded_neighbour(self):
        result = self.run_tool("-m", "-x:keep", self.a("src"), self.a("dst"))
        self.assertQuiet(result)
        self.assertEqual(read(self.path("dst", "keep", "mine.txt")), content_of("dst/keep/mine.txt"))
        self.assertEqual(listing(self.path("dst")), ["a.txt", "keep"])

    def test_recycle_bin_never_gets_a_name_it_would_read_as_another(self):
        # The shell reads keep. as keep: the extra stays, with its own line.
        result = self.run_tool("-m", "-c", "-x:keep", self.a("src"), self.a("dst"),
                               env={"XDG_DATA_HOME": self.path("xdg")})
        line = "%s%s (%s)" % (texts.ERROR_PREFIX, self.t.shown(self.path("dst", "keep.")),
                              texts.REASON_SHELL_NAME)
        self.assertRun(result, 11, [line, texts.FAILED_COUNT % 1])
        self.assertEqual(read(self.path("dst", "keep", "mine.txt")), content_of("dst/keep/mine.txt"))
        self.assertEqual(read(self.path("dst", "keep.", "extra.txt")),
                         content_of("dst/keep./extra.txt"))


class ExcludedNamesInsideRemovedFolders(E2ECase):
    def setUp(self):
        self.only_on("windows", "the native build has its own table of these cases")
        super().setUp()

    def test_excluded_names_are_kept_at_any_depth(self):
        # "a.txt" is a file in the Source and a folder holding an excluded
        # name in Dest: emptied and kept, so the file cannot be linked.
        for switches in (["-m"], ["-d"], ["-m", "-d"]):
            with self.subTest(switches=switches):
                for name in ("src", "dst"):
                    targets.remove_tree(self.path(name))
                build(self.tmp, ["src/a.txt", "src/sub/b.txt", "dst/old/notes.keep",
                                 "dst/old/x.txt", "dst/old/in/deep/d.keep", "dst/old/in/y.txt",
                                 "dst/gone/g.txt", "dst/a.txt/n.keep", "dst/a.txt/q.txt"])
                kept = ["old/notes.keep", "old/in/deep/d.keep", "a.txt/n.keep"]
                result = self.run_tool(*switches, "-x:*.keep", self.a("src"), self.a("dst"),
                                       env=ONE)
                self.assertFailures(result, [self.path("dst", "a.txt")])
                for rel in kept:
                    self.assertEqual(read(self.path("dst", rel)), content_of("dst/" + rel))
                self.assertEqual(sorted(snapshot(self.path("dst"))),
                                 sorted(["a.txt", "a.txt/n.keep", "old", "old/in", "old/in/deep",
                                         "old/in/deep/d.keep", "old/notes.keep", "sub",
                                         "sub/b.txt"]))
                self.assertEqual(read(self.path("src", "a.txt")), content_of("src/a.txt"))


class ReadOnlyFileWithAnotherName(E2ECase):
    def setUp(self):
        self.only_on("windows", "the read-only attribute is Windows'")
        super().setUp()

    def test_source_keeps_its_mode(self):
        for switches in (["-d"], ["-m"], ["-m", "-d"]):
            with self.subTest(switches=switches):
                for name in ("src", "dst"):
                    targets.remove_tree(self.path(name))
                build(self.tmp, ["src/r.txt", "dst/old/"])
                os.link(self.path("src", "r.txt"), self.path("dst", "old", "r.txt"))
                os.chmod(self.path("src", "r.txt"), 0o444)
                self.addCleanup(os.chmod, self.path("src", "r.txt"), 0o644)
                result = self.run_tool(*switches, self.a("src"), self.a("dst"))
                self.assertQuiet(result)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("src", "r.txt")).st_mode), 0o444)
                self.assertEqual(read(self.path("src", "r.txt")), content_of("src/r.txt"))
                self.assertFalse(os.path.exists(self.path("dst", "old")))
                self.assertSameFile(self.path("src", "r.txt"), self.path("dst", "r.txt"))


class LongPaths(E2ECase):
    def setUp(self):
        self.only_on("windows", "the 260-character limit is Windows'")
        super().setUp()
        build(self.tmp, ["src/a.txt", "outside/o.txt"])
        self.outside = state(self.path("outside"))

    def deep(self, root, length):
        """A chain of folders below root whose tool path is about length long."""
        parts = []
        while len(self.a(root, *parts)) < length:
            parts.append("d" * 50)
        return os.path.join(self.path(root), *parts)

    def test_deep_extras_and_dests_go_whole(self):
        for length in (300, 1200, 4000):
            for workers in (ONE, FOUR):
                for switches in (["-m"], ["-d"]):
                    with self.subTest(length=length, workers=workers, switches=switches):
                        targets.remove_tree(self.path("dst"))
                        deep = self.deep("dst", length)
                        write(os.path.join(deep, "old.txt"), b"old\n")
                        os.symlink(self.path("outside"), os.path.join(deep, "out"))
                        result = self.run_tool(*switches, self.a("src"), self.a("dst"),
                                               env=workers)
                        self.assertFailures(result, [os.path.join(deep, "out")])
                        self.assertFalse(os.path.exists(os.path.join(deep, "old.txt")))
                        self.assertEqual(state(self.path("outside")), self.outside)
                        self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))


class DevicePathOperands(E2ECase):
    def setUp(self):
        self.only_on("windows", "\\\\?\\ forms are Windows'")
        super().setUp()
        build(self.tmp, ["src/a.txt"])

    def test_form_without_a_drive_is_never_made_relative(self):
        # Wine's \\?\unix\ names a Linux path; without its prefix it would
        # name a folder below the current one, here a bystander. The form is
        # kept whole, and Wine reports no volume of Z: for it: code 5.
        dest = "\\\\?\\unix" + self.path("dst").replace("/", "\\")
        bystander = os.path.join(self.path("unix") + self.path("dst"), "user.txt")
        for switches in (["-d"], ["-m"], ["-c"], []):
            with self.subTest(switches=switches):
                targets.remove_tree(self.path("dst"))
                build(self.tmp, ["dst/old.txt"])
                write(bystander, b"bystander\n")
                result = self.run_tool(*switches, self.a("src"), dest)
                self.assertReport(result, 5)
                self.assertEqual(read(bystander), b"bystander\n")
                self.assertEqual(listing(os.path.dirname(bystander)), ["user.txt"])
                self.assertEqual(listing(self.path("dst")), ["old.txt"])


class LongDestPaths(E2ECase):
    def setUp(self):
        self.only_on("windows", "the 260-character limit is Windows'")
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt"])

    def test_long_dest_is_removed_or_kept_whole(self):
        # -d removes at any length; the recycle bin takes no path that long,
        # so -c leaves such a Dest whole with one failure line.
        for length in (300, 1200, 4000):
            parts = []
            while len(self.a("d", *parts)) < length:
                parts.append("d" * 50)
            dest = os.path.join(self.path("d"), *parts)
            for workers in (ONE, FOUR):
                for switch in ("-d", "-c"):
                    with self.subTest(length=length, workers=workers, switch=switch):
                        targets.remove_tree(self.path("d"))
                        build(self.tmp, [os.path.relpath(os.path.join(dest, "old", "x.txt"),
                                                         self.tmp)])
                        env = dict(workers, XDG_DATA_HOME=self.path("xdg"))
                        result = self.run_tool(switch, self.a("src"), self.t.arg(dest), env=env)
                        if switch == "-d":
                            self.assertQuiet(result)
                            self.assertEqual(listing(dest), ["a.txt", "sub"])
                        else:
                            self.assertFailures(result, [dest])
                            self.assertEqual(listing(dest), ["a.txt", "old", "sub"])
                        self.assertSameFile(self.path("src", "sub", "b.txt"),
                                            os.path.join(dest, "sub", "b.txt"))
