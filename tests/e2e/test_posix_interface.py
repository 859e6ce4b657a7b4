"""Native build: the interface a Linux user expects.

Options parsed the GNU way, messages in English by default and in Japanese
under a Japanese locale, errors on standard error naming the operand, a Dest
ending in "/" taken as a folder, and operands taken literally.
"""

import os

import texts
from support import PosixCase, build, listing, snapshot

ENGLISH = {"LC_ALL": "C.UTF-8"}
HINT = b"Try 'hardclone --help'.\n"


class Options(PosixCase):
    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt", "dst/old.txt", "-name.txt"])

    def run_english(self, *args, **kwargs):
        return self.t.run(args, cwd=self.tmp, env=ENGLISH, **kwargs)

    def test_switches_in_any_form_and_place(self):
        # Each row: arguments, then whether the trace shows and Dest was cleared.
        cases = [
            (["-vd", "src", "dst"], True, True),
            (["-v", "-d", "src", "dst"], True, True),
            (["src", "dst", "-vd"], True, True),
            (["src", "-d", "dst", "--verbose"], True, True),
            (["--verbose", "--delete", "src", "dst"], True, True),
            (["--delete", "src", "dst"], False, True),
            (["--verbose", "src", "dst"], True, False),
            (["src", "dst"], False, False),
        ]
        for args, verbose, cleared in cases:
            with self.subTest(args=args):
                build(self.tmp, ["dst/old.txt"])
                result = self.run_english(*args)
                self.assertEqual((result.rc, result.err), (0, b""))
                self.assertEqual(result.out.startswith(b"hardclone version1.00\n"), verbose)
                self.assertEqual(os.path.exists(self.path("dst", "old.txt")), not cleared)
                self.assertSameFile(self.path("src", "sub", "b.txt"),
                                    self.path("dst", "sub", "b.txt"))

    def test_double_dash_ends_the_options(self):
        result = self.run_english("--", "-name.txt", "dst")
        self.assertEqual((result.rc, result.out, result.err), (0, b"", b""))
        self.assertSameFile(self.path("-name.txt"), self.path("dst", "-name.txt"))

    def test_unknown_option_is_refused_before_anything_is_done(self):
        cases = [(["--frobnicate", "src", "new"], "--frobnicate"),
                 (["src", "new", "--frobnicate"], "--frobnicate"),
                 (["-z", "src", "new"], "-z"),
                 (["-vz", "src", "new"], "-z"),
                 (["--verbose=yes", "src", "new"], "--verbose=yes")]
        for args, named in cases:
            with self.subTest(args=args):
                before = snapshot(self.tmp)
                result = self.run_english(*args)
                expected = b"hardclone: unknown option '%s'\n" % named.encode() + HINT
                self.assertEqual((result.rc, result.out, result.err), (2, b"", expected))
                self.assertEqual(snapshot(self.tmp), before)

    def test_help_and_version_exit_zero_on_standard_output(self):
        for args in (["-h"], ["--help"], ["-h", "src", "dst"]):
            with self.subTest(args=args):
                result = self.run_english(*args)
                self.assertEqual((result.rc, result.err), (0, b""))
                # GNU layout: usage first, --help and --version the last
                # options, then the exit status and where to report bugs.
                self.assertTrue(result.out.startswith(b"Usage: hardclone "), result.out)
                lines = result.out.decode().splitlines()
                options = [line.split()[1 if line.startswith("  -") and "," in line else 0]
                           for line in lines if line.startswith(("  -", "      --"))]
                self.assertEqual(options[-2:], ["--help", "--version"])
                for option in ("--verbose", "--trash", "--delete", "--quiet", "--progress",
                               "--stats", "--null", "--one-file-system", "--mirror"):
                    self.assertTrue(any(o.startswith(option) for o in options), option)
                self.assertLess(lines.index("Exit status:"), len(lines) - 1)
                self.assertTrue(lines[-1].startswith("Report bugs "), lines[-1])
                self.assertIn("  HARDCLONE_WORKERS  how many folders are walked at once (a number)",
                              lines)
        result = self.run_english("--version")
        self.assertEqual((result.rc, result.err), (0, b""))
        lines = result.out.decode().splitlines()
        self.assertEqual(lines[:2], ["hardclone 1.00",
                                     "Copyright (C) 2026 the hardclone developers."])
        self.assertTrue(lines[2].startswith("License: MIT"), lines)
        self.assertEqual(listing(self.path("dst")), ["old.txt"])

    def test_an_ambiguous_long_option_lists_what_it_could_be(self):
        before = snapshot(self.tmp)
        result = self.run_english("--ver", "src", "new")
        expected = (b"hardclone: option '--ver' is ambiguous; possibilities: '--verbose' "
                    b"'--version'\n" + HINT)
        self.assertEqual((result.rc, result.out, result.err), (2, b"", expected))
        self.assertEqual(snapshot(self.tmp), before)


