"""Native build: the texts follow the locale's codeset."""

import texts
from support import PosixCase


class Encoding(PosixCase):
    def expected(self, encoding):
        line = "hardclone: 'srcc': %s\n" % texts.MESSAGES[4]
        return line.encode(encoding)  # a missing Source: no hint

    def test_shift_jis_locale_gets_code_page_932_bytes(self):
        result = self.t.run(["srcc"], cwd=self.tmp, env=self.t.shift_jis_env())
        self.assertEqual((result.rc, result.out, result.err), (4, b"", self.expected("cp932")))

    def test_utf8_locale_gets_utf8(self):
        result = self.t.run(["srcc"], cwd=self.tmp)
        self.assertEqual((result.rc, result.out, result.err), (4, b"", self.expected("utf-8")))
