"""The text in the Windows zip names every switch the tool's usage screen shows."""

import os
import re

from support import E2ECase

DOC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc", "windows.txt")


class WindowsDoc(E2ECase):
    def test_every_switch_of_the_usage_screen_is_described(self):
        self.only_on("windows", "the text of the Windows zip")
        result = self.run_tool("-h")
        self.assertEqual(result.rc, 99)
        switches = set()
        for line in self.t.decode(result.out).splitlines():
            if line.startswith("  -"):
                switches.update(re.findall(r"-[a-z?]:?", line.split()[0]))
        self.assertGreaterEqual(switches, {"-c", "-d", "-v", "-h", "-?", "-m", "-n", "-x:"})
        with open(DOC, encoding="utf-8") as f:
            described = set()
            for line in f:
                if line.startswith("    -"):
                    described.update(re.findall(r"-[a-z?]:?", line.split("  ")[2]))
        self.assertEqual(switches - described, set())
