"""Native build: the attributes of the folders the walk makes, and folders
made under another user's odd umask; folders a stopped or killed run left,
and the folders of a mirror."""

import fcntl
import os
import signal
import stat
import subprocess
import threading
import time

import texts
from support import PosixCase, build, content_of, read, try_command

USER = 1234  # a user without a group of its own here, who may look in
OTHER_GROUP = 60  # a group that USER is no member of
SETGID_GROUP = 70
SOURCE_OWNER = 1000
F_SETPIPE_SZ = 1031  # fcntl: a pipe's capacity

ACL_NAMES = ("system.posix_acl_access", "system.posix_acl_default")


def acls(path):
    """The access control lists of a folder, by name: value."""
    found = {}
    for name in ACL_NAMES:
        try:
            found[name] = os.getxattr(path, name)
        except OSError:
            pass
    return found


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def becoming(uid, gid, umask):
    """What a child runs before the tool to be that user with that umask."""
    def become():
        os.umask(umask)
        if uid is not None:
            os.setgroups([])
            os.setgid(gid)
            os.setuid(uid)
    return become


def folders_of(root):
    """Every folder below root and root itself, by path from root."""
    return [os.path.relpath(folder, root) for folder, _, _ in os.walk(root)]


class OtherUsersCase(PosixCase):
    """Root, with helpers that act as USER."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root: folders of other users and groups")
        # Other users must reach this test's folder.
        folder = self.tmp
        while folder != "/":
            os.chmod(folder, os.stat(folder).st_mode | 0o011)
            folder = os.path.dirname(folder)
        self.binary = self.copy_binary("hardclone")
        os.chmod(os.path.dirname(self.binary), 0o755)

    def as_user(self, args, umask=0o022, gid=USER):
        """The tool run by USER with the given umask, in a child process."""
        return subprocess.run([self.binary] + args, env=self.t.base_env(), cwd=self.tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=becoming(USER, gid, umask))

    def readable_by(self, path, uid):
        """Whether uid may read the file (a child that tries it)."""
        child = os.fork()
        if child == 0:
            code = 1
            try:
                os.setgroups([])
                os.setgid(uid)
                os.setuid(uid)
                with open(path, "rb"):
                    code = 0
            finally:
                os._exit(code)
        return os.waitpid(child, 0)[1] == 0

    def setfacl(self, *args):
        error = try_command(["setfacl"] + list(args))
        if error:
            self.skipTest("setfacl is not possible here (%s)" % error)

    def need_strace(self):
        if subprocess.run(["strace", "-V"], stdout=subprocess.PIPE).returncode != 0:
            self.skipTest("strace cannot run here")

    def traced_one_worker(self, call, injection, dst, options=()):
        """src linked into dst by one worker, with strace injecting into
        each `call` (LeakSanitizer cannot run under ptrace)."""
        env = dict(self.t.base_env(), HARDCLONE_WORKERS="1")
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        return subprocess.run(
            ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=" + call, "-e",
             "inject=%s:%s" % (call, injection), self.binary] + list(options) +
            [self.path("src"), dst],
            env=env, cwd=self.tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class MadeFolders(OtherUsersCase):

    def test_a_made_folder_has_exactly_its_source_folders_lists(self):
        build(self.tmp, ["src/priv/inner/secret.txt", "src/shared/s.txt", "parent/"])
        os.chmod(self.path("src", "priv"), 0o700)
        # The parent of Dest passes a list on to every folder made below it.
        self.setfacl("-d", "-m", "u:%d:rwx" % USER, self.path("parent"))
        self.setfacl("-m", "u:1235:rx", self.path("src", "shared"))
        self.setfacl("-d", "-m", "u:1235:rx", self.path("src", "shared"))
        dst = self.path("parent", "dst")
        self.assertQuiet(self.run_tool(self.path("src"), dst))
        for rel in ("", "priv", "priv/inner", "shared"):
            with self.subTest(folder=rel):
                self.assertEqual(acls(os.path.join(dst, rel)),
                                 acls(os.path.join(self.path("src"), rel)))
                self.assertEqual(mode(os.path.join(dst, rel)),
                                 mode(os.path.join(self.path("src"), rel)))
        secret = os.path.join(dst, "priv", "inner", "secret.txt")
        self.assertEqual(read(secret), content_of("src/priv/inner/secret.txt"))
        self.assertFalse(self.readable_by(self.path("src", "priv", "inner", "secret.txt"), USER))
        self.assertFalse(self.readable_by(secret, USER))

    def test_folders_made_at_any_depth_below_a_setgid_folder_end_with_the_source_group(self):
        # mkdir passes a setgid folder's group and bit on to each folder
        # made below it, and on again below those.
        build(self.tmp, ["src/a/b/c/f.txt", "share/"])
        os.chmod(self.path("src", "a", "b"), 0o770)
        os.chown(self.path("share"), 0, SETGID_GROUP)
        os.chmod(self.path("share"), 0o2775)
        dst = self.path("share", "dst")
        self.assertQuiet(self.run_tool(self.path("src"), dst))
        # A re-run makes folders below folders that took the group.
        build(self.tmp, ["src/a/b/new/deeper/g.txt"])
        os.chmod(self.path("src", "a", "b", "new"), 0o750)
        self.assertQuiet(self.run_tool(self.path("src"), dst))
        for rel in ("", "a", "a/b", "a/b/c", "a/b/new", "a/b/new/deeper"):
            with self.subTest(folder=rel):
                made = os.lstat(os.path.join(dst, rel))
                source = os.lstat(os.path.join(self.path("src"), rel))
                self.assertEqual(made.st_gid, source.st_gid)
                self.assertEqual(stat.S_IMODE(made.st_mode), stat.S_IMODE(source.st_mode))

    def test_made_folders_end_with_their_source_lists_wherever_lists_were_inherited(self):
        # Dest folders made where a list was there to inherit (below a
        # folder with a default list, existing or made) and where none was:
        # each ends with exactly its Source folder's lists, with one worker
        # or several.
        build(self.tmp, ["src/plain/p.txt", "src/shared/s.txt", "dests/"])
        self.setfacl("-m", "u:1235:rx", self.path("src", "shared"))
        self.setfacl("-d", "-m", "u:1235:rx", self.path("src", "shared"))
        # Made after the default list: it inherits it, as does its child.
        build(self.tmp, ["src/shared/sub/deeper/t.txt", "src/plain/sub/u.txt"])
        folders = ["", "plain", "plain/sub", "shared", "shared/sub", "shared/sub/deeper"]
        for workers in ("1", "2"):
            for inherited in (False, True):
                with self.subTest(workers=workers, inherited=inherited):
                    dst = self.path("dests", "%s-%s" % (workers, inherited), "dst")
                    os.makedirs(os.path.dirname(dst))
                    if inherited:
                        self.setfacl("-d", "-m", "u:%d:rwx" % USER, os.path.dirname(dst))
                    result = self.run_tool(self.path("src"), dst,
                                           env={"HARDCLONE_WORKERS": workers})
                    self.assertQuiet(result)
                    for rel in folders:
                        self.assertEqual(acls(os.path.join(dst, rel)),
                                         acls(os.path.join(self.path("src"), rel)), rel)
                    self.assertNotEqual(acls(self.path("src", "shared", "sub", "deeper")), {})

    def test_a_run_killed_after_a_folder_took_its_list_leaves_it_closed_and_unfinished(self):
        # The access list sets a folder's permission bits. Killed once it
        # is written (at the owner that follows it), the folder still lets
        # only its owner in and bears the unfinished mark, though its group
        # is that of the setgid folder above, of which USER is a member; the
        # next run finishes it.
        self.need_strace()
        build(self.tmp, ["src/a/secret.txt", "share/"])
        os.chmod(self.path("src", "a"), 0o770)
        self.setfacl("-m", "u:1235:rwx,o::---", self.path("src", "a"))
        os.chown(self.path("share"), 0, USER)
        os.chmod(self.path("share"), 0o2775)
        dst = self.path("share", "dst")
        os.mkdir(dst)
        os.chmod(dst, 0o2755)  # an existing Dest that USER may look in
        secret = os.path.join(dst, "a", "secret.txt")
        killed = self.traced_one_worker("fchown", "signal=KILL:when=1", dst)
        self.assertNotEqual(killed.returncode, 0)
        self.assertIn("system.posix_acl_access", acls(os.path.join(dst, "a")))
        self.assertEqual(mode(os.path.join(dst, "a")) & 0o1777, 0o1700)
        self.assertEqual(os.lstat(os.path.join(dst, "a")).st_gid, USER)
        self.assertFalse(self.readable_by(secret, USER))
        self.assertQuiet(self.run_tool(self.path("src"), dst))
        made, source = os.lstat(os.path.join(dst, "a")), os.lstat(self.path("src", "a"))
        self.assertEqual((stat.S_IMODE(made.st_mode), made.st_gid, made.st_mtime_ns),
                         (stat.S_IMODE(source.st_mode), source.st_gid, source.st_mtime_ns))
        self.assertEqual(acls(os.path.join(dst, "a")), acls(self.path("src", "a")))
        self.assertFalse(self.readable_by(secret, USER))

    def test_a_folder_swapped_in_where_it_was_made_is_not_linked_into(self):
        # A Dest folder others may write in (its Source folder is 0777): a
        # folder the run makes there may be renamed away and another put in
        # its place before the run opens it. That one is not the run's: the
        # private files go into no folder of another user.
        self.need_strace()
        build(self.tmp, ["src/shared/pub.txt"])
        os.chmod(self.path("src", "shared"), 0o777)
        dst = self.path("dst")
        self.assertQuiet(self.run_tool(self.path("src"), dst))
        build(self.tmp, ["src/shared/priv/key.txt"])
        os.chmod(self.path("src", "shared", "priv"), 0o700)
        made = os.path.join(dst, "shared", "priv")

        def swap():  # as another user would, between the making and the opening
            for _ in range(1000):
                if os.path.isdir(made):
                    os.rename(made, made + ".moved")
                    os.mkdir(made)
                    os.chown(made, USER, USER)
                    return
                time.sleep(0.005)

        swapper = threading.Thread(target=swap)
        swapper.start()
        result = self.traced_one_worker("mkdirat", "delay_exit=1000000", dst)
        swapper.join()
        self.assertTrue(os.path.isdir(made + ".moved"))  # the swap happened
        self.assertEqual(os.listdir(made), [])
        self.assertEqual(os.stat(made).st_uid, USER)
        self.assertEqual(result.returncode, 11, result)

    def test_a_folder_another_user_made_first_where_others_may_make_names_is_not_linked_into(self):
        # A Dest folder others may make names in (its Source folder is 0777,
        # or 1777: the sticky bit keeps no one from making a new name).
        # Another user makes a folder there under the name a private Source
        # folder takes later: the next run links nothing into it. A folder
        # that its Source folder's owner owns, as a run as root leaves it,
        # is taken as before.
        for bits in (0o777, 0o1777):
            with self.subTest(mode=oct(bits)):
                try_command(["rm", "-rf", self.path("src"), self.path("dst")])
                build(self.tmp, ["src/shared/pub.txt", "src/shared/users/u.txt"])
                os.chmod(self.path("src", "shared"), bits)
                os.chown(self.path("src", "shared", "users"), USER, USER)
                dst = self.path("dst")
                self.assertQuiet(self.run_tool(self.path("src"), dst))
                self.assertEqual(os.stat(os.path.join(dst, "shared", "users")).st_uid, USER)
                planted = os.path.join(dst, "shared", "priv")
                os.mkdir(planted)
                os.chown(planted, USER, USER)
                build(self.tmp, ["src/shared/priv/key.txt", "src/shared/users/v.txt"])
                os.chmod(self.path("src", "shared", "priv"), 0o700)
                # The dry run foresees the refusal: the same line, no link.
                foreseen = self.run_tool("-n", self.path("src"), dst)
                self.assertEqual(foreseen.rc, 11, foreseen)
                self.assertIn(b"priv", foreseen.err)
                self.assertNotIn(b"priv", foreseen.out)
                self.assertIn(b"users/v.txt", foreseen.out)
                result = self.run_tool(self.path("src"), dst)
                self.assertEqual(result.rc, 11, result)
                self.assertEqual(result.err, foreseen.err)
                self.assertIn(b"priv", result.err)
                self.assertEqual(os.listdir(planted), [])
                self.assertEqual(os.lstat(self.path("src", "shared", "users", "v.txt")).st_ino,
                                 os.lstat(os.path.join(dst, "shared", "users", "v.txt")).st_ino)

    def test_folders_made_under_any_umask_are_usable_and_end_with_the_source_modes(self):
        files = ["src/a.txt", "src/open/b.txt", "src/closed/deep/c.txt", "src/ro/d.txt"]
        modes = {"": 0o755, "open": 0o755, "closed": 0o750, "closed/deep": 0o700, "ro": 0o555}
        for umask in (0o277, 0o777):
            with self.subTest(umask=oct(umask)):
                for name in ("src", "out"):
                    try_command(["chmod", "-R", "u+w", self.path(name)])
                    try_command(["rm", "-rf", self.path(name)])
                build(self.tmp, files + ["out/"])
                for rel, bits in sorted(modes.items(), key=lambda item: -len(item[0])):
                    os.chmod(os.path.join(self.path("src"), rel), bits)
                for path in (self.path("src"), self.path("out")):
                    try_command(["chown", "-R", "%d:%d" % (USER, USER), path])
                # Dest and a folder above it are made too.
                dst = self.path("out", "x", "dst")
                result = self.as_user([self.path("src"), dst], umask=umask)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                for rel in files:
                    self.assertEqual(os.lstat(self.path(rel)).st_ino,
                                     os.lstat(os.path.join(dst, rel[4:])).st_ino, rel)
                for rel, bits in modes.items():
                    self.assertEqual(mode(os.path.join(dst, rel)), bits, rel)
                self.assertEqual(mode(self.path("out", "x")) & 0o700, 0o700)

    def test_group_bits_for_a_group_that_could_not_be_given_are_cleared(self):
        build(self.tmp, ["src/team/t.txt", "src/open/o.txt", "parent/"])
        os.chmod(self.path("src", "team"), 0o770)
        os.chmod(self.path("src", "open"), 0o755)
        try_command(["chown", "-R", "%d:%d" % (USER, OTHER_GROUP), self.path("src")])
        # Folders made below a setgid parent take its group, not the Source's.
        os.chown(self.path("parent"), 0, SETGID_GROUP)
        os.chmod(self.path("parent"), 0o2777)
        dst = self.path("parent", "dst")
        result = self.as_user([self.path("src"), dst])
        self.assertEqual(result.returncode, 11, result.stderr)
        self.assertEqual(result.stderr.decode().count("\n"), 2, result.stderr)
        line = texts.FAILURE_LINES["attributes"] % (os.path.join(dst, "team"), "")
        self.assertIn(("hardclone: " + line).encode(), result.stderr)
        team = os.lstat(os.path.join(dst, "team"))
        self.assertEqual(team.st_gid, SETGID_GROUP)
        self.assertEqual(stat.S_IMODE(team.st_mode) & 0o2070, 0)
        # Group bits that give no more than others get stay.
        self.assertEqual(mode(os.path.join(dst, "open")), 0o755)
        for rel in ("team/t.txt", "open/o.txt"):
            self.assertEqual(os.lstat(self.path("src", rel)).st_ino,
                             os.lstat(os.path.join(dst, rel)).st_ino)


class StoppedRuns(OtherUsersCase):
    """A run stopped or killed at any moment, then a run to the end: every
    Dest folder has its Source folder's mode, owner and times."""

    def make_source(self, owner):
        # Long names: the trace holds several times what the tool keeps
        # before it writes, so a reader that stops holds the walk up.
        long = "-" + "n" * 200
        entries = ["src/t%d/s%d/f%d%s" % (i, j, k, long)
                   for i in range(16) for j in range(5) for k in range(10)]
        build(self.tmp, entries + ["src/t%d/g" % i for i in range(16)] + ["out/"])
        try_command(["chown", "-R", "%d:%d" % (owner, owner), self.path("src")])
        for n, rel in enumerate(folders_of(self.path("src"))):
            folder = os.path.join(self.path("src"), rel)
            os.chmod(folder, 0o751)
            os.utime(folder, ns=(1500000000123456789 + n, 1400000000987654321 + n * 1000))
        return [e[len("src/"):] for e in entries]

    def start(self, dst, uid=None, umask=0o022, workers=None):
        """The tool with its trace on a pipe that holds one page, so it is
        never more than a page of trace ahead of the reader."""
        reader, writer = os.pipe()
        fcntl.fcntl(writer, F_SETPIPE_SZ, 4096)
        env = self.t.base_env()
        # The trace of one worker is written as the walk goes, so the line
        # read tells how far the walk is; several workers' trace may lag.
        env["HARDCLONE_WORKERS"] = str(workers or 1)
        args = [self.binary] + ([] if workers else ["-v"]) + [self.path("src"), dst]
        proc = subprocess.Popen(args, stdout=writer, stderr=subprocess.DEVNULL, env=env,
                                cwd=self.tmp, preexec_fn=becoming(uid, uid, umask))
        os.close(writer)
        return proc, os.fdopen(reader, "rb")

    def stop_at_line(self, dst, line, sig, uid=None, umask=0o022):
        proc, trace = self.start(dst, uid, umask)
        with trace:
            for _ in range(line):
                self.assertTrue(trace.readline(), "the trace ended before line %d" % line)
            self.assertIsNone(proc.poll())
            proc.send_signal(sig)
            if sig != signal.SIGKILL:
                trace.read()  # a stopped run still writes its trace to the end
        proc.wait()

    def kill_when_made(self, dst, folders, workers):
        """Several workers, killed once Dest holds that many folders."""
        proc, trace = self.start(dst, workers=workers)
        with trace:
            while proc.poll() is None:
                try:
                    if len(os.listdir(dst)) >= folders:
                        break
                except OSError:
                    pass
            proc.kill()
            proc.wait()

    def finished(self, dst, owner):
        """The Dest folders that have their Source folder's attributes."""
        done = []
        for rel in folders_of(self.path("src")):
            try:
                made = os.lstat(os.path.join(dst, rel))
            except OSError:
                continue
            source = os.lstat(os.path.join(self.path("src"), rel))
            if (stat.S_IMODE(made.st_mode), made.st_uid, made.st_gid, made.st_mtime_ns) == (
                    0o751, owner, owner, source.st_mtime_ns):
                done.append(rel)
        return done

    def assertConverged(self, result, dst, files, owner):
        self.assertEqual((result.returncode, result.stderr), (0, b""), dst)
        self.assertEqual(sorted(self.finished(dst, owner)),
                         sorted(folders_of(self.path("src"))), dst)
        self.assertLinkedTree(self.path("src"), dst, files)
        for rel in files:
            self.assertEqual(read(self.path("src", rel)), content_of("src/" + rel))

    def rerun(self, dst, uid=None, umask=0o022):
        return subprocess.run([self.binary, self.path("src"), dst], env=self.t.base_env(),
                              cwd=self.tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=becoming(uid, uid, umask))

    def test_a_run_after_a_killed_or_stopped_one_gives_every_folder_its_attributes(self):
        files = self.make_source(SOURCE_OWNER)
        total = len(folders_of(self.path("src")))
        cases = [(signal.SIGKILL, 1), (signal.SIGKILL, 300), (signal.SIGKILL, 600),
                 (signal.SIGINT, 450), (signal.SIGTERM, 150), (signal.SIGHUP, 700)]
        for sig, line in cases:
            with self.subTest(signal=sig.name, line=line):
                dst = self.path("out", "%s-%d" % (sig.name, line))
                self.stop_at_line(dst, line, sig)
                # The run was cut: some folder is not finished yet.
                self.assertLess(len(self.finished(dst, SOURCE_OWNER)), total)
                self.assertConverged(self.rerun(dst), dst, files, SOURCE_OWNER)
        for folders in (1, 6, 12):
            with self.subTest(workers=2, folders=folders):
                dst = self.path("out", "workers-%d" % folders)
                self.kill_when_made(dst, folders, 2)
                self.assertConverged(self.rerun(dst), dst, files, SOURCE_OWNER)

    def test_a_user_under_an_odd_umask_finishes_what_a_killed_run_left(self):
        files = self.make_source(USER)
        for umask in (0o277, 0o777):
            for line in (1, 500):
                with self.subTest(umask=oct(umask), line=line):
                    dst = self.path("out", "%o-%d" % (umask, line))
                    os.chown(self.path("out"), USER, USER)
                    self.stop_at_line(dst, line, signal.SIGKILL, uid=USER, umask=umask)
                    self.assertConverged(self.rerun(dst, USER, umask), dst, files, USER)


