"""The file-or-folder question for a Dest that cannot be classified."""

import os

import texts
from support import E2ECase, build, listing

FILE, FOLDER, CANCEL = "file", "folder", "cancel"


class Question(E2ECase):
    def setUp(self):
        super().setUp()
        build(self.tmp, ["src/a.txt", "dst/"])

    def assertOutcome(self, result, dest_path, outcome, backspaces=0, out=b"", answer=b""):
        """The question (on standard error natively), then what the answer
        gives. out: what standard output holds besides (the trace)."""
        asked = self.asked(self.t.shown(dest_path), backspaces, answer)
        if outcome == CANCEL:
            cancelled = self.t.lines([self.problem(texts.CANCELLED)])
            if self.windows:
                self.assertRun(result, texts.CANCEL_EXIT, raw=asked + cancelled)
            else:
                self.assertRun(result, texts.CANCEL_EXIT, raw=b"", err=asked + cancelled)
            self.assertFalse(os.path.lexists(dest_path))
            return
        if self.windows:
            self.assertRun(result, 0, raw=asked + out)
        else:
            self.assertRun(result, 0, raw=out, err=asked)
        linked = dest_path if outcome == FILE else os.path.join(dest_path, "a.txt")
        self.assertSameFile(self.path("src", "a.txt"), linked)
        if outcome == FOLDER:
            self.assertEqual(listing(dest_path), ["a.txt"])

    def test_answers(self):
        # Windows reads keys and skips others with a backspace; the native
        # tool reads one line from a pipe, and anything but an answer there
        # cancels (so `yes |` ends at once).
        eol = self.t.eol
        cases = [
            # answer, Windows outcome and backspaces, native outcome
            (b"F", FILE, 0, FILE),
            (b"f", FILE, 0, FILE),
            (b"D", FOLDER, 0, FOLDER),
            (b"d\n", FOLDER, 0, FOLDER),
            (b"C", CANCEL, 0, CANCEL),
            (b"c", CANCEL, 0, CANCEL),
            (b"", CANCEL, 0, CANCEL),  # end of input
            (b"\x1a", CANCEL, 0, CANCEL),  # Ctrl-Z
            (b"x" + eol + b"f", FILE, 1 + len(eol), CANCEL),  # a typed line: x, then its line end
            (b"?! d", FOLDER, 3, CANCEL),
            (b"xy", CANCEL, 2, CANCEL),  # other characters, then end of input
            (b"File\n", FILE, 0, FILE),  # native: a word; Windows: F, then ignored keys
            (b"folder\nf\n", CANCEL, 0, FOLDER),
            (b"y\n" * 1000, CANCEL, 0, CANCEL),
        ]
        for i, (answer, outcome, backspaces, native) in enumerate(cases):
            if self.windows and answer in (b"File\n", b"folder\nf\n", b"y\n" * 1000):
                continue
            with self.subTest(answer=answer[:12]):
                dest = self.path("dst", "new%d" % i)
                result = self.run_tool(self.a("src", "a.txt"), self.t.arg(dest), stdin=answer)
                if self.windows:
                    self.assertOutcome(result, dest, outcome, backspaces)
                else:
                    self.assertOutcome(result, dest, native, answer=answer)

    def test_question_shows_full_path(self):
        # Relative; on Windows also written with a trailing delimiter, which is
        # removed first (natively a trailing "/" names a folder: no question).
        cases = [("rel", ["rel"])]
        if self.windows:
            cases.append(("dst" + self.t.sep + "sl" + self.t.sep, ["dst", "sl"]))
        for dest_arg, parts in cases:
            with self.subTest(dest=dest_arg):
                result = self.run_tool(self.a("src", "a.txt"), dest_arg, stdin=b"d",
                                       cwd=self.tmp)
                self.assertOutcome(result, self.path(*parts), FOLDER, answer=b"d")

    def test_dest_ending_in_double_byte_character(self):
        # In code page 932 "表" ends in byte 0x5C, which is not a delimiter.
        dest = self.path("dst", "一覧表")
        result = self.run_tool(self.a("src", "a.txt"), self.t.arg(dest), stdin=b"f")
        self.assertOutcome(result, dest, FILE, answer=b"f")

    def test_verbose_answer_then_trace(self):
        dest = self.path("dst", "new")
        result = self.run_tool("-v", self.a("src", "a.txt"), self.t.arg(dest), stdin=b"F")
        rest = [texts.version_line(), "",
                "From: " + self.t.shown(self.path("src")),
                "To  : " + self.t.shown(self.path("dst")), "", "  new"]
        self.assertOutcome(result, dest, FILE, out=self.t.lines(rest), answer=b"F")
