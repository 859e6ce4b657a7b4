"""Native build: failure lines that say what failed, other mounts below the
Source, and the bytes of the summary.

Each case asserts the exit code, the exact bytes of both streams, and that
nothing outside the named Dest changed.
"""

import os
import re
import shutil
import stat

import texts
from support import PosixCase, build, listing, snapshot, write

ENGLISH = {"LC_ALL": "C.UTF-8"}
MOUNT_FAILS = ("hardclone: cannot link the files of folder '%s': another file system is "
               "mounted there (--one-file-system skips it)\n")
SKIPPED = "hardclone: skipping folder '%s': it is on another file system\n"


class FailureVerbs(PosixCase):
    """What failed, and both names as the user wrote them."""

    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt"])

    def check(self, args, rc, err, env=ENGLISH, dest="dst", **kwargs):
        outside = snapshot(self.path("src"))
        result = self.t.run(args, cwd=self.tmp, env=env, **kwargs)
        self.assertEqual((result.rc, result.out, result.err), (rc, b"", err.encode()))
        self.assertEqual(snapshot(self.path("src")), outside)
        self.assertEqual(sorted(listing(self.tmp)), sorted(["src", dest]))
        return result

    def test_each_failure_line_says_what_failed(self):
        def folder_in_the_way():
            build(self.tmp, ["dst/a.txt/"])

        def file_in_the_way():
            build(self.tmp, ["dst/"])
            write(self.path("dst", "sub"), b"in the way\n")

        cases = [
            (folder_in_the_way, ["src", "dst"],
             "hardclone: cannot replace 'dst/a.txt' with a link to 'src/a.txt': "
             "Is a directory\nhardclone: 1 item failed\n"),
            (folder_in_the_way, ["./src/a.txt", "dst/"],
             "hardclone: cannot replace 'dst/a.txt' with a link to './src/a.txt': "
             "Is a directory\nhardclone: 1 item failed\n"),
            (file_in_the_way, ["src", "./dst"],
             "hardclone: cannot make folder './dst/sub': Not a directory\n"
             "hardclone: 2 items failed\n"),
        ]
        for prepare, args, err in cases:
            with self.subTest(args=args):
                shutil.rmtree(self.path("dst"), ignore_errors=True)
                prepare()
                self.check(args, 11, err)

    def test_a_link_refused_names_the_new_name_then_the_source(self):
        build(self.tmp, ["dst/"])
        self.make_immutable(self.path("dst"))
        self.check(["src", "dst"], 11,
                   "hardclone: cannot link 'dst/a.txt' to 'src/a.txt': Operation not permitted\n"
                   "hardclone: cannot make folder 'dst/sub': Operation not permitted\n"
                   "hardclone: 3 items failed\n")
        # In the user's language, the names in the same places.
        line = texts.FAILURE_LINES["link"] % ("dst/a.txt", "src/a.txt", "")
        result = self.t.run(["src/a.txt", "dst/"], cwd=self.tmp)
        self.assertEqual(result.rc, 11)
        self.assertTrue(result.err.decode().startswith("hardclone: " + line), result.err)

    def test_a_removal_refused_says_so(self):
        build(self.tmp, ["dst/extra/e.txt"])
        self.make_immutable(self.path("dst", "extra"))
        self.check(["-m", "src", "dst"], 11,
                   "hardclone: cannot remove 'dst/extra/e.txt': Operation not permitted\n"
                   "hardclone: 1 item failed\n")

    def test_a_folder_that_cannot_be_read_says_so(self):
        # Root reads every folder: the tool runs without that power.
        setpriv = shutil.which("setpriv")
        if os.geteuid() != 0 or setpriv is None:
            self.skipTest("needs root and setpriv to drop the power to read every folder")
        os.chmod(self.path("src", "sub"), 0)
        self.addCleanup(os.chmod, self.path("src", "sub"), 0o755)
        result = self.check(["--bounding-set=-dac_override,-dac_read_search", self.t.binary,
                             "src", "dst"], 11,
                            "hardclone: cannot read folder 'src/sub': Permission denied\n"
                            "hardclone: 1 item failed\n", binary=setpriv)
        self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))


