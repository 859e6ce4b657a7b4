"""Native build: the progress line on a terminal, and nothing elsewhere."""

import errno
import fcntl
import os
import re
import struct
import subprocess
import termios

from support import PosixCase, build

ENGLISH = {"LC_ALL": "C.UTF-8"}
STATUS = re.compile(rb"\d+ folders, \d+ linked, \d+ already, \d+ failed, \d+/s  ")
SUMMARY = re.compile(rb"(\d+) folders? made, (\d+) files? linked, (\d+) files? already linked, "
                     rb"(\d+) files? replaced, (\d+) entr(?:y|ies) removed, (\d+) failures?, "
                     rb"(?:(\d+) bytes? with a second name, )?\d+\.\d s")
WIDTH = 60


class Progress(PosixCase):
    def setUp(self):
        super().setUp()
        self.files = ["a/f%03d.txt" % i for i in range(150)] + ["b/c/g.txt", "top.txt"]
        build(self.path("src"), self.files)

    def run_on_terminal(self, *args):
        """Run with standard error on a pseudo-terminal WIDTH columns wide."""
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, WIDTH, 0, 0))
        env = self.t.base_env()
        env.update(ENGLISH)
        try:
            proc = subprocess.Popen([self.t.binary] + list(args), cwd=self.tmp, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=slave)
        finally:
            os.close(slave)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError as e:  # EIO once the last writer has gone
                if e.errno != errno.EIO:
                    raise
                break
            if not chunk:
                break
            seen += chunk
        os.close(master)
        out = proc.stdout.read()
        proc.stdout.close()
        return proc.wait(), out, seen.replace(b"\r\n", b"\n")

    def test_forced_line_ends_in_one_summary(self):
        rc, out, err = self.run_on_terminal("--progress", "src", "dst")
        self.assertEqual((rc, out), (0, b""))
        self.assertTrue(err.startswith(b"\r"), err)
        self.assertTrue(err.endswith(b"\n"), err)
        self.assertEqual(err.count(b"\n"), 1, err)
        # Each drawing starts with "\r"; blank ones take the line away
        # before another message.
        drawn = [part for part in err[:-1].split(b"\r") if part.strip()]
        self.assertGreaterEqual(len(drawn), 2, err)
        for line in drawn[:-1]:
            self.assertRegex(line, STATUS)
            self.assertLessEqual(len(line.decode()), WIDTH - 1, line)
        summary = SUMMARY.fullmatch(drawn[-1].rstrip(b" "))
        self.assertIsNotNone(summary, drawn[-1])
        # dst, dst/a, dst/b, dst/b/c made; every file linked; nothing failed.
        self.assertEqual(summary.group(1, 2, 3, 6), (b"4", str(len(self.files)).encode(), b"0", b"0"))

    def test_rerun_counts_already_linked(self):
        self.assertEqual(self.run_on_terminal("src", "dst")[0], 0)
        rc, _, err = self.run_on_terminal("--progress", "src", "dst")
        summary = SUMMARY.fullmatch(err[:-1].split(b"\r")[-1].rstrip(b" "))
        self.assertEqual(summary.group(1, 2, 3, 6), (b"0", b"0", str(len(self.files)).encode(), b"0"))

    def test_short_runs_quiet_and_files_show_nothing(self):
        cases = [["src", "dst1"], ["--quiet", "src", "dst2"], ["--progress", "-q", "src", "dst3"]]
        for args in cases:
            with self.subTest(args=args):
                rc, out, err = self.run_on_terminal(*args)
                self.assertEqual((rc, out, err), (0, b"", b""))
        result = self.t.run(["src", "dst4"], cwd=self.tmp, env=ENGLISH)
        self.assertEqual((result.rc, result.out, result.err), (0, b"", b""))

    def test_away_from_a_terminal_whole_lines_and_the_summary_when_asked(self):
        # --progress into a file: whole lines, never a carriage return;
        # --stats: the summary on standard error wherever it goes, and
        # nothing else there.
        cases = [(["--progress", "src", "p1"], True, True),
                 (["--stats", "src", "p2"], False, True),
                 (["--stats", "-q", "src", "p3"], False, True),
                 (["src", "p4"], False, False)]
        for args, status, summary in cases:
            with self.subTest(args=args):
                result = self.t.run(args, cwd=self.tmp, env=ENGLISH)
                self.assertEqual((result.rc, result.out), (0, b""))
                self.assertNotIn(b"\r", result.err)
                lines = result.err.split(b"\n")
                self.assertEqual(lines[-1], b"")
                lines = lines[:-1]
                if status:
                    self.assertRegex(lines[0], STATUS)
                if summary:
                    found = SUMMARY.fullmatch(lines[-1])
                    self.assertIsNotNone(found, result.err)
                    self.assertEqual(found.group(1, 2, 6),
                                     (b"4", str(len(self.files)).encode(), b"0"))
                    # Bytes are counted, a call more per file, for --stats only.
                    self.assertEqual(found.group(7) is not None, "--stats" in args)
                    lines = lines[:-1]
                for line in lines:
                    self.assertRegex(line, STATUS)
                self.assertEqual(len(lines) > 0, status, result.err)
                self.assertSameFile(self.path("src", "top.txt"), self.path(args[-1], "top.txt"))

    def test_stats_count_in_the_plural_forms_of_the_language(self):
        build(self.path("one"), ["only.txt"])
        result = self.t.run(["--stats", "one", "o1"], cwd=self.tmp, env=ENGLISH)
        self.assertEqual(result.rc, 0)
        self.assertTrue(result.err.startswith(b"1 folder made, 1 file linked, 0 files already "
                                              b"linked, "), result.err)
        result = self.t.run(["--stats", "one", "o2"], cwd=self.tmp)
        self.assertTrue(result.err.decode().startswith(
            "1 個のフォルダーを作成、1 個のファイルをリンク、0 個はリンク済み、"), result.err)
        self.assertTrue(result.err.decode().endswith(" 秒\n"), result.err)

    def test_verbose_trace_is_never_mixed_with_the_line(self):
        rc, out, err = self.run_on_terminal("-v", "--progress", "src", "dst")
        self.assertEqual(rc, 0)
        self.assertNotIn(b"\r", out)
        self.assertNotIn(b"folders", out)
        self.assertIn(b"  top.txt\n", out)
        self.assertIsNotNone(SUMMARY.fullmatch(err[:-1].split(b"\r")[-1].rstrip(b" ")))
