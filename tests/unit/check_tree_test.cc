/*
 * Tests the read-only check of a Dest tree against its Source. The fixture sets up one Source file
 * already linked in Dest, one with a separate Dest file, one absent from Dest, one whose Dest name
 * is a folder, one Dest-only extra, a linked nested file, and a Source folder with no Dest
 * counterpart. CheckTree runs through a ReadOnlyFileSystem wrapper, which must refuse and count
 * every change. ExpectNothingChanged then asserts that the fake saw no creation, link, removal or
 * attribute change, and that every folder was closed and every lease returned. Further tests cover
 * the /k front end with its exit codes and the text of the link-limit message.
 */
#include "check_tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_system.h"
#include "read_only.h"
#include "report.h"
#include "run.h"
#include "texts.h"
#include "tree_removal.h"

namespace hardclone {
namespace {

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.AddFolder("C:\\");
    fs.AddFolder("C:\\work");
    fs.AddFolder("C:\\s");
    fs.AddFolder("C:\\d");
    // Each Source file gets its own fresh id; the Dest side set up below decides the verdict for
    // each name.
    for (const char* name : {"linked.txt", "split.txt", "gone.txt", "kind.txt"}) {
      fs.AddFile(Text("C:\\s\\") + name);
    }
    fs.AddFile("C:\\d\\linked.txt", "C:\\s\\linked.txt");
    fs.AddFile("C:\\d\\split.txt");
    // A folder under a file's name gives the kind verdict.
    fs.AddFolder("C:\\d\\kind.txt");
    fs.AddFile("C:\\d\\extra.txt");
    fs.AddFolder("C:\\s\\sub");
    fs.AddFolder("C:\\d\\sub");
    fs.AddFile("C:\\s\\sub\\deep.txt");
    fs.AddFile("C:\\d\\sub\\deep.txt", "C:\\s\\sub\\deep.txt");
    fs.AddFolder("C:\\s\\nodest");
    fs.AddFile("C:\\s\\nodest\\x.txt");
  }

  // usedUnleased counts calls the fake got on an open folder that held no lease, so zero also
  // means every access was made under a lease.
  void ExpectNothingChanged() {
    EXPECT_TRUE(fs.made.empty());
    EXPECT_TRUE(fs.linked.empty());
    EXPECT_TRUE(fs.removed.empty());
    EXPECT_TRUE(fs.attributed.empty());
    EXPECT_EQ(fs.OpenFolders(), 0u);
    EXPECT_EQ(fs.Leases(), 0u);
    EXPECT_EQ(fs.usedUnleased, 0);
  }

  FakeSystem fs;
};

// The verdict of every kind, whatever the number of workers, in one order.
TEST_F(CheckTest, JudgesEachEntryByIdentityAndChangesNothing) {
  // One worker and three workers must give the same lines and counts; only the order of the lines
  // may differ, hence the sort below.
  for (unsigned workers : {1u, 3u}) {
    ReadOnlyFileSystem files(fs);
    fs.output.clear();
    Console console(fs);
    CheckContext context(files, console);
    context.workers = workers;
    const CheckCounts counts = CheckTree(context, "C:\\s", "C:\\d", Text(), Text(), true,
                                         [&](const Text& line) { console.Line(line); });
    console.Flush();
    std::vector<Text> lines;
    // Splits the captured output at each CRLF; a final piece with no CRLF after it is not
    // collected.
    for (std::size_t at = 0, end; (end = fs.output.find("\r\n", at)) != Text::npos; at = end + 2) {
      lines.push_back(fs.output.substr(at, end - at));
    }
    std::vector<Text> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<Text>{"extra extra.txt", "kind kind.txt", "missing gone.txt",
                                         "missing nodest\\", "split split.txt"}))
        << workers;
    // Even with several workers, the root's extra is printed after the lines for its own entries
    // and subfolders.
    EXPECT_EQ(lines.back(), "extra extra.txt") << "a folder's extras come after its entries";
    // Two are linked, linked.txt and sub\deep.txt; the two missing are gone.txt and the folder
    // nodest with its contents.
    EXPECT_EQ(counts.linked, 2u);
    EXPECT_EQ(counts.split, 1u);
    EXPECT_EQ(counts.missing, 2u);
    EXPECT_EQ(counts.kind, 1u);
    EXPECT_EQ(counts.extra, 1u);
    EXPECT_EQ(counts.failed, 0u);
    EXPECT_EQ(files.RefusedChanges(), 0u);
    ExpectNothingChanged();
  }
}

