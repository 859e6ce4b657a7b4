"""Nothing lost through Dest: removal bound to the checked folder and its mount,
identities read from the folders themselves, private folders kept private,
no temporary names left by a stopped run."""

import ctypes
import os
import signal
import stat
import subprocess
import time

import targets
from support import E2ECase, PosixCase, build, content_of, listing, read, snapshot

SOURCE_FILES = ["a.txt", "sub/b.txt", "sub/deep/c.txt"]


class SourceKept:
    """Every Source file still there with its own content."""

    def assertSourceWhole(self, root, files=SOURCE_FILES, prefix="src"):
        for rel in files:
            path = os.path.join(root, rel)
            self.assertTrue(os.path.isfile(path), "Source file lost: %s" % path)
            self.assertEqual(read(path), content_of(prefix + "/" + rel))


class DestNotNamed(E2ECase, SourceKept):
    """-c and -d remove only a Dest that was named."""

    def test_clearing_without_a_named_dest_is_code_12_and_removes_nothing(self):
        build(self.tmp, ["src/" + f for f in SOURCE_FILES] + ["here/precious.txt"])
        env = {"XDG_DATA_HOME": self.path("xdg")}
        os.makedirs(self.path("xdg"))
        cases = [
            ["-d", self.a("src")],
            ["-c", self.a("src")],
        ]
        if self.windows:  # natively an option may stand anywhere: src is the Dest there
            cases.append([self.a("src"), "-d", self.a("src")])  # a switch before the last: Dest omitted
        for args in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args, cwd=self.path("here"), env=env)
                self.assertReport(result, 12)
                self.assertEqual(listing(self.path("here")), ["precious.txt"])
                self.assertEqual(read(self.path("here", "precious.txt")),
                                 content_of("here/precious.txt"))
                self.assertSourceWhole(self.path("src"))

    def test_another_name_of_the_source_in_its_folder_is_already_done(self):
        build(self.tmp, ["d/f.txt"])
        os.link(self.path("d", "f.txt"), self.path("d", "again.txt"))
        before = snapshot(self.path("d"))
        self.assertQuiet(self.run_tool(self.a("d", "f.txt"), self.a("d", "again.txt")))
        self.assertEqual(snapshot(self.path("d")), before)


def rename_exchange(a, b):
    """renameat2(RENAME_EXCHANGE): swap two names in one step."""
    libc = ctypes.CDLL(None, use_errno=True)
    return libc.renameat2(-100, os.fsencode(a), -100, os.fsencode(b), 2)


SWAPPER = r"""
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
a, b, stop = (os.fsencode(x) for x in sys.argv[1:4])
end = time.time() + 60
while not os.path.exists(stop) and time.time() < end:
    libc.renameat2(-100, a, -100, b, 2)
"""


