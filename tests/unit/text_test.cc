/*
 * Checks that Format fills only the pattern's own %s slots, in order, and that TrimBlanks strips
 * controls and blanks from both ends.
 */
#include "text.h"

#include <gtest/gtest.h>

namespace hardclone {
namespace {

TEST(TextTest, FormatFillsSlotsInOrderWithoutRescanning) {
  // The %s inside the first argument stays as written, so the second argument still fills the
  // pattern's second slot.
  EXPECT_EQ(Format("E: %s (%s)", {"C:\\100%s", "why"}), "E: C:\\100%s (why)");
  EXPECT_EQ(Format("%d items", {"3"}), "3 items");
  EXPECT_EQ(Format("100% %s", {"x"}), "100% x");
  EXPECT_EQ(Format("%s and %s", {"one"}), "one and %s");
}

TEST(TextTest, TrimBlanksDropsControlsAndBlanksAtBothEnds) {
  EXPECT_EQ(TrimBlanks(" \t A b\r\n"), "A b");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks("\x81\x40"), "\x81\x40");  // bytes above 0x20 stay
}

}  // namespace
}  // namespace hardclone
