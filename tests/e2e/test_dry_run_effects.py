"""The dry run tells what the real run then does.

Each case runs -n first, then the same command for real, on the same
folders: the dry run's failure lines and exit code are the real run's, its
action lines are the changes the real run made, checked by inode.
"""

import os
import stat

from support import E2ECase, build


class DryRunAgainstRealRun(E2ECase):
    def runs(self, *switches, env=None):
        """The dry run's action lines, then its other lines against the real run's."""
        dry = self.run_tool("-n", *switches, self.a("src"), self.a("dst"), env=env)
        told = self.t.decode(dry.out).splitlines()
        actions = [line for line in told if line.split(" ")[0] in ("link", "replace", "remove", "mkdir")]
        real = self.run_tool(*switches, self.a("src"), self.a("dst"), env=env)
        self.assertEqual(dry.rc, real.rc)
        self.assertEqual([line for line in told if line not in actions],
                         self.t.decode(real.out).splitlines())
        if self.t.checks_stderr:
            self.assertEqual(dry.err, real.err)
        # Linux lists in the file system's order.
        return (actions if self.windows else sorted(actions)), real

    def test_read_only_file_is_told_as_kept(self):
        self.only_on("windows", "a read-only file is kept by the Windows build only")
        build(self.tmp, ["src/a.txt", "src/ro.txt", "dst/ro.txt"])
        ro = self.path("dst", "ro.txt")
        os.chmod(ro, 0o444)
        self.addCleanup(os.chmod, ro, 0o644)
        inode = os.lstat(ro).st_ino
        actions, real = self.runs()
        self.assertEqual(actions, ["link a.txt"])
        self.assertEqual(real.rc, 11)
        self.assertIn(self.t.encode(self.t.shown(ro)), real.out)
        self.assertEqual((os.lstat(ro).st_ino, stat.S_IMODE(os.lstat(ro).st_mode)), (inode, 0o444))
        self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))

    def test_name_removed_by_the_mirror_is_linked_afresh(self):
        build(self.tmp, ["src/x", "src/y/inner.txt", "dst/x/inner.txt", "dst/y"])
        actions, real = self.runs("-m")
        expected = ["remove x", "remove y", "link x", "mkdir y",
                    "link " + self.t.join("y", "inner.txt")]
        self.assertEqual(actions, expected if self.windows else sorted(expected))
        self.assertQuiet(real)
        self.assertSameFile(self.path("src", "x"), self.path("dst", "x"))
        self.assertSameFile(self.path("src", "y", "inner.txt"), self.path("dst", "y", "inner.txt"))

    def test_file_where_a_folder_goes_fails_as_the_real_run(self):
        # Nothing is made there: the dry run tells no mkdir and no link
        # below it, and fails the folder with the real run's line and code.
        build(self.tmp, ["src/x/inner.txt", "src/y/inner.txt", "src/z/inner.txt", "dst/x"])
        os.symlink("x", self.path("dst", "y"))
        names = ["x", "y"]
        if not self.windows:  # a link to nothing, which no path finds
            os.symlink("nowhere", self.path("dst", "z"))
            names.append("z")
        before = {name: os.lstat(self.path("dst", name)).st_ino for name in names}
        # One worker: the real run writes its failure lines as they come,
        # and with several folders failing that order is the workers'.
        actions, real = self.runs(env={"HARDCLONE_WORKERS": "1"})
        made = ["mkdir z", "link " + self.t.join("z", "inner.txt")]
        self.assertEqual(actions, made if self.windows else [])
        self.assertEqual(real.rc, 11)
        self.assertEqual({name: os.lstat(self.path("dst", name)).st_ino for name in names}, before)
        self.assertTrue(os.path.isfile(self.path("dst", "x")))

    def test_folder_where_a_file_goes_is_told_as_kept(self):
        build(self.tmp, ["src/x", "dst/x/inner.txt"])
        actions, real = self.runs()
        self.assertEqual(actions, [])
        self.assertEqual(real.rc, 11)
        self.assertTrue(os.path.isfile(self.path("dst", "x", "inner.txt")))
