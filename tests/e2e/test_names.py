"""Every name, every length: the true names through each operand form.

The names below are what a conversion through code page 932 gets wrong:
with best fit "café.txt" turns into "cafe.txt" and "dést" into "dest",
Korean and emoji turn into "?", and 表 and ソ end in the byte of a
backslash. Each case checks from Linux, by inode, that every Source file was
linked under its exact name and that nothing else changed, above all the
lookalike that a lossy conversion would have named instead.
"""

import os

import texts
import trace
from support import E2ECase, build, listing, read, snapshot, write

# The names at the Source's top level; café.txt and cafe.txt lie side by side.
TOP = ["café.txt", "cafe.txt", "naïve.txt", "한글.txt", "😀.txt", "表ソ.txt"]
SOURCE = TOP + ["表/ソ.txt", "dést/x.txt", "dest/y.txt", "한국/😀/z.txt"]
# Unrelated data in Dest: lookalikes of Source names that are no Source name.
DECOYS = ["naive.txt", "dest/keep.txt"]
UNRELATED = b"unrelated data\n"


def shown(target, text):
    """A text as the tool prints it: on Windows one '?' for each character
    that code page 932 cannot spell."""
    if target.name == "windows":
        return text.encode("cp932", "replace").decode("cp932")
    return text


def shown_block(target, block):
    """A trace block with every text as the tool prints it."""
    copy = trace.Block(shown(target, block.source), shown(target, block.dest),
                       None if block.create is None else shown(target, block.create))
    copy.files = [shown(target, name) for name in block.files]
    copy.children = [(shown(target, name), shown_block(target, child))
                     for name, child in block.children]
    return copy


def tree_of(files):
    """The nested dict trace.expected takes, from relative file names."""
    tree = {}
    for rel in files:
        parts = rel.split("/")
        node = tree
        for part in parts[:-1]:
            node = node.setdefault(part, {})
        node[parts[-1]] = None
    return tree


class TrueNames(E2ECase):
    def setUp(self):
        super().setUp()
        build(self.path("src"), SOURCE)
        self.source = snapshot(self.path("src"))

    def make_decoys(self, folder, names=DECOYS):
        for rel in names:
            write(os.path.join(folder, rel), UNRELATED)
        return {rel: snapshot(folder)[rel] for rel in names}

    def assertUntouched(self, folder, decoys):
        now = snapshot(folder)
        for rel, before in decoys.items():
            self.assertEqual(now.get(rel), before, "%s was touched" % rel)

    def assertLinkedExactly(self, dst, files, decoys):
        """dst holds exactly the Source files (by inode) and the decoys."""
        self.assertLinkedTree(self.path("src"), dst, files)
        self.assertUntouched(dst, decoys)
        found = {rel for rel, entry in snapshot(dst).items() if entry[0] == "file"}
        self.assertEqual(found, set(files) | set(decoys))
        self.assertEqual(snapshot(self.path("src")), self.source)

    def test_file_operands(self):
        for i, name in enumerate(TOP):
            with self.subTest(name=name):
                dst = self.path("f%d" % i)
                decoys = self.make_decoys(dst)
                self.assertQuiet(self.run_tool(self.a("src", name), self.t.arg(dst)))
                self.assertLinkedExactly(dst, [name], decoys)

    def test_dest_file_names(self):
        write(self.path("one.txt"), b"the source\n")
        for i, name in enumerate(["café.txt", "naïve.txt", "한글.txt", "😀.txt", "表ソ.txt"]):
            with self.subTest(name=name):
                folder = self.path("n%d" % i)
                decoys = self.make_decoys(folder, ["cafe.txt", "naive.txt"])
                dest = os.path.join(folder, name)
                result = self.run_tool(self.a("one.txt"), self.t.arg(dest), stdin=b"f")
                # The question names the Dest: the bytes of code page 932
                # where it can spell the name, '?' where it cannot.
                asked = self.asked(shown(self.t, self.t.shown(dest)))
                if self.windows:
                    self.assertRun(result, 0, raw=asked)
                else:
                    self.assertRun(result, 0, raw=b"", err=asked)
                self.assertSameFile(self.path("one.txt"), dest)
                self.assertUntouched(folder, decoys)
                self.assertEqual(listing(folder), sorted(["cafe.txt", "naive.txt", name]))

    def test_masks(self):
        cases = [
            ("*.txt", TOP),
            ("caf?.txt", ["café.txt", "cafe.txt"]),
            ("*é*", ["café.txt"]),
            ("na*", ["naïve.txt"]),
            ("한*", ["한글.txt"]),
            ("*ソ*", ["表ソ.txt"]),
            ("😀*", ["😀.txt"]),
        ]
        for i, (mask, names) in enumerate(cases):
            with self.subTest(mask=mask):
                dst = self.path("m%d" % i)
                decoys = self.make_decoys(dst)
                result = self.run_tool(self.a("src") + self.t.sep + mask, self.t.arg(dst))
                self.assertQuiet(result)
                self.assertLinkedExactly(dst, names, decoys)

    def test_tree(self):
        decoys = self.make_decoys(self.path("dst"))
        for run in (1, 2):  # the second run finds every link in place
            with self.subTest(run=run):
                self.assertQuiet(self.run_tool(self.a("src"), self.a("dst")))
                self.assertLinkedExactly(self.path("dst"), SOURCE, decoys)

    def test_dest_removed_first(self):
        decoys = self.make_decoys(self.path("dest"), ["keep.txt", "sub/keep.txt"])
        for name in ["dést", "한국어", "😀", "表ソ"]:
            with self.subTest(dest=name):
                build(self.path(name), ["old.txt", "dest/old.txt"])
                self.assertQuiet(self.run_tool("-d", self.a("src"), self.a(name)))
                self.assertLinkedExactly(self.path(name), SOURCE, {})
                self.assertUntouched(self.path("dest"), decoys)
                self.assertEqual(listing(self.path("dest")), ["keep.txt", "sub"])

    def test_trace_of_every_name(self):
        result = self.run_tool("-v", self.a("src"), self.a("dst"))
        block = trace.expected(self.t, self.path("src"), self.path("dst"), tree_of(SOURCE))
        self.assertEqual(result.rc, 0, self.t.decode(result.out))
        lines = self.t.decode(result.out).split(self.t.decode(self.t.eol))
        self.assertEqual((lines[0], lines[-1]), (texts.version_line(), ""))
        error = trace.mismatch(lines[1:-1], [shown_block(self.t, block)])
        if error:
            self.fail("%s in the trace:\n%s" % (error, "\n".join(lines)))
        self.assertLinkedTree(self.path("src"), self.path("dst"), SOURCE)