class BoundRemoval(PosixCase, SourceKept):
    """The removal reaches the folder that was checked and no other mount."""

    def test_every_job_is_checked_before_any_removal(self):
        build(self.tmp, ["x/a/one.txt", "x/dest/a/inner/keep.txt", "x/dest/a/old.txt"])
        before = snapshot(self.path("x"))
        result = self.run_tool("-d", self.path("x", "a"), self.path("x", "dest", "a", "inner"),
                               self.path("x", "dest"))
        self.assertReport(result, 10)
        self.assertEqual(snapshot(self.path("x")), before)

    def test_bind_mount_of_the_source_inside_dest_is_left_and_reported(self):
        for switch in ("-d", "-c"):
            with self.subTest(switch=switch):
                targets.remove_tree(self.path("dst"))
                build(self.tmp, ["src/" + f for f in SOURCE_FILES] + ["dst/old.txt", "dst/m/", "xdg/"])
                self.bind_mount(self.path("src"), self.path("dst", "m"))
                result = self.run_tool(switch, self.path("src"), self.path("dst"),
                                       env={"XDG_DATA_HOME": self.path("xdg")})
                self.assertEqual(result.rc, 11, result.out)
                self.assertIn(self.path("dst", "m").encode(), result.err)  # a failure line
                self.assertSourceWhole(self.path("src"))
                # The mount is left as it was: the Source still shows through it.
                self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "m", "a.txt"))
                if switch == "-c":  # nothing went to the trash, nothing was removed
                    self.assertEqual(read(self.path("dst", "old.txt")), content_of("dst/old.txt"))
                    self.assertFalse(os.path.exists(self.path("xdg", "Trash", "files", "dst")))
                else:
                    self.assertFalse(os.path.exists(self.path("dst", "old.txt")))
                self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))
                subprocess.run(["umount", "-l", self.path("dst", "m")], check=False)

    def test_folder_swapped_for_a_link_never_redirects_the_removal(self):
        # Dest is top/p/dst; q is a link to the folder that holds the Source,
        # which is also named dst. While p and q trade places, top/p/dst
        # names the Source.
        files = ["f%02d.txt" % i for i in range(20)] + ["sub/g.txt"]
        build(self.tmp, ["side/dst/" + f for f in files] + ["p/dst/old.txt"])
        os.symlink("side", self.path("q"))
        if rename_exchange(self.path("p"), self.path("q")) != 0:
            self.skipTest("renameat2(RENAME_EXCHANGE) is not available here")
        rename_exchange(self.path("p"), self.path("q"))
        stop = self.path("stop")
        swapper = subprocess.Popen(["python3", "-c", SWAPPER, self.path("p"), self.path("q"), stop])
        self.addCleanup(swapper.wait)
        self.addCleanup(lambda: open(stop, "w").close())
        # Whatever each run meets (and so whatever it answers), the Source
        # never loses a file.
        for _ in range(60):
            self.run_tool("-d", self.path("side", "dst"), self.path("p", "dst"))
            self.assertSourceWhole(self.path("side", "dst"), files, prefix="side/dst")
        open(stop, "w").close()
        swapper.wait()

    def mount_with_inode(self, folder, inode):
        """A second tmpfs at folder holding f with that inode number."""
        self.mount_tmpfs(folder)
        for i in range(64):
            name = os.path.join(folder, "n%d" % i)
            open(name, "w").close()
            if os.lstat(name).st_ino == inode:
                os.rename(name, os.path.join(folder, "f"))
                for j in range(i):  # the misses, which would be linked too
                    os.unlink(os.path.join(folder, "n%d" % j))
                return
        self.skipTest("no inode number %d on the second tmpfs" % inode)

    def test_other_file_system_below_either_root_is_never_taken_as_linked(self):
        # Source and Dest on one tmpfs, a second tmpfs mounted at dst/sub
        # (or src/sub) holding a file with the same inode number as the
        # other side's sub/f. The folders around it are reached without a
        # mount in between, on a re-run too, and keep their listed ids; the
        # mount must still be measured.
        for mounted, other in (("dst", "src"), ("src", "dst")):
            with self.subTest(mounted=mounted):
                top = self.path("t-" + mounted)
                self.mount_tmpfs(top)
                build(top, [other + "/sub/f", mounted + "/sub/", "src/a/b.txt"])
                self.mount_with_inode(os.path.join(top, mounted, "sub"),
                                      os.lstat(os.path.join(top, other, "sub", "f")).st_ino)
                before = read(os.path.join(top, "dst", "sub", "f"))
                for run in (1, 2):
                    result = self.run_tool(os.path.join(top, "src"), os.path.join(top, "dst"))
                    if mounted == "dst":
                        # Another mount below Dest is never entered: its
                        # folder's line stands for f.
                        self.assertFailures(result, [os.path.join(top, "dst", "sub")], count=2)
                    else:
                        # Another mount below Source: one line for its
                        # folder, no link tried there.
                        self.assertFailures(result, [os.path.join(top, "src", "sub")])
                    self.assertEqual(read(os.path.join(top, "dst", "sub", "f")), before)
                    self.assertSameFile(os.path.join(top, "src", "a", "b.txt"),
                                        os.path.join(top, "dst", "a", "b.txt"))