// Every change asked of the check's file system is refused and recorded,
// and none reaches the real one.
TEST_F(CheckTest, ReadOnlyFileSystemRefusesEveryChange) {
  ReadOnlyFileSystem files(fs);
  EXPECT_TRUE(files.MakeDirectory("C:\\new", false).Failed());
  Folder source, dest;
  Text sourcePath = "C:\\s\\", destPath = "C:\\d\\";
  // A Folder reads its path from trail up to length; the trailing backslash belongs to it, because
  // the fake joins names by plain appending.
  source.trail = &sourcePath;
  source.length = sourcePath.size();
  dest.trail = &destPath;
  dest.length = destPath.size();
  {
    FolderLease sourceLease, destLease;
    // Opening is not a change, so both opens must succeed through the wrapper.
    ASSERT_FALSE(files.OpenSource(source, true, sourceLease).Failed());
    ASSERT_FALSE(files.OpenDest(dest, destLease).Failed());
    const FailureReporter ignore = [](const Text&, const Error&) {};
    EXPECT_TRUE(files.Link(source, "gone.txt", dest, "gone.txt").Failed());
    EXPECT_TRUE(files.MoveOver(dest, "split.txt", "linked.txt").Failed());
    EXPECT_TRUE(files.RemoveFile(dest, "extra.txt").Failed());
    EXPECT_EQ(RemoveWhole(files, dest, "sub", RemoveMode::permanent, ignore),
              RemovalOutcome::failed);
    EXPECT_TRUE(files.CopyFolderAttributes(source, dest).Failed());
    Folder made;
    Text madePath = "C:\\d\\made\\";
    made.trail = &madePath;
    made.length = madePath.size();
    made.parent = &dest;
    made.name = "made";
    EXPECT_TRUE(files.MakeDest(made).Failed());
    // A missing Dest folder is not made by opening it either.
    FolderLease madeLease;
    EXPECT_TRUE(files.OpenDest(made, madeLease).Failed());
    // Close is harmless on a folder the fake never opened, since it only erases an existing entry
    // in open_.
    files.Close(made);
  }
  files.Close(source);
  files.Close(dest);
  EXPECT_EQ(files.RefusedChanges(), 7u);
  ExpectNothingChanged();
}

// The front end: /k walks read-only, prints the lines and the summary, and
// exits 1; -m makes an extra alone fail the check.
TEST_F(CheckTest, SwitchGivesTheVerdictAndTheExitCode) {
  fs.commandLine = "C:\\tools\\hardclone.exe /k C:\\s C:\\d";
  // Exit code 1 because the check found differences.
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 1);
  EXPECT_NE(fs.output.find("split split.txt\r\n"), Text::npos) << fs.output;
  // The six numbers of the summary follow the CheckCounts order: linked, split, missing, kind,
  // extra, failed.
  EXPECT_NE(fs.output.find(Format(kCheckSummary, {"2", "1", "2", "1", "1", "0"})), Text::npos)
      << fs.output;
  ExpectNothingChanged();

  FakeSystem clean;
  clean.AddFolder("C:\\");
  clean.AddFolder("C:\\work");
  clean.AddFolder("C:\\s");
  clean.AddFolder("C:\\d");
  clean.AddFile("C:\\s\\a.txt");
  clean.AddFile("C:\\d\\a.txt", "C:\\s\\a.txt");
  clean.AddFile("C:\\d\\more.txt");
  clean.commandLine = "C:\\tools\\hardclone.exe -k C:\\s C:\\d";
  // a.txt is linked and more.txt is only an extra, so a plain -k passes with exit code 0.
  EXPECT_EQ(hardclone::Run(clean.AsPlatform()), 0) << clean.output;
  clean.commandLine = "C:\\tools\\hardclone.exe -k -m C:\\s C:\\d";
  EXPECT_EQ(hardclone::Run(clean.AsPlatform()), 1) << clean.output;
  // With -m the check still removes nothing; the extra only changes the exit code.
  EXPECT_TRUE(clean.removed.empty());
}

// A link refused at the file's limit is told with both numbers, in the
// texts of each tool.
TEST(LinkLimitText, NamesTheCountAndTheLimit) {
  // Whichever form voice.gnu selects decides both the reason text and the stream it is written to,
  // output or errors.
  for (PathStyle style : {PathStyle::windows, PathStyle::posix}) {
    FakeSystem fs;
    fs.style = style;
    Console console(fs);
    Voice voice(fs, console, "hardclone");
    ReportFailure(voice, "D/f.txt", LinkLimitReached(1023, 1023));
    console.Flush();
    const Text reason = Format(voice.gnu ? kGnuLinkLimit : kLinkLimit, {"1023", "1023"});
    const Text& written = voice.gnu ? fs.errors : fs.output;
    const Text line =
        Format(voice.gnu ? "hardclone: 'D/f.txt': %s" : "エラー: D/f.txt (%s)", {reason}) +
        fs.LineEnd();
    EXPECT_EQ(written, line);
  }
}

}  // namespace
}  // namespace hardclone