class MountsBelowSource(PosixCase):
    """Another file system mounted in a Source folder: no link can reach Dest
    from there. One failure line for the folder, or with --one-file-system
    one skip line on standard error, which is no failure."""

    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt", "src/sub/m/"])
        self.mount_tmpfs(self.path("src", "sub", "m"))
        build(self.path("src", "sub", "m"), ["f1.txt", "f2.txt", "deep/f3.txt"])

    def run_case(self, args, env=None, made=True):
        src = snapshot(self.path("src"))
        shutil.rmtree(self.path("dst"), ignore_errors=True)
        result = self.t.run(args, cwd=self.tmp, env=dict(ENGLISH, **(env or {})))
        self.assertEqual(snapshot(self.path("src")), src)
        self.assertEqual(sorted(listing(self.tmp)), ["dst", "src"] if made else ["src"])
        return result

    def assertLinkedAroundTheMount(self):
        self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))
        self.assertSameFile(self.path("src", "sub", "b.txt"), self.path("dst", "sub", "b.txt"))
        self.assertEqual(listing(self.path("dst", "sub", "m")), [])

    def test_one_line_for_the_mount_or_one_skip(self):
        cases = [
            (["src", "dst"], {}, 11, MOUNT_FAILS % "src/sub/m" + "hardclone: 1 item failed\n"),
            (["src", "dst"], {"HARDCLONE_WORKERS": "4"}, 11,
             MOUNT_FAILS % "src/sub/m" + "hardclone: 1 item failed\n"),
            ([self.path("src"), "dst/"], {}, 11,
             MOUNT_FAILS % self.path("src", "sub", "m") + "hardclone: 1 item failed\n"),
            (["--one-file-system", "src", "dst"], {}, 0, SKIPPED % "src/sub/m"),
            (["--one-file-system", "src", "dst"], {"HARDCLONE_WORKERS": "4"}, 0,
             SKIPPED % "src/sub/m"),
            (["./src", "dst", "--one-file-system"], {}, 0, SKIPPED % "./src/sub/m"),
        ]
        for args, env, rc, err in cases:
            with self.subTest(args=args, env=env):
                result = self.run_case(args, env)
                self.assertEqual((result.rc, result.out, result.err), (rc, b"", err.encode()))
                self.assertLinkedAroundTheMount()

    def test_a_bind_mount_of_the_same_file_system_counts_as_another_mount(self):
        build(self.tmp, ["elsewhere/e.txt", "src/sub/bound/"])
        self.bind_mount(self.path("elsewhere"), self.path("src", "sub", "bound"))
        shutil.rmtree(self.path("elsewhere"))  # the bind mount keeps it reachable
        for extra, rc, line in [([], 11, MOUNT_FAILS), (["--one-file-system"], 0, SKIPPED)]:
            with self.subTest(extra=extra):
                result = self.run_case(extra + ["src/sub", "dst"])
                lines = sorted(result.err.decode().splitlines(True))
                expected = sorted([line % "src/sub/bound", line % "src/sub/m"]
                                  + (["hardclone: 2 items failed\n"] if rc else []))
                self.assertEqual((result.rc, result.out, lines), (rc, b"", expected))
                self.assertEqual(listing(self.path("dst", "bound")), [])

    def test_dry_run_and_trace_skip_it_too(self):
        result = self.run_case(["-n", "--one-file-system", "src", "dst"], made=False)
        self.assertEqual((result.rc, result.err), (0, (SKIPPED % "src/sub/m").encode()))
        self.assertNotIn(b"f1.txt", result.out)
        self.assertIn(b"link sub/b.txt\n", result.out)
        result = self.run_case(["-v", "--one-file-system", "src", "dst"])
        self.assertEqual((result.rc, result.err), (0, (SKIPPED % "src/sub/m").encode()))
        self.assertNotIn(b"f1.txt", result.out)
        self.assertLinkedAroundTheMount()

    def test_a_mirror_removes_nothing_in_a_skipped_folder(self):
        build(self.tmp, ["dst/sub/m/kept.txt"])
        src = snapshot(self.path("src"))
        result = self.t.run(["-m", "--one-file-system", "src", "dst"], cwd=self.tmp, env=ENGLISH)
        self.assertEqual((result.rc, result.out, result.err),
                         (0, b"", (SKIPPED % "src/sub/m").encode()))
        self.assertEqual(listing(self.path("dst", "sub", "m")), ["kept.txt"])
        self.assertEqual(snapshot(self.path("src")), src)

    def test_a_skipped_folder_is_finished_and_the_check_skips_it_too(self):
        # The folder made for the mount takes the mount's mode, and no run
        # after leaves it unfinished; the check leaves it out as well.
        os.chmod(self.path("src", "sub", "m"), 0o751)
        for workers in ("1", "2"):
            with self.subTest(workers=workers):
                env = {"HARDCLONE_WORKERS": workers}
                result = self.run_case(["--one-file-system", "src", "dst"], env)
                self.assertEqual((result.rc, result.err), (0, (SKIPPED % "src/sub/m").encode()))
                self.assertEqual(stat.S_IMODE(os.lstat(self.path("dst", "sub", "m")).st_mode),
                                 0o751)
                check = self.t.run(["-k", "--one-file-system", "src", "dst"], cwd=self.tmp,
                                   env=dict(ENGLISH, **env))
                self.assertEqual((check.rc, check.err), (0, (SKIPPED % "src/sub/m").encode()))

    def test_japanese_lines(self):
        result = self.t.run(["--one-file-system", "src", "dst2"], cwd=self.tmp)
        self.assertEqual((result.rc, result.out, result.err.decode()),
                         (0, b"", "hardclone: " + texts.SKIPPED_MOUNT % "src/sub/m" + "\n"))
        result = self.t.run(["src", "dst3"], cwd=self.tmp)
        line = texts.FAILURE_LINES["mount"] % ("src/sub/m", texts.REASON_OTHER_MOUNT)
        self.assertEqual((result.rc, result.out, result.err.decode()),
                         (11, b"", "hardclone: %s\nhardclone: %s\n"
                          % (line, texts.FAILED_COUNT % 1)))