class StoppedRuns(PosixCase):
    """No temporary name stays behind a stopped run, or after the next one."""

    def make_tree(self):
        # Many names to replace: every Dest file is another file.
        entries = ["src/d%d/f%d" % (i % 20, i) for i in range(3000)]
        build(self.tmp, entries)
        build(self.tmp, [e.replace("src/", "dst/", 1) for e in entries])
        return [e[len("src/"):] for e in entries]

    def temporaries(self):
        return [rel for rel in snapshot(self.path("dst"))
                if os.path.basename(rel).startswith(".hardclone-")]

    def stop_after(self, sig, delay):
        proc = subprocess.Popen(self.t.command(self.t.binary) + [self.path("src"), self.path("dst")],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        proc.send_signal(sig)
        proc.wait()

    def test_terminated_run_leaves_no_temporary_name(self):
        self.make_tree()
        for delay in (0.02, 0.05, 0.1):
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                self.stop_after(sig, delay)
                self.assertEqual(self.temporaries(), [], (sig, delay))

    def test_rerun_removes_what_a_killed_run_left(self):
        files = self.make_tree()
        # What a run killed between its link and its move leaves: another
        # name of a Source file under a dead process's number.
        dead = subprocess.Popen(["true"])
        dead.wait()
        leftover = self.path("dst", "d0", ".hardclone-%d-0" % dead.pid)
        os.link(self.path("src", "d0", "f0"), leftover)
        # Not ours to remove: the only name of its data, and a live process's.
        lone = self.path("dst", "d1", ".hardclone-%d-5" % dead.pid)
        live = self.path("dst", "d2", ".hardclone-%d-0" % os.getpid())
        build(self.tmp, [os.path.relpath(lone, self.tmp)])
        os.link(self.path("src", "d2", "f2"), live)
        self.stop_after(signal.SIGKILL, 0.05)
        self.assertQuiet(self.run_tool(self.path("src"), self.path("dst")))
        self.assertFalse(os.path.lexists(leftover))
        self.assertTrue(os.path.exists(lone))
        self.assertTrue(os.path.exists(live))
        self.assertEqual(sorted(self.temporaries()),
                         sorted([os.path.relpath(lone, self.path("dst")),
                                 os.path.relpath(live, self.path("dst"))]))
        self.assertLinkedTree(self.path("src"), self.path("dst"), files)


NOBODY = 65534


def as_nobody(*args):
    def drop():
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)
    return subprocess.run(list(args), preexec_fn=drop, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE).returncode


class PrivateFolders(PosixCase):
    """A made folder is never more open than its Source folder."""

    def test_private_folder_stays_private_through_the_clone(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to act as another user")
        # The way down to the test folder must be open to the other user,
        # or the check below proves nothing.
        for folder in (self.t.root, self.t.work_root, self.tmp):
            os.chmod(folder, 0o755)
        build(self.tmp, ["src/open/readme.txt", "src/private/secret.txt", "src/top/x.txt"])
        os.chmod(self.path("src", "private", "secret.txt"), 0o644)
        os.chmod(self.path("src", "private"), 0o700)
        os.chmod(self.path("src", "open"), 0o2775)  # setgid travels too
        os.chown(self.path("src", "open"), 1234, 5678)
        os.setxattr(self.path("src", "open"), "user.tag", b"kept", follow_symlinks=False)
        os.utime(self.path("src", "open"), ns=(1_000_000_123, 2_000_000_456))
        os.chmod(self.path("src"), 0o750)
        self.assertQuiet(self.run_tool(self.path("src"), self.path("dst")))
        for rel in ("", "open", "private", "top"):
            s, d = os.lstat(self.path("src", rel)), os.lstat(self.path("dst", rel))
            self.assertEqual(stat.S_IMODE(d.st_mode), stat.S_IMODE(s.st_mode), rel)
            self.assertEqual((d.st_uid, d.st_gid), (s.st_uid, s.st_gid), rel)
            self.assertEqual(d.st_mtime_ns, s.st_mtime_ns, rel)
        try:
            self.assertEqual(os.getxattr(self.path("dst", "open"), "user.tag"), b"kept")
        except OSError:
            pass  # the file system takes no user attributes
        # The other user reads what the Source lets it read, and no more.
        for folder in (self.t.root, self.t.work_root, self.tmp, self.path("src")):
            os.chmod(folder, 0o755)
        os.chmod(self.path("dst"), 0o755)
        self.assertEqual(as_nobody("cat", self.path("dst", "open", "readme.txt")), 0)
        self.assertNotEqual(as_nobody("cat", self.path("dst", "private", "secret.txt")), 0)
        self.assertNotEqual(as_nobody("ls", self.path("dst", "private")), 0)

    def test_existing_dest_folders_keep_their_own_attributes(self):
        build(self.tmp, ["src/sub/a.txt", "dst/sub/"])
        os.chmod(self.path("src", "sub"), 0o700)
        os.chmod(self.path("dst", "sub"), 0o755)
        self.assertQuiet(self.run_tool(self.path("src"), self.path("dst")))
        self.assertEqual(stat.S_IMODE(os.lstat(self.path("dst", "sub")).st_mode), 0o755)
        self.assertSameFile(self.path("src", "sub", "a.txt"), self.path("dst", "sub", "a.txt"))