class EnglishErrors(PosixCase):
    """Under a locale that is not Japanese: English, on standard error."""

    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/sub/b.txt", "dst/"])

    def test_each_error_names_its_operands(self):
        # The hint follows a command line wrong as written (2 and 12) only.
        cases = [
            (2, [], "no Source given"),
            (2, ["-v"], "no Source given"),
            (12, ["-m", "src"], "-c, -d and -m need a named Dest"),
            (3, ["gone/*.txt", "dst"], "cannot find the folder of 'gone/*.txt'"),
            (4, ["srcc"], "cannot find Source 'srcc'"),
            (4, ["src/a.txt", "src/none.txt", "dst"], "cannot find Source 'src/none.txt'"),
            (8, ["src", "src/"], "'src' and 'src/' are the same folder"),
            (8, ["src", "src/sub/.."], "'src' and 'src/sub/..' are the same folder"),
            (9, ["src/a.txt", "src"], "'src/a.txt' and 'src' are the same file"),
            (10, ["-d", "src/sub", "src"],
             "removing 'src' would remove Source 'src/sub' as well; nothing was done"),
        ]
        for code, args, message in cases:
            with self.subTest(args=args):
                before = snapshot(self.tmp)
                result = self.t.run(args, cwd=self.tmp, env=ENGLISH)
                expected = (b"hardclone: " + message.encode() + b"\n"
                            + (HINT if code in (2, 12) else b""))
                self.assertEqual((result.rc, result.out, result.err), (code, b"", expected))
                self.assertEqual(snapshot(self.tmp), before)

    def test_failure_lines_name_the_path_and_the_reason(self):
        build(self.tmp, ["dst/a.txt/"])  # a folder where the link should go
        result = self.t.run(["src", "dst"], cwd=self.tmp, env=ENGLISH)
        path = "dst/a.txt"  # as the user wrote Dest, not the full path
        self.assertEqual(result.rc, 11)
        self.assertEqual(result.out, b"")
        lines = result.err.decode().splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith(
            "hardclone: cannot replace '%s' with a link to 'src/a.txt': " % path), lines)
        self.assertEqual(lines[1], "hardclone: 1 item failed")

    def test_cancelled_question_on_standard_error(self):
        result = self.t.run(["src/a.txt", "dst/new"], cwd=self.tmp, env=ENGLISH, stdin=b"c\n")
        expected = ("hardclone: is '%s' a file or a directory?\n"
                    "file, directory, or cancel? (F/D/C):\nhardclone: cancelled\n"
                    % self.path("dst", "new")).encode()
        self.assertEqual((result.rc, result.out, result.err),
                         (texts.CANCEL_EXIT, b"", expected))

    def test_verbose_trace_stays_on_standard_output(self):
        result = self.t.run(["-v", "src/a.txt", "dst"], cwd=self.tmp, env=ENGLISH)
        self.assertEqual((result.rc, result.err), (0, b""))
        self.assertEqual(result.out.decode().splitlines(),
                         ["hardclone version1.00", "", "From: " + self.path("src"),
                          "To  : " + self.path("dst"), "", "  a.txt"])


