"""Native build: an overlay, whose layers' files may list under one inode
number while being different files."""

import os

from support import PosixCase, read, try_command, write


class OverlayLayers(PosixCase):
    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root: mounts")

    def overlay(self, name):
        """An overlay whose lower layer holds S/x and S/y and whose upper
        layer holds D/x, each layer on a tmpfs of its own, with S/x and D/x
        listed under one inode number; returns the overlay's path."""
        top = self.path(name)
        lower, upper, merged = (os.path.join(top, part) for part in ("lower", "upper", "ov"))
        self.mount_tmpfs(lower)
        self.mount_tmpfs(upper)
        write(os.path.join(upper, "up", "D", "x"), b"old x in Dest\n")
        write(os.path.join(upper, "up", "D", "z"), b"only in Dest\n")
        os.mkdir(os.path.join(upper, "work"))
        wanted = os.lstat(os.path.join(upper, "up", "D", "x")).st_ino
        # A tmpfs numbers its files in the order they are made: spare files
        # outside S bring S/x's number up to D/x's.
        os.makedirs(os.path.join(lower, "S"))
        spare = 0
        while True:
            write(os.path.join(lower, "S", "x"), b"x of Source\n")
            ino = os.lstat(os.path.join(lower, "S", "x")).st_ino
            if ino >= wanted:
                break
            os.rename(os.path.join(lower, "S", "x"), os.path.join(lower, "spare%d" % spare))
            spare += 1
        if ino != wanted:
            self.skipTest("the layers' inode numbers cannot be made to meet here")
        write(os.path.join(lower, "S", "y"), b"y of Source\n")
        os.makedirs(merged)
        options = "lowerdir=%s,upperdir=%s,workdir=%s" % (
            lower, os.path.join(upper, "up"), os.path.join(upper, "work"))
        error = (try_command(["mount", "-t", "overlay", "hc-e2e", "-o", options + ",xino=off",
                              merged])
                 and try_command(["mount", "-t", "overlay", "hc-e2e", "-o", options, merged]))
        if error:
            self.skipTest("cannot mount an overlay here (%s)" % error)
        self.addCleanup(try_command, ["umount", "-l", merged])
        listed = {entry.name: entry.inode()
                  for folder in ("S", "D") for entry in os.scandir(os.path.join(merged, folder))
                  if entry.name == "x"}
        if len(set(listed.values())) != 1:
            self.skipTest("this overlay lists its layers' files under inode numbers of its own")
        return merged

    def test_a_file_listed_under_the_source_files_number_is_replaced(self):
        for options in ([], ["-v"], ["-m"]):
            with self.subTest(options=options):
                ov = self.overlay("case%s" % "".join(options))
                src, dst = os.path.join(ov, "S"), os.path.join(ov, "D")
                result = self.run_tool(*(options + [src, dst]))
                self.assertEqual(result.rc, 0, result.err)
                self.assertEqual(result.err, b"")
                for name in ("x", "y"):
                    self.assertEqual(read(os.path.join(src, name)), b"%s of Source\n" % name.encode())
                    self.assertSameFile(os.path.join(src, name), os.path.join(dst, name))
                self.assertEqual(os.path.exists(os.path.join(dst, "z")), options != ["-m"])
                # A run over the linked tree finds everything in place.
                again = self.run_tool(*(options + [src, dst]))
                self.assertEqual((again.rc, again.err), (0, b""))
                self.assertEqual(read(os.path.join(dst, "x")), b"x of Source\n")


class OverlayMounts(PosixCase):
    """A bind mount of part of an overlay inside a Source folder on the same
    overlay: it has the overlay's device, yet it is another mount."""

    def test_one_file_system_leaves_out_a_bind_mount_of_the_same_overlay(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: mounts")
        lower, upper, merged = (self.path(part) for part in ("lower", "upper", "ov"))
        write(os.path.join(lower, "S", "a", "f"), b"f\n")
        write(os.path.join(lower, "other", "o", "of"), b"of\n")
        os.makedirs(os.path.join(upper, "up"))
        os.makedirs(os.path.join(upper, "work"))
        os.makedirs(merged)
        options = "lowerdir=%s,upperdir=%s,workdir=%s" % (
            lower, os.path.join(upper, "up"), os.path.join(upper, "work"))
        error = try_command(["mount", "-t", "overlay", "hc-e2e", "-o", options, merged])
        if error:
            self.skipTest("cannot mount an overlay here (%s)" % error)
        self.addCleanup(try_command, ["umount", "-l", merged])
        self.bind_mount(os.path.join(merged, "other"), os.path.join(merged, "S", "bm"))
        src, dst = os.path.join(merged, "S"), os.path.join(merged, "D")
        result = self.run_tool("--one-file-system", src, dst, env={"LC_ALL": "C.UTF-8"})
        self.assertEqual((result.rc, result.err),
                         (0, b"hardclone: skipping folder '%s': it is on another file system\n"
                          % os.path.join(src, "bm").encode()))
        self.assertSameFile(os.path.join(src, "a", "f"), os.path.join(dst, "a", "f"))
        self.assertEqual(os.listdir(os.path.join(dst, "bm")), [])
