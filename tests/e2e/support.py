"""Base test case and file-system helpers shared by the test modules."""

import os
import re
import stat
import subprocess
import tempfile
import unittest

import targets
import texts
import trace


def content_of(rel):
    """Each fixture file holds its own relative name, so contents differ."""
    return ("content of %s\n" % os.fsdecode(rel)).encode("utf-8", "surrogateescape")


def build(root, entries):
    """Make folders (names ending in "/") and files under root."""
    for rel in entries:
        path = os.path.join(root, rel)
        if rel.endswith("/" if isinstance(rel, str) else b"/"):
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content_of(rel))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(root):
    """Every entry below root: files with content and inode, folders, links."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                found[rel] = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                found[rel] = ("dir",)
            else:
                found[rel] = ("file", read(path), st.st_ino)
    return found


def shell_quoted(name):
    """A name inside the quotes of a native message: controls and bytes that
    are no UTF-8 as $'...' runs, quotes as '\\'' (ls --quoting-style=shell-escape)."""
    if isinstance(name, str):
        name = name.encode("utf-8", "surrogateescape")
    out = b""
    text = name.decode("utf-8", "surrogateescape")
    pending = b""
    names = {7: b"\\a", 8: b"\\b", 9: b"\\t", 10: b"\\n", 11: b"\\v", 12: b"\\f", 13: b"\\r",
             27: b"\\E"}
    for ch in text:
        raw = ch.encode("utf-8", "surrogateescape")
        if len(raw) == 1 and (raw[0] < 0x20 or raw[0] == 0x7F or 0xDC80 <= ord(ch) <= 0xDCFF
                              or raw[0] >= 0x80) or 0x80 <= ord(ch) < 0xA0:
            for b in raw:
                pending += names.get(b, b"\\%03o" % b)
            continue
        if pending:
            out += b"'$'" + pending + b"''"
            pending = b""
        out += b"'\\''" if ch == "'" else raw
    if pending:
        out += b"'$'" + pending + b"''"
    return out.decode("utf-8", "surrogateescape")


def listing(folder):
    return sorted(os.listdir(folder))


def try_command(args):
    """Run a helper command; returns an error text, or None when it worked."""
    try:
        proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as e:
        return str(e)
    if proc.returncode != 0:
        return proc.stderr.decode(errors="replace").strip() or "exit %d" % proc.returncode
    return None


