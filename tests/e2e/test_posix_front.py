"""Native build: a front end without surprises for scripts and terminals.

Each table asserts the exit code, the exact bytes of each stream, and that
nothing outside the named Dest changed (a snapshot of the test's folder).
"""

import os
import subprocess

import texts
from support import PosixCase, build, listing, shell_quoted, snapshot

ENGLISH = {"LC_ALL": "C.UTF-8"}


def err_lines(*lines, hint=False):
    """Lines on standard error after the program's name; the hint line last."""
    text = "".join("hardclone: %s\n" % line for line in lines)
    if hint:
        text += texts.hint_line() + "\n"
    return text.encode("utf-8", "surrogateescape")


class Operands(PosixCase):
    def setUp(self):
        super().setUp()
        build(self.tmp, ["photos/p.jpg", "videos/v.mp4", "a/x/one.txt", "b/x/two.txt",
                         "a/f.txt", "b/f.txt", "D/keep.txt", "-d/user.txt", "-m/mine.txt"])

    def assertRefusedUnchanged(self, args, rc, err):
        before = snapshot(self.tmp)
        result = self.run_tool(*args)
        self.assertEqual((result.rc, result.out, result.err), (rc, b"", err))
        self.assertEqual(snapshot(self.tmp), before)

    def test_an_empty_operand_is_an_error_naming_it(self):
        # The shell passes "" for an unset variable: never skipped, so that
        # the last Source cannot become Dest.
        source, dest = err_lines(texts.EMPTY_SOURCE), err_lines(texts.EMPTY_DEST)
        cases = [
            (["-m", "photos", "videos", ""], dest),
            (["-d", "photos", "videos", ""], dest),
            (["photos", ""], dest),
            (["", "photos"], source),
            (["", "D"], source),
            (["photos", "", "D"], source),
            ([""], source),
            (["-t", "", "photos"], dest),
        ]
        for args, err in cases:
            with self.subTest(args=args):
                self.assertRefusedUnchanged(args, 2, err)

    def test_two_jobs_for_one_dest_path_are_refused(self):
        cases = [
            (["-m", "a/x", "b/x", "D"], ("a/x", "b/x", "D/x")),
            (["a/x", "b/x", "D"], ("a/x", "b/x", "D/x")),
            (["-d", "a/x", "photos", "b/x", "D/"], ("a/x", "b/x", "D/x")),
            (["a/f.txt", "b/f.txt", "D"], ("a/f.txt", "b/f.txt", "D/f.txt")),
            (["-t", "D", "a/x", "b/x"], ("a/x", "b/x", "D/x")),
            (["a/x", "a/x", "D"], ("a/x", "a/x", "D/x")),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                self.assertRefusedUnchanged(args, 2, err_lines(texts.SAME_DEST % named))

    def test_an_operand_is_never_both_dest_and_a_switch(self):
        # Run from a folder holding "-d" and "-m": as options they leave
        # Dest unnamed (code 12); after "--" they are folders, linked into
        # and never removed.
        for switch in ("-d", "-m"):
            with self.subTest(switch=switch):
                before = snapshot(self.tmp)
                result = self.run_tool("photos", switch)
                self.assertEqual(result.out, b"")
                self.assertEqual((result.rc, result.err),
                                 (12, err_lines(texts.MESSAGES[12], hint=True)))
                self.assertEqual(snapshot(self.tmp), before)
        result = self.run_tool("photos", "--", "-d")
        self.assertEqual((result.rc, result.out, result.err), (0, b"", b""))
        self.assertEqual(listing(self.path("-d")), ["p.jpg", "user.txt"])
        self.assertSameFile(self.path("photos", "p.jpg"), self.path("-d", "p.jpg"))

    def test_target_options_and_extra_operands(self):
        before = snapshot(self.tmp)
        cases = [
            (["-t", "T1", "a/f.txt", "photos"], ["T1/f.txt", "T1/photos/p.jpg"]),
            (["--target-directory=T2", "photos"], ["T2/photos/p.jpg"]),
            (["-T", "a/f.txt", "T3"], ["T3"]),
            (["--no-target-directory", "photos", "T4"], ["T4/p.jpg"]),
        ]
        sources = {"T1/f.txt": "a/f.txt", "T1/photos/p.jpg": "photos/p.jpg",
                   "T2/photos/p.jpg": "photos/p.jpg", "T3": "a/f.txt", "T4/p.jpg": "photos/p.jpg"}
        for args, made in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args)  # no input: a question would cancel
                self.assertEqual((result.rc, result.out, result.err), (0, b"", b""))
                for rel in made:
                    self.assertSameFile(self.path(sources[rel]), self.path(rel))
        self.assertTrue(os.path.isfile(self.path("T3")))
        for rel, entry in before.items():
            self.assertEqual(snapshot(self.tmp)[rel], entry)
        before = snapshot(self.tmp)
        self.assertRefusedUnchanged(["-T", "a/f.txt", "b/f.txt", "T5"], 2,
                                    err_lines("余分なオペランド 'T5' があります。", hint=True))
        self.assertRefusedUnchanged(["-T", "-t", "T6", "a/f.txt"], 2, err_lines(
            "--target-directory (-t) と --no-target-directory (-T) は同時に指定できません。",
            hint=True))
        self.assertEqual(snapshot(self.tmp), before)

    def test_a_mask_that_matches_nothing_makes_nothing(self):
        cases = ["photos/nomatch*.zz", "photos/*.JPG", "a/?"]  # "a/x" is a folder
        for mask in cases:
            with self.subTest(mask=mask):
                self.assertRefusedUnchanged([mask, "M"], 4, err_lines(texts.NO_MATCH % mask))


