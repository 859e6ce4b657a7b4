"""Native build: the walk stays inside the Dest tree it builds. Another mount
below the Dest root, a Dest folder that is a Source folder of the run, and a
Source folder that leads back into Dest are each left with one failure line;
every Source file and everything outside Dest keeps its name and content."""

import os

from support import PosixCase, build, snapshot

WORKERS = [{"HARDCLONE_WORKERS": "1"}, {"HARDCLONE_WORKERS": "2"}]


class WalkBounds(PosixCase):
    def kept(self, *roots):
        """Everything below the roots now; checked again by assertKept."""
        return {root: snapshot(self.path(root)) for root in roots}

    def assertKept(self, before):
        for root, entries in before.items():
            self.assertEqual(snapshot(self.path(root)), entries, root)

    def test_mount_below_dest_is_left_whole(self):
        build(self.tmp, ["S/top.txt", "S/sub/f.txt", "S/sub/deep/g.txt", "outside/o.txt",
                         "outside/odir/o2.txt"])
        mounts = {
            "tmpfs": lambda: (self.mount_tmpfs(self.path("D", "sub")),
                              build(self.path("D", "sub"), ["precious", "pdir/p2"])),
            "bind of another folder": lambda: self.bind_mount(self.path("outside"),
                                                              self.path("D", "sub")),
            "bind of the same Source folder": lambda: self.bind_mount(self.path("S", "sub"),
                                                                      self.path("D", "sub")),
        }
        for kind, mount in mounts.items():
            mount()
            for switches in [[], ["-m"]]:
                for env in WORKERS:
                    with self.subTest(mount=kind, switches=switches, env=env):
                        before = self.kept("S", "outside", "D/sub")
                        result = self.run_tool(*switches, self.path("S"), self.path("D"), env=env)
                        # The folder's line stands for f.txt, deep and g.txt.
                        self.assertFailures(result, [self.path("D", "sub")], count=4)
                        self.assertKept(before)
                        self.assertSameFile(self.path("S", "top.txt"), self.path("D", "top.txt"))
            os.system("umount -l '%s'" % self.path("D", "sub"))

    def test_source_mounted_inside_dest_is_left_whole(self):
        # D/m is an extra of the mirror, and another mount: never emptied.
        build(self.tmp, ["S/a1", "S/a2", "S/x/a3", "S/x/y/a4", "S/a5", "D/"])
        self.bind_mount(self.path("S"), self.path("D", "m"))
        for env in WORKERS + [{"HARDCLONE_WORKERS": "8"}]:
            with self.subTest(env=env):
                before = self.kept("S")
                result = self.run_tool("-m", self.path("S"), self.path("D"), env=env)
                self.assertFailures(result, [self.path("D", "m")])
                self.assertKept(before)
                self.assertSameFile(self.path("S", "x", "y", "a4"),
                                    self.path("D", "x", "y", "a4"))

    def test_source_folder_inside_dest_is_never_written(self):
        names = ["f%d" % i for i in range(1, 21)]
        for env in WORKERS:
            with self.subTest(env=env):
                build(self.tmp, ["D/s/" + n for n in names] + ["D/s/s/" + n for n in names])
                before = self.kept("D/s")
                result = self.run_tool(self.path("D", "s"), self.path("D"), env=env)
                # The line stands for the 20 files of D/s/s too.
                self.assertFailures(result, [self.path("D", "s")], count=21)
                self.assertKept(before)
                for n in names:
                    self.assertSameFile(self.path("D", "s", n), self.path("D", n))

    def test_mirror_into_a_folder_of_the_source_is_refused(self):
        build(self.tmp, ["S/a.txt", "S/d/note"])
        for switches in [["-m"], ["-md"]]:
            with self.subTest(switches=switches):
                before = self.kept("S")
                result = self.run_tool(*switches, self.path("S"), self.path("S", "d"))
                self.assertEqual(result.rc, 10, result.err)
                self.assertKept(before)

    def test_dest_bound_inside_the_source_is_not_entered(self):
        build(self.tmp, ["S/a.txt", "S/x/b.txt", "D/old.txt"])
        self.bind_mount(self.path("D"), self.path("S", "x", "m"))
        for switches in [[], ["-m"]]:
            for env in WORKERS:
                with self.subTest(switches=switches, env=env):
                    before = self.kept("S")
                    result = self.run_tool(*switches, self.path("S"), self.path("D"), env=env)
                    self.assertFailures(result, [self.path("S", "x", "m")])
                    self.assertSameFile(self.path("S", "x", "b.txt"),
                                        self.path("D", "x", "b.txt"))
                    self.assertFalse(os.path.exists(self.path("D", "x", "m", "x")))
                    after = snapshot(self.path("S"))
                    for rel, entry in before["S"].items():
                        if not rel.startswith("x/m"):
                            self.assertEqual(after.get(rel), entry, rel)