class SummaryBytes(PosixCase):
    """--stats: the bytes that now have a second name are the sizes of the
    files that gained one (replaced names too), not of those already linked."""

    def test_bytes_of_the_files_that_gained_a_name(self):
        build(self.tmp, ["src/sub/"])
        write(self.path("src", "big.bin"), b"x" * 100000)
        write(self.path("src", "sub", "small.txt"), b"y" * 234)
        write(self.path("src", "sub", "other.txt"), b"z" * 5)
        summary = re.compile(rb"(\d+) folders? made, (\d+) files? linked, (\d+) files? already "
                             rb"linked, (\d+) files? replaced, 0 entries removed, 0 failures, "
                             rb"(\d+) bytes? with a second name, \d+\.\d s\n")
        # A first run, a re-run, a re-run after one name was replaced by
        # another file; one worker and four.
        for workers in ["1", "4"]:
            cases = [(None, (b"2", b"3", b"0", b"0", b"100239")),
                     (None, (b"0", b"0", b"3", b"0", b"0")),
                     ("other.txt", (b"0", b"1", b"2", b"1", b"5"))]
            shutil.rmtree(self.path("dst"), ignore_errors=True)
            for replaced, counts in cases:
                with self.subTest(workers=workers, replaced=replaced):
                    if replaced:
                        os.unlink(self.path("dst", "sub", replaced))
                        write(self.path("dst", "sub", replaced), b"another file\n")
                    src = snapshot(self.path("src"))
                    result = self.t.run(["--stats", "src", "dst"], cwd=self.tmp,
                                        env=dict(ENGLISH, HARDCLONE_WORKERS=workers))
                    self.assertEqual((result.rc, result.out), (0, b""), result.err)
                    found = summary.fullmatch(result.err)
                    self.assertIsNotNone(found, result.err)
                    self.assertEqual(found.groups(), counts)
                    self.assertEqual(snapshot(self.path("src")), src)
                    self.assertEqual(sorted(listing(self.tmp)), ["dst", "src"])
