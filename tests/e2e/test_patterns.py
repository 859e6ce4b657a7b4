"""Exclude patterns that protect what they name, refusals of patterns that
could never match, and masks that mean what they say."""

import os

import targets
import texts
from support import E2ECase, build, content_of, listing, read, snapshot

SOURCE = ["src/a.txt", "src/sub/b.txt", "src/deep/er/c.txt"]
# Dest-only data a pattern may protect from the mirror, and a file named
# like the folders (a trailing delimiter leaves it to the mirror).
EXTRAS = {
    "top": "dst/cache/data.bin",
    "deep": "dst/deep/er/cache/d.bin",
    "keep": "dst/sub/keep/k.txt",
    "file": "dst/sub/cache",
}


class ExcludePatterns(E2ECase):
    def exclude(self, pattern):
        return "/x:" + pattern if self.windows else "--exclude=" + pattern

    def fresh(self):
        for name in ("src", "dst"):
            targets.remove_tree(self.path(name))
        build(self.tmp, SOURCE + list(EXTRAS.values()))

    def assertOnlyKept(self, kept):
        """The extras named are there with their content, the others gone,
        every Source file linked and unchanged."""
        for key, rel in EXTRAS.items():
            path = self.path(*rel.split("/"))
            if key in kept:
                self.assertEqual(read(path), content_of(rel), rel)
            else:
                self.assertFalse(os.path.exists(path), rel)
        for rel in SOURCE:
            self.assertEqual(read(self.path(*rel.split("/"))), content_of(rel))
            self.assertSameFile(self.path(*rel.split("/")),
                                self.path("dst", *rel.split("/")[1:]))

    def test_each_form_protects_what_it_names_from_the_mirror(self):
        cases = [
            ("cache", {"top", "deep", "file"}),
            ("/cache", {"top"}),
            ("./cache", {"top"}),
            ("cache/", {"top", "deep"}),
            ("**/cache", {"top", "deep", "file"}),
            ("**/cache/", {"top", "deep"}),
            ("/**/er/cache", {"deep"}),
            ("er/cache", {"deep"}),
            ("sub/keep", {"keep"}),
            ("/sub/keep/", {"keep"}),
            ("./sub/keep", {"keep"}),
        ]
        if self.windows:
            full = self.a("src", "sub", "keep")
            cases += [
                ("sub\\keep", {"keep"}),
                (".\\sub\\keep", {"keep"}),
                ("\\sub\\keep", {"keep"}),
                ("sub\\keep\\", {"keep"}),
                ("SUB\\Keep", {"keep"}),  # names compare as the system does
                ("\\CACHE\\", {"top"}),
                (full, {"keep"}),  # a full path inside the Source
                (full + "\\", {"keep"}),
                (full.replace("\\", "/"), {"keep"}),
                (self.a("src").upper() + "\\deep\\ER\\cache", {"deep"}),
            ]
        for pattern, kept in cases:
            with self.subTest(pattern=pattern):
                self.fresh()
                self.assertQuiet(self.run_tool("-m", self.exclude(pattern), self.a("src"),
                                               self.a("dst")))
                self.assertOnlyKept(kept)

    def test_excluded_source_entries_are_not_linked(self):
        build(self.tmp, SOURCE + ["src/cache/x.bin", "src/deep/cache/y.bin"])
        self.assertQuiet(self.run_tool(self.exclude("/cache/"), self.a("src"), self.a("dst")))
        self.assertFalse(os.path.exists(self.path("dst", "cache")))
        self.assertSameFile(self.path("src", "deep", "cache", "y.bin"),
                            self.path("dst", "deep", "cache", "y.bin"))

    def refusal(self, pattern, outside=False):
        """The refusal of a pattern, exactly, on each build."""
        if self.windows:
            message = (texts.PATTERN_OUTSIDE if outside else texts.PATTERN_NEVER) % pattern
            return self.expect_lines([message, ""] + texts.usage_lines()), b""
        return b"", self.expect_lines([self.problem(texts.PATTERN_NEVER % ("'%s'" % pattern)),
                                       texts.hint_line()])

    def test_patterns_that_could_never_match_are_refused_before_anything_is_done(self):
        cases = ["", "/", "./", ".", "..", "x//cache", "cache//", "../cache", "sub/./keep",
                 "sub/.."]
        if self.posix:
            cases.append("//cache")  # on Windows the start of a share's full path
        if self.windows:
            cases += ["sub\\\\keep", "sub/\\keep", "..\\cache", "C:cache", "a:b"]
        for pattern in cases:
            with self.subTest(pattern=pattern):
                self.fresh()
                before = snapshot(self.tmp)
                for switches in (["-m"], ["-d"], []):
                    result = self.run_tool(*switches, self.exclude(pattern), self.a("src"),
                                           self.a("dst"))
                    out, err = self.refusal(pattern)
                    self.assertRun(result, 2, raw=out, err=err)
                    self.assertEqual(snapshot(self.tmp), before)

    def test_empty_switch_value_is_refused(self):
        self.fresh()
        before = snapshot(self.tmp)
        args = ["/x:"] if self.windows else ["-x", ""]
        result = self.run_tool("-m", *args, self.a("src"), self.a("dst"))
        out, err = self.refusal("")
        self.assertRun(result, 2, raw=out, err=err)
        self.assertEqual(snapshot(self.tmp), before)

    def test_windows_full_path_outside_the_source_is_refused(self):
        self.only_on("windows", "a full path as a pattern")
        build(self.tmp, ["other/keep/k.txt"])
        for pattern in (self.a("other", "keep"), self.a("src"), self.a("srcx", "keep"),
                        "\\\\server\\share\\keep", "//cache"):
            with self.subTest(pattern=pattern):
                self.fresh()
                before = snapshot(self.tmp)
                result = self.run_tool("-m", self.exclude(pattern), self.a("src"), self.a("dst"))
                out, _ = self.refusal(pattern, outside=True)
                self.assertRun(result, 2, raw=out)
                self.assertEqual(snapshot(self.tmp), before)


class Masks(E2ECase):
    def test_star_dot_means_names_without_an_extension_on_windows(self):
        names = ["noext", "a.txt", "b.tar.gz", ".hidden"]
        if self.posix:
            names.append("dot.")  # fnmatch: *. is a name that ends in a dot
        build(self.tmp, ["src/" + n for n in names] + ["dst/"])
        self.assertQuiet(self.run_tool(self.a("src") + self.t.sep + "*.", self.a("dst")))
        self.assertEqual(listing(self.path("dst")), ["noext"] if self.windows else ["dot."])
        for name in listing(self.path("dst")):
            self.assertSameFile(self.path("src", name), self.path("dst", name))
