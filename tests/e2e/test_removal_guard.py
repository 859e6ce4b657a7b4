"""A removal (-c, -d, -m) never rests on a command line whose operands may
have moved: an empty parameter, or a Dest that spells the switch itself.

Windows drops empty parameters and takes the last parameter as Dest even
when it looks like a switch: such a run removes nothing and ends with code
12. Natively an empty operand is an error of its own (test_posix_front).
"""

import os

from support import E2ECase, build, snapshot


class RemovalGuard(E2ECase):
    def setUp(self):
        self.only_on("windows", "the Windows command line drops empty parameters")
        super().setUp()
        build(self.tmp, ["photos/p.jpg", "videos/v.mp4", "dst/old.txt", "-d/user.txt",
                         "-m/mine.txt", "-c/bin.txt"])

    def assertNothingRemoved(self, args):
        before = snapshot(self.tmp)
        result = self.run_tool(*args)
        self.assertReport(result, 12)
        self.assertEqual(snapshot(self.tmp), before)

    def test_an_empty_parameter_stops_every_removal(self):
        cases = [
            ["-m", self.a("photos"), self.a("videos"), ""],
            ["-d", self.a("photos"), self.a("videos"), ""],
            ["-c", self.a("photos"), "", self.a("dst")],
            ["-m", "", self.a("photos"), self.a("dst")],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assertNothingRemoved(args)
        # Without a removal switch it still does not count.
        self.assertQuiet(self.run_tool(self.a("photos"), "", self.a("new")))
        self.assertSameFile(self.path("photos", "p.jpg"), self.path("new", "p.jpg"))

    def test_a_dest_that_spells_the_switch_removes_nothing(self):
        for switch in ("-d", "-m", "-c", "/D", "/m"):
            with self.subTest(switch=switch):
                self.assertNothingRemoved([self.a("photos"), switch])
        self.assertTrue(os.path.isfile(self.path("-d", "user.txt")))
        # Spelled by a switch of its own as well: the run goes ahead.
        result = self.run_tool("-m", self.a("photos"), self.a("dst"))
        self.assertQuiet(result)
        self.assertEqual(sorted(os.listdir(self.path("dst"))), ["p.jpg"])