# Names code page 932 spells: their bytes in the output stay exactly those.
SPELLED = ["a.txt", "日本語.txt", "ｶﾅ.txt", "表/ソ.txt", "ソ表/b.txt"]


class SpelledNames(E2ECase):
    def test_trace_bytes(self):
        build(self.path("src"), SPELLED)
        result = self.run_tool("-v", self.a("src"), self.a("dst"))
        block = trace.expected(self.t, self.path("src"), self.path("dst"), tree_of(SPELLED))
        self.assertTrace(result, [block])
        self.assertLinkedTree(self.path("src"), self.path("dst"), SPELLED)


def deep_names(count, stems=("level", "ébène", "表ソ", "한글")):
    """Folder names of 60 characters each."""
    return ["%s-%02d-%s" % (stems[i % len(stems)], i, "x" * 60)[:60] for i in range(count)]


class LongPaths(E2ECase):
    """Paths beyond 259 characters link completely, and a second run changes nothing."""

    def test_deep_tree(self):
        folders = deep_names(8)
        files = ["/".join(folders[:depth] + ["f%d.txt" % depth]) for depth in (1, 4, 6, 8)]
        build(self.path("src"), files)
        self.assertGreater(len(self.t.arg(self.path("dst", *files[-1].split("/")))), 400)
        self.assertQuiet(self.run_tool(self.a("src"), self.a("dst")))
        self.assertLinkedTree(self.path("src"), self.path("dst"), files)
        first = snapshot(self.path("dst"))
        self.assertEqual(sorted(first), sorted(snapshot(self.path("src"))))
        for rel in files:
            self.assertEqual(os.stat(self.path("src", *rel.split("/"))).st_nlink, 2)
        self.assertQuiet(self.run_tool(self.a("src"), self.a("dst")))
        self.assertEqual(snapshot(self.path("dst")), first)

    def test_deep_operands_and_failure_line(self):
        rel = "/".join(deep_names(6, ("level", "表ソ")) + ["f.txt"])
        build(self.path("src"), [rel, "g.txt"])
        os.mkdir(self.path("dst"))
        source = self.path("src", *rel.split("/"))
        self.assertQuiet(self.run_tool(self.t.arg(source), self.a("dst")))
        self.assertSameFile(source, self.path("dst", "f.txt"))
        # A folder in Dest where the Source has a file: the failure line
        # names the long path as the user writes it.
        build(self.path("dst2"), [rel + "/"])
        result = self.run_tool(self.a("src"), self.a("dst2"))
        self.assertFailures(result, [self.path("dst2", *rel.split("/"))])
        self.assertSameFile(self.path("src", "g.txt"), self.path("dst2", "g.txt"))
        self.assertTrue(os.path.isdir(self.path("dst2", *rel.split("/"))))


class NamesTheSystemWouldRename(E2ECase):
    """Trailing dots and blanks, which a path without the \\\\?\\ form loses."""

    def test_tree(self):
        files = ["x", "x.", "y", "y ", "z.txt", "z.txt..", "sub./a", "sub/a"]
        build(self.path("src"), files)
        self.assertQuiet(self.run_tool(self.a("src"), self.a("dst")))
        self.assertLinkedTree(self.path("src"), self.path("dst"), files)
        self.assertEqual(sorted(snapshot(self.path("dst"))), sorted(snapshot(self.path("src"))))
