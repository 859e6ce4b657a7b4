"""Excluded names are neither linked nor removed: -m, -d and -c keep them at
any depth, with the folders that hold them, and -n tells the same removals."""

import os

import targets
from support import PosixCase, build, content_of, read

SOURCE = ["src/a", "src/sub/b.txt"]

# name: (switches, Dest fixture, Dest names afterwards, failed Dest paths,
# trashed names). Each Dest file that is still listed afterwards is an
# excluded one, and must keep its content.
CASES = {
    # An extra folder and a folder where the Source has a file, each
    # holding an excluded name: only the copies go. The wrong-kind folder
    # still stands, so its file cannot be linked: one failure line.
    "extra_and_wrong_kind": (
        ["--mirror", "--exclude=*.keep"],
        ["dst/old/notes.keep", "dst/old/x.txt", "dst/a/notes.keep", "dst/a/q.txt"],
        ["a/", "a/notes.keep", "old/", "old/notes.keep", "sub/", "sub/b.txt"],
        ["a"], []),
    "depth_three": (
        ["--mirror", "--exclude=*.keep"],
        ["dst/gone/one/two/three/deep.keep", "dst/gone/one/two/three/x", "dst/gone/one/y",
         "dst/gone/other/z", "dst/gone/w", "dst/plain/p", "dst/empty/"],
        ["a", "gone/", "gone/one/", "gone/one/two/", "gone/one/two/three/",
         "gone/one/two/three/deep.keep", "sub/", "sub/b.txt"],
        [], []),
    # Anchored at the Source folder: the same name deeper down is no match.
    "anchored": (
        ["--mirror", "--exclude=/old/notes.keep"],
        ["dst/old/notes.keep", "dst/old/in/notes.keep", "dst/old/x"],
        ["a", "old/", "old/notes.keep", "sub/", "sub/b.txt"],
        [], []),
    # Folder-only: a folder "cache" is kept whole, a file "cache" goes.
    "folder_only": (
        ["--mirror", "--exclude=cache/"],
        ["dst/old/cache/c", "dst/old/x", "dst/old/y/cache", "dst/sub/cache/d"],
        ["a", "old/", "old/cache/", "old/cache/c", "sub/", "sub/b.txt", "sub/cache/",
         "sub/cache/d"],
        [], []),
    "any_run": (
        ["--mirror", "--exclude=old/**/*.keep"],
        ["dst/old/p/q/r.keep", "dst/old/p/s", "dst/other/t.keep"],
        ["a", "old/", "old/p/", "old/p/q/", "old/p/q/r.keep", "sub/", "sub/b.txt"],
        [], []),
    # -d: everything in Dest but the excluded names and their folders.
    "d_keeps_excluded": (
        ["--delete", "--exclude=*.keep"],
        ["dst/old/notes.keep", "dst/old/x", "dst/x.txt", "dst/top.keep", "dst/sub/old2.txt",
         "dst/sub/in/s.keep", "dst/gone/g"],
        ["a", "old/", "old/notes.keep", "sub/", "sub/b.txt", "sub/in/", "sub/in/s.keep",
         "top.keep"],
        [], []),
    # -c: each topmost entry that holds nothing excluded goes to the trash
    # by itself.
    "c_trashes_the_rest": (
        ["--trash", "--exclude=*.keep"],
        ["dst/old/notes.keep", "dst/old/x", "dst/gone/g", "dst/y"],
        ["a", "old/", "old/notes.keep", "sub/", "sub/b.txt"],
        [], ["gone/", "gone/g", "x", "y"]),
    # Nothing excluded in Dest: the whole Dest goes to the trash, as ever.
    "c_without_excluded_names": (
        ["--trash", "--exclude=*.keep"],
        ["dst/old/x", "dst/y"],
        ["a", "sub/", "sub/b.txt"],
        [], ["dst/", "dst/old/", "dst/old/x", "dst/y"]),
    "mirror_c": (
        ["--mirror", "--trash", "--exclude=*.keep"],
        ["dst/old/notes.keep", "dst/old/x", "dst/gone/g"],
        ["a", "old/", "old/notes.keep", "sub/", "sub/b.txt"],
        [], ["gone/", "gone/g", "x"]),
}