class Names(PosixCase):
    """Names with controls: quoted as GNU tools quote them, one line each."""

    def setUp(self):
        super().setUp()
        self.odd = [b"new\nline.txt", b"\x1b[31mred.txt", b"bad\xffbyte.txt", b"it's.txt"]
        build(os.fsencode(self.path("src")), self.odd + [b"plain.txt"])

    def test_dry_run_and_trace_keep_each_name_on_its_line(self):
        quoted = ["'new'$'\\n''line.txt'", "''$'\\E''[31mred.txt'", "'bad'$'\\377''byte.txt'",
                  "'it'\\''s.txt'"]
        quoted[1] = "$'\\E''[31mred.txt'"
        result = self.run_tool("-n", "src", "dst")
        self.assertEqual((result.rc, result.err), (0, b""))
        lines = result.out.decode().split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual(sorted(lines[:-1]),
                         sorted(["mkdir " + self.path("dst"), "link plain.txt", "link it's.txt"]
                                + ["link " + q for q in quoted[:3]]))
        self.assertFalse(os.path.exists(self.path("dst")))
        result = self.run_tool("-v", "src", "dst")
        self.assertEqual((result.rc, result.err), (0, b""))
        shown = result.out.decode().split("\n")
        for q in quoted[:3]:
            self.assertIn("  " + q, shown)
        self.assertNotIn(b"\x1b", result.out)

    def test_null_ends_dry_run_lines_and_keeps_names_raw(self):
        result = self.run_tool("-n0", "src", "dst")
        self.assertEqual((result.rc, result.err), (0, b""))
        self.assertTrue(result.out.endswith(b"\0"))
        entries = result.out[:-1].split(b"\0")
        self.assertEqual(sorted(entries),
                         sorted([b"mkdir " + os.fsencode(self.path("dst")), b"link plain.txt"]
                                + [b"link " + n for n in self.odd]))
        self.assertFalse(os.path.exists(self.path("dst")))

    def test_failure_lines_quote_the_name(self):
        os.makedirs(os.fsencode(self.path("dst", "new\nline.txt")))  # a folder in the way
        result = self.run_tool("src", "dst")
        self.assertEqual((result.rc, result.out), (11, b""))
        lines = result.err.split(b"\n")
        self.assertEqual(len(lines), 3, result.err)
        quoted = shell_quoted("dst/new\nline.txt")  # as Dest was written
        line = texts.FAILURE_LINES["replace"] % (quoted, shell_quoted("src/new\nline.txt"), "")
        self.assertTrue(lines[0].decode().startswith("hardclone: " + line), lines[0])


class Output(PosixCase):
    """A standard output that cannot be written fails the run."""

    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt"])

    def run_into(self, stdout, *args):
        env = self.t.base_env()
        env.update(ENGLISH)
        with open(stdout, "wb") as out:
            proc = subprocess.run([self.t.binary] + list(args), cwd=self.tmp, env=env,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE)
        return proc.returncode, proc.stderr

    def test_a_full_disk_is_a_failure(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        reason = b"hardclone: write error: No space left on device\n"
        cases = [(["--help"], 2), (["--version"], 2), (["-n", "src", "dst"], 11),
                 (["-v", "src", "dst"], 11)]
        for args, rc in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_into("/dev/full", *args), (rc, reason))
        self.assertSameFile(self.path("src", "sub", "b.txt"), self.path("dst", "sub", "b.txt"))
        self.assertEqual(self.run_into(os.devnull, "--help"), (0, b""))