class MirroredFolders(OtherUsersCase):
    """A mirror gives every Dest folder its Source folder's attributes; a
    run that is no mirror leaves a folder that was there as it is."""

    def test_a_mirror_gives_existing_folders_the_source_modes_owners_lists_and_times(self):
        build(self.tmp, ["src/priv/s.txt", "src/pub/p.txt", "src/pub/in/i.txt"])
        src, dst = self.path("src"), self.path("dst")
        self.assertQuiet(self.run_tool(src, dst))
        secret = os.path.join(dst, "priv", "s.txt")
        self.assertTrue(self.readable_by(secret, USER))
        # The Source changes after the first run; Dest gains what the
        # Source lacks.
        os.chmod(self.path("src", "priv"), 0o700)
        os.chown(self.path("src", "pub"), USER, OTHER_GROUP)
        self.setfacl("-m", "u:1235:rx", self.path("src", "pub"))
        self.setfacl("-d", "-m", "u:1235:rx", self.path("src", "pub"))
        self.setfacl("-m", "u:1236:rwx", os.path.join(dst, "pub", "in"))
        build(self.tmp, ["dst/pub/extra.txt"])
        for n, rel in enumerate(folders_of(src)):
            os.utime(os.path.join(src, rel), ns=(1600000000000000001 + n, 1300000000000000007 + n))
        # Without the mirror, folders that were there stay as they are.
        self.assertQuiet(self.run_tool(src, dst))
        self.assertEqual(mode(os.path.join(dst, "priv")), 0o755)
        self.assertTrue(self.readable_by(secret, USER))
        self.assertQuiet(self.run_tool("-m", src, dst))
        self.assertFalse(self.readable_by(secret, USER))
        self.assertFalse(os.path.exists(os.path.join(dst, "pub", "extra.txt")))
        for rel in folders_of(src):
            with self.subTest(folder=rel):
                a, b = os.lstat(os.path.join(src, rel)), os.lstat(os.path.join(dst, rel))
                self.assertEqual((stat.S_IMODE(b.st_mode), b.st_uid, b.st_gid, b.st_mtime_ns),
                                 (stat.S_IMODE(a.st_mode), a.st_uid, a.st_gid, a.st_mtime_ns))
                self.assertEqual(acls(os.path.join(dst, rel)), acls(os.path.join(src, rel)))
        for rel in ("priv/s.txt", "pub/p.txt", "pub/in/i.txt"):
            self.assertSameFile(os.path.join(src, rel), os.path.join(dst, rel))
            self.assertEqual(read(os.path.join(src, rel)), content_of("src/" + rel))
        # A mirror of an unchanged tree changes no folder.
        changed = {rel: os.lstat(os.path.join(dst, rel)).st_ctime_ns for rel in folders_of(dst)}
        self.assertQuiet(self.run_tool("-m", src, dst))
        self.assertEqual({rel: os.lstat(os.path.join(dst, rel)).st_ctime_ns
                          for rel in folders_of(dst)}, changed)

    def test_a_mirror_killed_before_the_end_leaves_no_folder_more_open_than_its_source(self):
        # A folder that was there is linked into before it takes its Source
        # folder's mode. Where that mode is closer, a new file must not sit
        # in the wider folder: the run is killed at the first time it gives
        # (after the folder's files are linked), and USER may read nothing
        # new, then or after a run that is no mirror.
        self.need_strace()
        cases = [("priv", 0o755, 0o700), ("priv", 0o777, 0o750), ("", 0o775, 0o750)]
        for rel, before, after in cases:
            with self.subTest(folder=rel, before=oct(before), after=oct(after)):
                try_command(["rm", "-rf", self.path("src"), self.path("dst")])
                build(self.tmp, ["src/priv/old.txt"])
                src, dst = self.path("src"), self.path("dst")
                os.chmod(os.path.join(src, rel), before)
                self.assertQuiet(self.run_tool(src, dst))
                self.assertEqual(mode(os.path.join(dst, rel)), before)
                os.chmod(os.path.join(src, rel), after)
                build(self.tmp, [os.path.join("src", rel, "new.txt")])
                new = os.path.join(dst, rel, "new.txt")
                killed = self.traced_one_worker("utimensat", "signal=KILL:when=1", dst, ["-m"])
                self.assertNotEqual(killed.returncode, 0)
                self.assertTrue(os.path.lexists(new))  # killed once it was linked
                self.assertEqual(mode(os.path.join(dst, rel)) & 0o077 & ~after, 0)
                self.assertFalse(self.readable_by(new, USER))
                self.assertQuiet(self.run_tool(src, dst))
                self.assertFalse(self.readable_by(new, USER))
                self.assertQuiet(self.run_tool("-m", src, dst))
                self.assertEqual(mode(os.path.join(dst, rel)), after)
                self.assertSameFile(os.path.join(src, rel, "new.txt"), new)

    def test_a_mirror_killed_before_the_end_leaves_no_user_a_list_entry_the_source_dropped(self):
        # The Source folder's list let USER in; it goes, and a new file comes.
        # The mirror takes the entry from the Dest folder before it links the
        # file: killed just after the link, USER may read nothing new.
        self.need_strace()
        build(self.tmp, ["src/priv/old.txt"])
        src, dst = self.path("src"), self.path("dst")
        priv = os.path.join(src, "priv")
        os.chmod(priv, 0o750)
        self.setfacl("-m", "u:%d:rx" % USER, priv)
        self.assertQuiet(self.run_tool(src, dst))
        self.assertTrue(self.readable_by(os.path.join(dst, "priv", "old.txt"), USER))
        self.setfacl("-b", priv)
        build(self.tmp, ["src/priv/new.txt"])
        new = os.path.join(dst, "priv", "new.txt")
        env = dict(self.t.base_env(), HARDCLONE_WORKERS="1")
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        run = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=linkat", "-e",
             "inject=linkat:delay_exit=1000000", self.binary, "-m", src, dst],
            env=env, cwd=self.tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.monotonic() + 30
        while not os.path.lexists(new) and run.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        os.killpg(run.pid, signal.SIGKILL)
        run.wait()
        self.assertTrue(os.path.lexists(new))  # killed once it was linked
        self.assertFalse(self.readable_by(new, USER))
        self.assertQuiet(self.run_tool("-m", src, dst))
        self.assertNotIn("system.posix_acl_access", os.listxattr(os.path.join(dst, "priv")))
        self.assertEqual(mode(os.path.join(dst, "priv")), 0o750)
        self.assertSameFile(os.path.join(src, "priv", "new.txt"), new)