def names(root):
    """Every name below root, folders marked with a trailing '/'."""
    found = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        found += [os.path.normpath(os.path.join(rel, d)) + "/" for d in dirs]
        found += [os.path.normpath(os.path.join(rel, f)) for f in files]
    return sorted(found)


def contents(root):
    """Each file below root with its content."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = read(path)
    return found


class ExcludedNamesKept(PosixCase):
    def reset(self, dest):
        for name in ("src", "dst", "xdg", "outside"):
            targets.remove_tree(self.path(name))
        build(self.tmp, SOURCE + dest + ["xdg/", "outside/o.txt", "outside/dir/f.txt"])
        # A link among what goes: removed, never followed.
        for holder in ("dst/old", "dst/gone"):
            if os.path.isdir(self.path(holder)):
                os.symlink(self.path("outside", "dir"), self.path(holder, "link"))
        # A Dest file that keeps another name outside Dest.
        os.link(self.path("outside", "o.txt"), self.path("dst", "outside-name"))

    def kept_before(self, after):
        """What no run may lose: Source, excluded names, files outside Dest."""
        keep = {"src/" + k: v for k, v in contents(self.path("src")).items()}
        keep.update({"outside/" + k: v for k, v in contents(self.path("outside")).items()})
        for rel, data in contents(self.path("dst")).items():
            if rel in after:
                keep["dst/" + rel] = data
        return keep

    def assertNothingLost(self, keep):
        for rel, data in keep.items():
            self.assertEqual(read(self.path(rel)), data, rel)

    def run_case(self, switches, dry=False):
        env = {"XDG_DATA_HOME": self.path("xdg")}
        args = (["--dry-run"] if dry else []) + switches
        return self.run_tool(*args, self.path("src"), self.path("dst"), env=env)

    def test_excluded_names_survive_every_removal(self):
        for name, (switches, dest, after, failed, trashed) in CASES.items():
            with self.subTest(name):
                self.reset(dest)
                keep = self.kept_before(after)
                result = self.run_case(switches)
                if failed:
                    self.assertFailures(result, [self.path("dst", f) for f in failed])
                else:
                    self.assertQuiet(result)
                self.assertNothingLost(keep)
                self.assertEqual(names(self.path("dst")), after)
                self.assertSameFile(self.path("src", "sub", "b.txt"),
                                    self.path("dst", "sub", "b.txt"))
                self.assertTrue(os.path.isdir(self.path("outside", "dir")))
                files = self.path("xdg", "Trash", "files")
                # Links and the file with another name went along; not listed.
                got = [n for n in (names(files) if os.path.isdir(files) else [])
                       if os.path.basename(n.rstrip("/")) not in ("outside-name", "link")]
                self.assertEqual(got, sorted(trashed))

    def test_dry_run_tells_what_the_run_removes(self):
        for name, (switches, dest, _, _, _) in CASES.items():
            if "--trash" in switches:
                continue
            with self.subTest(name):
                self.reset(dest)
                before = set(names(self.path("dst")))
                result = self.run_case(switches, dry=True)
                self.assertEqual(set(names(self.path("dst"))), before, "the dry run changed Dest")
                prefix = self.path("dst") + "/"
                told = {line[len("remove "):].replace(prefix, "", 1)
                        for line in result.out.decode().splitlines()
                        if line.startswith("remove ")}
                self.run_case(switches)
                now = names(self.path("dst"))
                for rel in told:
                    self.assertFalse(os.path.lexists(self.path("dst", rel)), rel)
                for rel in (n.rstrip("/") for n in before - set(now)):
                    self.assertTrue(any(rel == t or rel.startswith(t + "/") for t in told),
                                    "%s went untold (%s)" % (rel, sorted(told)))

    def test_mount_inside_a_kept_folder_is_left_and_reported(self):
        self.reset(["dst/old/notes.keep", "dst/old/x", "dst/old/m/"])
        self.bind_mount(self.path("outside"), self.path("dst", "old", "m"))
        keep = self.kept_before(["old/notes.keep"])
        result = self.run_case(["--mirror", "--exclude=*.keep"])
        self.assertFailures(result, [self.path("dst", "old", "m")])
        self.assertNothingLost(keep)
        self.assertSameFile(self.path("outside", "o.txt"), self.path("dst", "old", "m", "o.txt"))
        self.assertFalse(os.path.lexists(self.path("dst", "old", "x")))