class JapaneseErrors(PosixCase):
    """Under a Japanese locale the tool's Japanese texts, byte for byte."""

    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/a.txt", "dst/"])

    def test_messages_carry_the_japanese_text_and_the_operand(self):
        cases = [(4, ["srcc"], "'srcc': " + texts.MESSAGES[4]),
                 (8, ["src", "src/"], "'src', 'src/': " + texts.MESSAGES[8]),
                 (2, ["-v"], texts.MESSAGES[2])]
        for code, args, message in cases:
            with self.subTest(args=args):
                result = self.t.run(args, cwd=self.tmp)
                hint = (texts.hint_line() + "\n").encode() if code == 2 else b""
                expected = b"hardclone: " + message.encode() + b"\n" + hint
                self.assertEqual((result.rc, result.out, result.err), (code, b"", expected))

    def test_usage_screen_keeps_the_japanese_lines(self):
        result = self.t.run(["--help"], cwd=self.tmp)
        self.assertEqual((result.rc, result.err), (0, b""))
        self.assertEqual(result.out.decode().splitlines(), texts.posix_help_lines())


class LiteralOperands(PosixCase):
    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/a.txt", "src/50%HOME%.txt", "src/%PATH%/b.txt"])

    def test_dest_ending_in_slash_is_a_folder(self):
        for dest in ("newdir/", "deeper/new/dir/"):
            with self.subTest(dest=dest):
                result = self.t.run(["src/a.txt", dest], cwd=self.tmp, stdin=b"f")
                self.assertEqual((result.rc, result.out, result.err), (0, b"", b""))
                self.assertEqual(listing(self.path(dest)), ["a.txt"])
                self.assertSameFile(self.path("src", "a.txt"), self.path(dest, "a.txt"))

    def test_percent_is_an_ordinary_character(self):
        env = {"HOME": "/nonexistent-home", "PATH": os.environ.get("PATH", "/usr/bin")}
        result = self.t.run(["src/50%HOME%.txt", "%HOME%/"], cwd=self.tmp, env=env)
        self.assertEqual((result.rc, result.err), (0, b""))
        self.assertSameFile(self.path("src", "50%HOME%.txt"), self.path("%HOME%", "50%HOME%.txt"))
        result = self.t.run(["src/%PATH%", "tree"], cwd=self.tmp, env=env)
        self.assertEqual((result.rc, result.err), (0, b""))
        self.assertSameFile(self.path("src", "%PATH%", "b.txt"), self.path("tree", "b.txt"))


class FolderFailure(PosixCase):
    """A Dest folder that cannot be made: one line, every entry counted."""

    def setUp(self):
        super().setUp()
        self.names = ["f%02d.txt" % i for i in range(20)]
        build(self.tmp, ["src/top.txt"] + ["src/sub/" + n for n in self.names]
              + ["src/sub/deep/x.txt"])
        build(self.tmp, ["dst/"])
        with open(self.path("dst", "sub"), "wb") as f:
            f.write(b"a file where the folder should be\n")

    def test_one_line_for_the_folder(self):
        result = self.t.run(["src", "dst"], cwd=self.tmp, env=ENGLISH)
        lines = result.err.decode().splitlines()
        # The folder, its 20 files, the folder below and its file.
        self.assertEqual(result.rc, 11)
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith("hardclone: cannot make folder 'dst/sub': "), lines)
        self.assertEqual(lines[1], "hardclone: 23 items failed")
        self.assertSameFile(self.path("src", "top.txt"), self.path("dst", "top.txt"))

    def test_failure_lines_spell_the_operands_as_written(self):
        cases = [(["src", "dst"], "dst/sub"), (["src", "./dst/"], "./dst/sub"),
                 ([self.path("src"), self.path("dst")], self.path("dst", "sub")),
                 (["-t", "dst", "top"], None)]
        build(self.tmp, ["top/sub/t.txt", "dst/top/"])
        with open(self.path("dst", "top", "sub"), "wb") as f:
            f.write(b"in the way\n")
        cases[-1] = (["-t", "dst", "top"], "dst/top/sub")
        for args, shown in cases:
            with self.subTest(args=args):
                result = self.t.run(args, cwd=self.tmp, env=ENGLISH)
                self.assertEqual(result.rc, 11)
                line = result.err.decode().splitlines()[0]
                self.assertTrue(line.startswith("hardclone: cannot make folder '%s': " % shown),
                                line)

    def test_trace_still_names_the_entries(self):
        result = self.t.run(["-v", "src", "dst"], cwd=self.tmp, env=ENGLISH)
        self.assertEqual(result.rc, 11)
        shown = result.out.decode().splitlines()
        for name in self.names + ["x.txt"]:
            self.assertIn("  " + name, shown)
        self.assertEqual(len(result.err.decode().splitlines()), 2)
