"""Native build: the .deb installs into an empty root, and the tool installed
there finds its message catalogue and its man page."""

import glob
import gzip
import os
import re
import shutil
import subprocess
import tempfile

import texts
from support import PosixCase, build


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


class Package(PosixCase):
    made = {}  # build folder => (the .deb, the root it was unpacked into), made once

    def setUp(self):
        super().setUp()
        build_dir = os.path.dirname(self.t.binary)
        config = os.path.join(build_dir, "CPackConfig.cmake")
        if not os.path.isfile(config):
            self.skipTest("the tool was not built by CMake here: no CPackConfig.cmake")
        for tool in ("cpack", "dpkg-deb", "man"):
            if shutil.which(tool) is None:
                self.skipTest("%s is not installed" % tool)
        if build_dir not in Package.made:
            Package.made[build_dir] = self.make_package(build_dir, config)
        self.deb, self.root = Package.made[build_dir]

    def make_package(self, build_dir, config):
        """cpack -G DEB, then dpkg-deb -x into an empty root (below the
        suite's folder, which goes at the end of the run)."""
        where = tempfile.mkdtemp(dir=self.t.root)
        made = run(["cpack", "-G", "DEB", "--config", config, "-B", where], cwd=build_dir)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        debs = glob.glob(os.path.join(where, "*.deb"))
        self.assertEqual(len(debs), 1, debs)
        root = os.path.join(where, "root")
        unpacked = run(["dpkg-deb", "-x", debs[0], root])
        self.assertEqual(unpacked.returncode, 0, unpacked.stderr)
        return debs[0], root

    def installed(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def test_files_in_their_standard_places(self):
        for rel in ("bin/hardclone", "share/man/man1/hardclone.1.gz",
                    "share/locale/ja/LC_MESSAGES/hardclone.mo",
                    "share/bash-completion/completions/hardclone",
                    "share/doc/hardclone/copyright", "share/doc/hardclone/changelog.gz"):
            self.assertTrue(os.path.isfile(self.installed(*rel.split("/"))), rel)
        fields = run(["dpkg-deb", "-f", self.deb, "Depends", "Recommends"]).stdout.decode()
        self.assertIn("libc6", fields)
        self.assertIn("Recommends: libglib2.0-0", fields)

    def test_installed_tool_speaks_the_locale_and_links(self):
        build(self.tmp, ["src/a.txt"])
        tool = self.installed("bin", "hardclone")
        result = self.t.run(["srcc"], cwd=self.tmp, binary=tool)
        japanese = "hardclone: 'srcc': %s\n" % texts.MESSAGES[4]
        self.assertEqual((result.rc, result.err), (4, japanese.encode()))
        result = self.t.run(["srcc"], cwd=self.tmp, binary=tool, env={"LC_ALL": "C.UTF-8"})
        self.assertEqual(result.err, b"hardclone: cannot find Source 'srcc'\n")
        result = self.t.run(["src", "dst/"], cwd=self.tmp, binary=tool)
        self.assertEqual((result.rc, result.out, result.err), (0, b"", b""))
        self.assertSameFile(self.path("src", "a.txt"), self.path("dst", "a.txt"))

    def test_man_page_reads(self):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        page = self.installed("share", "man", "man1", "hardclone.1.gz")
        shown = run(["man", "-l", page], env=env)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        text = re.sub(".\b", "", shown.stdout.decode())  # overstrike: bold and underline
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                        "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"):
            self.assertIn("\n" + heading + "\n", text)
        for option in ("--verbose", "--target-directory", "--no-target-directory", "--null",
                       "--stats", "--one-file-system", "HARDCLONE_WORKERS"):
            self.assertIn(option, text)
        with gzip.open(page) as f:
            source = f.read()
        checked = run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=source, env=env)
        self.assertEqual((checked.returncode, checked.stderr), (0, b""))

    def test_debian_policy(self):
        # Compressed without a name or time inside, a stripped program, a
        # changelog and a maintainer address; lintian, where it is
        # installed, finds no error.
        for rel in ("share/man/man1/hardclone.1.gz", "share/doc/hardclone/changelog.gz"):
            with open(self.installed(*rel.split("/")), "rb") as f:
                header = f.read(10)
            self.assertEqual((header[:2], header[3], header[4:8]), (b"\x1f\x8b", 0, b"\0\0\0\0"),
                             rel)
        sections = run(["readelf", "-S", self.installed("bin", "hardclone")])
        self.assertEqual(sections.returncode, 0, sections.stderr)
        self.assertNotIn(b".symtab", sections.stdout)
        maintainer = run(["dpkg-deb", "-f", self.deb, "Maintainer"]).stdout.decode().strip()
        self.assertRegex(maintainer, r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>$")
        self.assertNotIn("localhost", maintainer)
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed")
        checked = run(["lintian", self.deb])
        errors = [line for line in checked.stdout.decode().splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
