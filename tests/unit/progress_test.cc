#include "progress.h"

#include <gtest/gtest.h>

#include "fake_system.h"

namespace hardclone {
namespace {

const char* const kPattern = "%d folders, %d linked, %d already, %d failed, %d/s  %s";
const PathRules kUtf8{PathStyle::posix, NoLeadBytes};
const PathRules kCp932{PathStyle::windows, IsCp932LeadByte};

WalkTally Tally(std::uint64_t folders, std::uint64_t linked, std::uint64_t already,
                std::uint64_t failed) {
  WalkTally tally;
  tally.foldersMade = folders;
  tally.linked = linked;
  tally.alreadyLinked = already;
  tally.failed = failed;
  return tally;
}

Text Repeat(const Text& part, int times) {
  Text text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

TEST(StatusLineTest, FolderIsCutFromItsStartToFitTheTerminal) {
  struct Case {
    PathRules rules;
    Text folder;
    std::size_t width;
    Text expected;
  };
  const Text counters = "1 folders, 2 linked, 3 already, 4 failed, 5/s  ";  // 47 columns
  const Case cases[] = {
      {kUtf8, "/data/photos/2026", 0, counters + "/data/photos/2026"},
      {kUtf8, "/data/photos/2026", 80, counters + "/data/photos/2026"},
      {kUtf8, "/data/photos/2026", 60, counters + "...otos/2026"},
      // Three-byte UTF-8 characters take two columns and are never split.
      {kUtf8, "/d/写真/二〇二六", 64, counters + "/d/写真/二〇二六"},
      {kUtf8, "/d/写真/二〇二六", 60, counters + ".../二〇二六"},
      {kUtf8, "/d/写真/二〇二六", 59, counters + "...二〇二六"},
      {kUtf8, "/d/写真/二〇二六", 58, counters + "...〇二六"},
      // Code page 932: "表" is 0x95 0x5C; its second byte is no delimiter.
      {kCp932, "C:\\\x95\x5C\\\x95\x5C\x95\x5C", 55, counters + "...\x95\x5C\x95\x5C"},
      {kCp932, "C:\\\x95\x5C\\\x95\x5C\x95\x5C", 54, counters + "...\x95\x5C"},
      // Deep paths: only their end is read, and no character is split where
      // the search starts (a four-byte UTF-8 character; "亜" is 0x88 0x9F,
      // its second byte a lead byte too).
      {kUtf8, Repeat("/d", 50000) + "/写真", 60, counters + ".../d/d/写真"},
      {kUtf8, "/" + Repeat("\xF0\x9F\x98\x80", 3001), 60,
       counters + "..." + Repeat("\xF0\x9F\x98\x80", 4)},
      {kCp932, "C:\\" + Repeat("\x88\x9F", 3001), 55, counters + "...\x88\x9F\x88\x9F"},
      // A cut UTF-8 sequence shows as one replacement character: one column.
      {kUtf8, "/d/\xE3\x81/\xE3", 60, counters + "/d/\xE3\x81/\xE3"},
      {kUtf8, "/dd/\xE3\x81/\xE3\x81\x82\xE3", 56, counters + "...\xE3\x81/\xE3\x81\x82\xE3"},
      // No room for the folder; then the counters themselves are cut.
      {kUtf8, "/data", 50, counters},
      {kUtf8, "/data", 21, "1 folders, 2 linked,"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusLine(kPattern, Tally(1, 2, 3, 4), 5, c.folder, c.width, c.rules), c.expected)
        << c.width;
  }
}

class ProgressLineTest : public ::testing::Test {
 protected:
  ProgressLine Make(bool enabled, bool forced, bool inPlace = true) {
    return ProgressLine(fs, kUtf8, enabled, forced, inPlace, kPattern);
  }
  FakeSystem fs;
};

TEST_F(ProgressLineTest, ShowsAfterASecondAtMostTenTimesASecondThenTheSummary) {
  fs.clockStep = 50;  // each reading of the clock is 50 ms later
  ProgressLine line = Make(true, false);
  for (int i = 0; i < 20; ++i) line.Update(Tally(1, static_cast<std::uint64_t>(i), 0, 0), "/d");
  // The twentieth update comes a second after the start: the first drawing.
  EXPECT_EQ(fs.errors, "\r1 folders, 19 linked, 0 already, 0 failed, 19/s  /d");
  fs.errors.clear();
  for (int i = 0; i < 5; ++i) line.Update(Tally(1, 30, 0, 0), "/d");  // 250 ms: twice
  const Text last = "1 folders, 30 linked, 0 already, 0 failed, 25/s  /d";
  EXPECT_EQ(fs.errors, "\r1 folders, 30 linked, 0 already, 0 failed, 27/s  /d\r" + last);
  fs.errors.clear();
  line.Finish(Tally(2, 30, 1, 0));
  // The summary takes the line's place, then ends it.
  const Text summary =
      "2 folders made, 30 files linked, 1 file already linked, 0 files replaced, "
      "0 entries removed, 0 failures, 1.3 s";
  EXPECT_EQ(fs.errors, "\r" + summary + "\r\n");
}

TEST_F(ProgressLineTest, AwayFromATerminalWholeLinesOnceASecond) {
  fs.clockStep = 250;
  ProgressLine line = Make(true, true, false);
  for (int i = 0; i < 9; ++i) line.Update(Tally(1, static_cast<std::uint64_t>(i), 0, 0), "/d");
  // Drawn at once, then at 1 s and 2 s: never a carriage return.
  EXPECT_EQ(fs.errors,
            "1 folders, 0 linked, 0 already, 0 failed, 0/s  /d\r\n"
            "1 folders, 4 linked, 0 already, 0 failed, 3/s  /d\r\n"
            "1 folders, 8 linked, 0 already, 0 failed, 3/s  /d\r\n");
  EXPECT_FALSE(line.Clear());
  fs.errors.clear();
  line.Finish(Tally(1, 1, 1, 1));
  EXPECT_EQ(fs.errors.rfind("1 folder made, 1 file linked, 1 file already linked, ", 0), 0u);
  EXPECT_NE(fs.errors.find(", 1 failure, "), Text::npos);
}

TEST_F(ProgressLineTest, TheSummaryWhenAskedForWhetherOrNotTheLineShowed) {
  fs.clockStep = 1;
  ProgressLine line = Make(false, false);
  line.Update(Tally(0, 1, 0, 0), "/d");
  line.Finish(Tally(0, 1, 0, 0), true);
  EXPECT_EQ(fs.errors.rfind("0 folders made, 1 file linked, ", 0), 0u);
  EXPECT_EQ(fs.errors.substr(fs.errors.size() - 2), "\r\n");
}

TEST_F(ProgressLineTest, ShortRunsAndDisabledLinesShowNothing) {
  fs.clockStep = 100;
  for (bool enabled : {true, false}) {
    ProgressLine line = Make(enabled, false);
    for (int i = 0; i < 5; ++i) line.Update(Tally(0, 1, 0, 0), "/d");
    EXPECT_FALSE(line.Clear());
    line.Finish(Tally(0, 1, 0, 0));
  }
  ProgressLine off = Make(false, true);
  off.Update(Tally(0, 1, 0, 0), "/d");
  off.Finish(Tally(0, 1, 0, 0));
  EXPECT_EQ(fs.errors, "");
}

TEST_F(ProgressLineTest, ATerminalOfUnknownWidthIsTakenAsEightyColumns) {
  fs.clockStep = 1;
  fs.terminalWidth = 0;
  ProgressLine line = Make(true, true);
  line.Update(Tally(0, 0, 0, 0), Repeat("/level 00001", 100000));
  EXPECT_EQ(fs.errors, "\r0 folders, 0 linked, 0 already, 0 failed, 0/s  ..." +
                           Text("00001/level 00001/level 00001"));
}

TEST_F(ProgressLineTest, ForcedShowsAtOnceAndClearTakesTheLineAway) {
  fs.clockStep = 1;
  ProgressLine line = Make(true, true);
  line.Update(Tally(0, 0, 0, 0), "/d");
  EXPECT_EQ(fs.errors, "\r0 folders, 0 linked, 0 already, 0 failed, 0/s  /d");
  fs.errors.clear();
  EXPECT_TRUE(line.Clear());
  EXPECT_EQ(fs.errors, "\r" + Text(49, ' ') + "\r");
  fs.errors.clear();
  line.Update(Tally(0, 1, 0, 0), "/d");  // drawn again at once after a clear
  EXPECT_EQ(fs.errors.substr(0, 12), "\r0 folders, ");
}

}  // namespace
}  // namespace hardclone
