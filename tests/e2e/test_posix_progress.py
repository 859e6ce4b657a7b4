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
SUMMARY = re.compile(rb"(\d+) folders made, (\d+) files linked, (\d+) already linked, "
                     rb"(\d+) failed in \d+\.\d s")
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
        self.assertEqual(summary.groups(), (b"4", str(len(self.files)).encode(), b"0", b"0"))

    def test_rerun_counts_already_linked(self):
        self.assertEqual(self.run_on_terminal("src", "dst")[0], 0)
        rc, _, err = self.run_on_terminal("--progress", "src", "dst")
        summary = SUMMARY.fullmatch(err[:-1].split(b"\r")[-1].rstrip(b" "))
        self.assertEqual(summary.groups(), (b"0", b"0", str(len(self.files)).encode(), b"0"))

    def test_short_runs_quiet_and_files_show_nothing(self):
        cases = [["src", "dst1"], ["--quiet", "src", "dst2"], ["--progress", "-q", "src", "dst3"]]
        for args in cases:
            with self.subTest(args=args):
                rc, out, err = self.run_on_terminal(*args)
                self.assertEqual((rc, out, err), (0, b"", b""))
        result = self.t.run(["src", "dst4"], cwd=self.tmp, env=ENGLISH)
        self.assertEqual((result.rc, result.out, result.err), (0, b"", b""))

    def test_verbose_trace_is_never_mixed_with_the_line(self):
        rc, out, err = self.run_on_terminal("-v", "--progress", "src", "dst")
        self.assertEqual(rc, 0)
        self.assertNotIn(b"\r", out)
        self.assertNotIn(b"folders", out)
        self.assertIn(b"  top.txt\n", out)
        self.assertIsNotNone(SUMMARY.fullmatch(err[:-1].split(b"\r")[-1].rstrip(b" ")))
