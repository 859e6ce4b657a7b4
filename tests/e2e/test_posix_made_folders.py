"""Native build: the attributes of the folders the walk makes, and folders
made under another user's odd umask."""

import os
import stat
import subprocess

import texts
from support import PosixCase, build, content_of, read, try_command

USER = 1234  # a user without a group of its own here, who may look in
OTHER_GROUP = 60  # a group that USER is no member of
SETGID_GROUP = 70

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


class MadeFolders(PosixCase):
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
        def become():
            os.umask(umask)
            os.setgroups([])
            os.setgid(gid)
            os.setuid(USER)
        return subprocess.run([self.binary] + args, env=self.t.base_env(), cwd=self.tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=become)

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
