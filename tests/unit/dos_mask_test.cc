#include "dos_mask.h"

#include <gtest/gtest.h>

#include "utf16.h"

namespace hardclone {
namespace {

TEST(DosMaskTest, LongNamesOnlyByTheSystemsRules) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.B.TXT", true},
      {"*.TXT", "A.TXTOLD", false},  // found by the system through its short name
      {"*.TXT", "TXT", false},
      {"?.TXT", "A.TXT", true},
      {"?.TXT", "AB.TXT", false},
      {"?.TXT", ".TXT", true},  // ? before a dot may match nothing
      {"*", "ANYTHING.AT.ALL", true},
      {"*", "", true},
      {"*.*", "NODOT", true},
      {"*.*", "A.B", true},
      {"A*", "A", true},
      {"A?", "A", true},
      {"A??", "AB", true},
      {"A?", "ABC", false},
      {"A.*", "A", true},  // the dot may match the end of the name
      {"A.*", "A.B", true},
      {"A.*", "AB", false},
      {"A.", "A", true},
      {"*.", "NOEXT", true},  // names without an extension
      {"*.", "A.TXT", false},
      {"*.", "A.B.C", false},
      {"*.", ".GIT", false},
      {"*.LOG", "C.LOG", true},
      {"*.NONE", "A.TXT", false},
      {"CAF?.TXT", "CAFÉ.TXT", true},
      {"*É*", "CAFE.TXT", false},
      {"*ソ*", "表ソ.TXT", true},
      {"😀*", "😀.TXT", true},
      {"??.TXT", "😀.TXT", true},  // two units: ? counts what the system counts
      {"A*B*C", "AXBXC", true},
      {"A*B*C", "AXBX", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.mask) + " " + c.name);
    EXPECT_EQ(DosMaskMatches(Utf16FromUtf8(c.mask), Utf16FromUtf8(c.name)), c.matches);
  }
}

// Each star used to retry every split the stars before it had tried: these
// masks ran for hours against a 60-unit name.
TEST(DosMaskTest, ManyStarsAgainstALongName) {
  const std::u16string name(60, u'A');
  std::u16string stars;
  for (int i = 0; i < 20; ++i) stars += u"*A";
  EXPECT_FALSE(DosMaskMatches(stars + u"*B", name));
  EXPECT_TRUE(DosMaskMatches(stars + u"*", name));
  EXPECT_FALSE(DosMaskMatches(stars + u"*.*B", name + u".TXT"));
  EXPECT_TRUE(DosMaskMatches(stars + u"*.TXT", name + u".TXT"));
}

}  // namespace
}  // namespace hardclone