class E2ECase(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.t = targets.current()

    def setUp(self):
        self.tmp = tempfile.mkdtemp(dir=self.t.work_root)
        self.addCleanup(targets.remove_tree, self.tmp)

    # -- target helpers ------------------------------------------------
    @property
    def windows(self):
        return self.t.name == "windows"

    @property
    def posix(self):
        return self.t.name == "posix"

    def only_on(self, name, reason):
        if self.t.name != name:
            self.skipTest("%s only: %s" % (name, reason))

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def a(self, *parts):
        """The tool's argument for a path below this test's folder."""
        return self.t.arg(self.path(*parts))

    def run_tool(self, *args, stdin=b"", cwd=None, env=None, binary=None):
        return self.t.run(args, stdin=stdin, cwd=cwd or self.tmp, env=env, binary=binary)

    def expect_lines(self, lines):
        return self.t.lines(lines)

    def problem(self, text, program=texts.PROGRAM):
        """An error, the question or a failure line as the target writes it:
        the Windows tool as it is, the native one after "<program>: "."""
        return text if self.windows else "%s: %s" % (program, text)

    def asked(self, dest_shown, backspaces=0, answer=b""):
        """What the question writes up to the answer: its line, the prompt
        (no line end) and, on Windows, a backspace for each other character
        typed. The native tool reads a line and, since nothing echoes an
        answer that comes through a pipe, ends the prompt's line itself; it
        quotes the name as GNU tools do."""
        if self.windows:
            return (self.t.lines([self.problem(texts.question_line(dest_shown))])
                    + self.t.encode(texts.PROMPT) + self.t.encode(texts.BACKSPACE * backspaces))
        asked = (self.t.lines([self.problem(texts.question_line(shell_quoted(dest_shown)))])
                 + self.t.encode(texts.PROMPT))
        return asked + self.t.eol

    # -- assertions ----------------------------------------------------
    def assertRun(self, result, rc, lines=None, raw=None, err=b""):
        """Exit code and the exact standard output (lines, or raw bytes); on
        the native build also standard error (empty unless told)."""
        expected = raw if raw is not None else self.expect_lines(lines or [])
        if self.t.checks_stderr:
            self.assertEqual((result.rc, result.out, result.err), (rc, expected, err))
        else:
            self.assertEqual((result.rc, result.out), (rc, expected))

    def assertReport(self, result, code, program=texts.PROGRAM):
        """The report of a code. Windows: message, empty line, version line and
        usage screen. Native: on standard error the message, after the operands
        it names when there are any, then for a command line that is wrong as
        written (codes 2 and 12) the hint line alone."""
        rc = code & 0xFF
        if self.windows:
            self.assertRun(result, rc, texts.report_lines(code, program))
            return
        self.assertEqual((result.rc, result.out), (rc, b""), self.t.decode(result.err))
        named = rb"(?:'[^\n]*'(?:, '[^\n]*')?: )?"
        hint = (re.escape(texts.hint_line(program).encode()) + b"\n") if code in (2, 12) else b""
        pattern = (re.escape(program.encode()) + b": " + named
                   + re.escape(texts.MESSAGES[code].encode()) + b"\n" + hint)
        self.assertIsNotNone(re.fullmatch(pattern, result.err), result.err)

    def assertHelp(self, result, program=texts.PROGRAM):
        """Native --help: the version line and the usage screen, exit 0."""
        self.assertRun(result, 0, texts.posix_help_lines(program))

    def assertRefused(self, result, option, program=texts.PROGRAM):
        """Native: an unknown option stops the tool with exit 2."""
        err = self.t.lines([self.problem(texts.UNKNOWN_OPTION % option, program),
                            texts.hint_line(program)])
        self.assertRun(result, 2, raw=b"", err=err)

    def assertQuiet(self, result):
        """A successful run without -v prints nothing."""
        self.assertRun(result, 0, [])

    def assertSameFile(self, a, b):
        sa, sb = os.lstat(a), os.lstat(b)
        self.assertEqual((sa.st_dev, sa.st_ino), (sb.st_dev, sb.st_ino),
                         "%r and %r are not one file" % (a, b))

    def assertLinkedTree(self, src, dst, files):
        for rel in files:
            self.assertSameFile(os.path.join(src, rel), os.path.join(dst, rel))

    def assertFailures(self, result, paths, before=b"", count=None):
        """Exit 11, one error line per failed path, then the count line (of
        `count` items, by default one per path). Windows: on standard output;
        native: on standard error, where `before` (the question) goes too.

        The reason text is the system's and is not compared; the order of
        the error lines is the listing order, which Linux leaves open.
        """
        stream = result.out if self.windows else result.err
        self.assertEqual(result.rc, 11, self.t.decode(stream))
        if not self.windows:
            self.assertEqual(result.out, b"")
        self.assertTrue(stream.startswith(before), self.t.decode(stream))
        body = stream[len(before):]
        self.assertTrue(body.endswith(self.t.eol), self.t.decode(stream))
        lines = self.t.decode(body).split(self.t.decode(self.t.eol))[:-1]
        count = len(paths) if count is None else count
        self.assertEqual(lines[-1:], [self.problem(texts.FAILED_COUNT % count)])
        wanted = [self.t.decode(self.t.encode(self.t.shown(p))) for p in paths]
        self.assertEqual(len(lines) - 1, len(wanted), lines)
        shown = [self.failed_path(line) for line in lines[:-1]]
        for want in wanted:
            self.assertTrue(any(s == want or s.startswith(want + " (") for s in shown),
                            "no error line for %r in %r" % (want, lines))

    def failed_path(self, line):
        """The path a failure line names first. Windows: "エラー: <path>
        (<reason>)", returned with its reason; native: one of the lines that
        say what failed, the path alone."""
        if self.windows:
            prefix = texts.ERROR_PREFIX
            self.assertTrue(line.startswith(prefix) and line.endswith(")"),
                            "not an error line: %r" % line)
            return line[len(prefix):]
        program = self.problem("")
        for pattern in texts.FAILURE_LINES.values():
            parts = [re.escape(part) for part in pattern.split("%s")]
            regex = re.escape(program) + parts[0] + "(.*?)" + "".join(
                part + "(.*)" for part in parts[1:-1]) + parts[-1] + ".*"
            match = re.fullmatch(regex, line)
            if match:
                return match.group(1)
        self.fail("not an error line: %r" % line)

    def assertTrace(self, result, blocks, head=None, rc=0):
        """Version line (or head) followed by the trace of the given walks."""
        head = [texts.version_line()] if head is None else head
        if self.windows:
            lines = head + [line for block in blocks for line in block.lines()]
            self.assertRun(result, rc, lines)
            return
        self.assertEqual(result.rc, rc, self.t.decode(result.out + result.err))
        if rc == 0:
            self.assertEqual(result.err, b"")
        lines = trace_lines(self.t, result.out)
        self.assertEqual(lines[:len(head)], head)
        error = trace.mismatch(lines[len(head):], blocks)
        if error:
            self.fail("%s in the trace:\n%s" % (error, "\n".join(lines)))

    # -- fixtures with clean-up ----------------------------------------
    def make_immutable(self, path):
        """chattr +i, undone at clean-up; skips when the file system refuses."""
        error = try_command(["chattr", "+i", path])
        if error:
            self.skipTest("chattr +i is not possible here (%s)" % error)
        self.addCleanup(try_command, ["chattr", "-i", path])

    def mount_tmpfs(self, path):
        os.makedirs(path, exist_ok=True)
        error = try_command(["mount", "-t", "tmpfs", "-o", "size=4m", "hc-e2e", path])
        if error:
            self.skipTest("cannot mount a tmpfs here (%s)" % error)
        self.addCleanup(try_command, ["umount", "-l", path])

    def bind_mount(self, source, path):
        os.makedirs(path, exist_ok=True)
        error = try_command(["mount", "--bind", source, path])
        if error:
            self.skipTest("cannot bind-mount here (%s)" % error)
        self.addCleanup(try_command, ["umount", "-l", path])

    def mount_ext4(self, path, megabytes=16):
        """A small loop-mounted ext4 image (for what tmpfs lacks, such as
        chattr +i); skips where loop mounts are impossible."""
        os.makedirs(path, exist_ok=True)
        image = path.rstrip("/") + ".img"
        with open(image, "wb") as f:
            f.truncate(megabytes << 20)
        error = (try_command(["mkfs.ext4", "-q", "-F", image])
                 or try_command(["mount", "-o", "loop", image, path]))
        if error:
            self.skipTest("cannot loop-mount an ext4 image here (%s)" % error)
        self.addCleanup(try_command, ["umount", "-l", path])

    def copy_binary(self, name):
        folder = self.path("bin")
        os.makedirs(folder, exist_ok=True)
        return self.t.copy_binary(folder, name)


class PosixCase(E2ECase):
    def setUp(self):
        if self.t.name != "posix":
            self.skipTest("native build only: Linux paths, symbolic links and mounts")
        super().setUp()


def trace_lines(target, data):
    """Decoded lines of an output that must end with a line end."""
    text = target.decode(data)
    eol = target.decode(target.eol)
    if text and not text.endswith(eol):
        raise AssertionError("output does not end with a line end: %r" % text)
    return text.split(eol)[:-1] if text else []
