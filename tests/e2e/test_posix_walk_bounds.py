"""Native build: the walk stays inside the Dest tree it builds. Another mount
below the Dest root, a Dest folder that is a Source folder of the run, and a
Source folder that leads back into Dest are each left with one failure line;
every Source file and everything outside Dest keeps its name and content."""

import os
import subprocess

from support import PosixCase, build, snapshot, try_command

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


class KindsUnknown(PosixCase):
    """A file system whose listings give no kinds, where the kind of an
    entry cannot be asked: nothing is removed for it."""

    USER = 1234

    def test_entry_of_unknown_kind_removes_nothing(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: a loop mount and another user")
        disk = self.path("disk")
        os.makedirs(disk)
        image = self.path("disk.img")
        with open(image, "wb") as f:
            f.truncate(16 << 20)
        error = (try_command(["mkfs.ext4", "-q", "-F", "-O", "^filetype", image])
                 or try_command(["mount", "-o", "loop", image, disk]))
        if error:
            self.skipTest("cannot loop-mount an ext4 image without file types (%s)" % error)
        self.addCleanup(try_command, ["umount", "-l", disk])
        build(disk, ["S/a/f.txt", "S/b.txt", "D/a/notes.keep", "D/a/f.txt"])
        folder = self.tmp
        while folder != "/":
            os.chmod(folder, os.stat(folder).st_mode | 0o011)
            folder = os.path.dirname(folder)
        for root, dirs, files in os.walk(os.path.join(disk, "D")):
            for name in dirs + files + [""]:
                os.chown(os.path.join(root, name), self.USER, self.USER)
        os.chown(disk, self.USER, self.USER)
        # Readable, not searchable: the names list, their kinds cannot be asked.
        os.chmod(os.path.join(disk, "S"), 0o755)
        binary = self.copy_binary("hardclone")
        os.chmod(os.path.dirname(binary), 0o755)
        os.chown(os.path.join(disk, "S"), 0, 0)
        os.chmod(os.path.join(disk, "S"), 0o744)
        before = snapshot(os.path.join(disk, "D"))

        def become():
            os.setgroups([])
            os.setgid(self.USER)
            os.setuid(self.USER)
        result = subprocess.run([binary, "-m", "-x", "*.keep", os.path.join(disk, "S"),
                                 os.path.join(disk, "D")], env=self.t.base_env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=become)
        self.assertEqual(result.returncode, 11, result.stderr)
        self.assertEqual(snapshot(os.path.join(disk, "D")), before)


# Calls that change the disk; a dry run makes none of them, not even one
# that would fail.
CHANGING = ("mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "link", "linkat", "symlink",
            "symlinkat", "rename", "renameat", "renameat2", "chmod", "fchmod", "fchmodat",
            "chown", "fchown", "fchownat", "lchown", "utimensat", "utimes", "setxattr",
            "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr",
            "truncate", "ftruncate", "mknod", "mknodat")


class DryRunCalls(PosixCase):
    def traced(self, args):
        log = self.path("calls.log")
        command = ["strace", "-f", "-qq", "-o", log, "-e",
                   "trace=" + ",".join(CHANGING + ("open", "openat", "openat2", "creat")),
                   self.t.binary] + args
        # LeakSanitizer cannot run under ptrace: a sanitized build leaves it off.
        env = dict(self.t.base_env())
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        result = subprocess.run(command, env=env, cwd=self.tmp,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        with open(log) as f:
            calls = f.read().splitlines()
        os.unlink(log)
        return result, calls

    def test_dry_run_makes_no_changing_call(self):
        if subprocess.run(["strace", "-V"], stdout=subprocess.PIPE).returncode != 0:
            self.skipTest("strace cannot run here")
        build(self.tmp, ["S/a/f.txt", "S/b/g.txt", "S/b/c/h.txt", "S/top.txt",
                         "D/b/old.txt", "D/extra/e.txt", "D/top.txt", "elsewhere/x/y.txt"])
        # A link where the Source has a folder: the mirror removes it and
        # makes the folder; a link elsewhere goes nowhere near elsewhere.
        os.symlink(self.path("elsewhere", "x"), self.path("D", "a"))
        before = {root: snapshot(self.path(root)) for root in ("S", "D", "elsewhere")}
        # Without -m the link stays, and the folder cannot be made: code 11,
        # as a real run gives.
        for switches, code in [(["-n"], 11), (["-nm"], 0), (["-nmv"], 0), (["-nd"], 0),
                               (["-nmx", "*.txt"], 0)]:
            with self.subTest(switches=switches):
                result, calls = self.traced(switches + [self.path("S"), self.path("D")])
                self.assertEqual(result.returncode, code, result.stderr)
                changing = [c for c in calls
                            if c.split(" ", 1)[-1].split("(", 1)[0] in CHANGING
                            or ("open" in c and ("O_CREAT" in c or "O_WRONLY" in c
                                                 or "O_RDWR" in c or "O_TRUNC" in c))]
                self.assertEqual(changing, [])
                for root, entries in before.items():
                    self.assertEqual(snapshot(self.path(root)), entries, root)


DEAD = 999999  # a process id that no process has here


class LeftoverNames(PosixCase):
    def setUp(self):
        super().setUp()
        if os.path.exists("/proc/%d" % DEAD):
            self.skipTest("process %d runs here" % DEAD)

    def temp(self, k):
        return ".hardclone-%d-%d" % (DEAD, k)

    def test_leftover_is_removed_only_beside_its_source_file(self):
        build(self.tmp, ["S/a/", "S/b/", "S/c/f.txt", "S/c/" + self.temp(7), "D/"])
        # Two names of one file in two Dest folders whose Source folders
        # are empty: neither is the spare name of a Source file.
        for k in range(200):
            os.makedirs(self.path("D", "a"), exist_ok=True)
            os.makedirs(self.path("D", "b"), exist_ok=True)
            with open(self.path("D", "a", self.temp(k)), "wb") as f:
                f.write(b"only copy %d\n" % k)
            os.link(self.path("D", "a", self.temp(k)), self.path("D", "b", self.temp(k)))
        # A spare name of S/c/f.txt, left by a run that died between its
        # link and its move.
        os.makedirs(self.path("D", "c"))
        os.link(self.path("S", "c", "f.txt"), self.path("D", "c", self.temp(1)))
        before = snapshot(self.path("D", "a"))
        for env in [{"HARDCLONE_WORKERS": "1"}, {"HARDCLONE_WORKERS": "2"}]:
            for switches in [[], ["-m"]]:
                with self.subTest(env=env, switches=switches):
                    result = self.run_tool(*switches, self.path("S"), self.path("D"), env=env)
                    self.assertQuiet(result)
                    self.assertEqual(snapshot(self.path("D", "a")), before)
                    self.assertEqual(sorted(os.listdir(self.path("D", "b"))),
                                     sorted(self.temp(k) for k in range(200)))
                    self.assertEqual(sorted(os.listdir(self.path("D", "c"))),
                                     sorted(["f.txt", self.temp(7)]))
                    # The Source file named like a leftover is linked, and
                    # stays linked on the next run.
                    self.assertSameFile(self.path("S", "c", self.temp(7)),
                                        self.path("D", "c", self.temp(7)))
        dry = self.run_tool("-n", self.path("S"), self.path("D"))
        self.assertEqual((dry.rc, dry.out, dry.err), (0, b"", b""))


class RemovalGuardShortOfDescriptors(PosixCase):
    """Before -d or -m touch Dest, the tool climbs from the Source to the
    root to learn whether Dest holds it. A climb that runs out of
    descriptors cannot tell: nothing is removed, whatever the limit."""

    def test_a_source_inside_dest_survives_any_descriptor_limit(self):
        build(self.tmp, ["D/inner/S/precious.txt", "D/extra.txt"])
        refusals = (b"would remove Source", b"nothing was removed")
        for switch in ("-d", "-m"):
            for limit in range(5, 17):
                with self.subTest(switch=switch, limit=limit):
                    before = snapshot(self.path("D"))
                    result = subprocess.run(
                        ["bash", "-c", 'ulimit -n %d; exec "$@"' % limit, "hardclone",
                         self.t.binary, switch, "D/inner/S", "D"],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.tmp,
                        timeout=60)
                    self.assertEqual(result.returncode, 10, result)
                    self.assertTrue(any(r in result.stderr for r in refusals), result.stderr)
                    self.assertEqual(snapshot(self.path("D")), before)
