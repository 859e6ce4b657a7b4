#include "tree_linker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "fake_system.h"
#include "mirror.h"
#include "name_index.h"
#include "worker_count.h"

namespace hardclone {
namespace {

class TreeLinkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.AddFolder("C:\\s");
    fs.AddFolder("C:\\d");
  }
  int Link(const Text& source, const Text& dest, const Text& mask = "", const Text& name = "",
           bool recursive = true) {
    Console console(fs);
    LinkContext context{fs, console};
    context.verbose = verbose;
    context.workers = workers;
    context.trace = TraceTexts{"From: ", "To  : ", "Create Directory -> ", "  - %s"};
    context.fail = [&](const Text& path, const Error& error) {
      console.Line(Format("E: %s (%s)", {path, fs.Reason(error)}));
    };
    context.tempPrefix = ".hc-";
    context.tempStem = ".hc-";
    context.pause = [&] { fs.Pause(250); };
    context.stop = [&] { return fs.Interrupted(); };
    context.processRunning = [&](std::uint64_t id) { return fs.IsProcessRunning(id); };
    context.progress = [&](const WalkTally& now, std::string_view folder) {
      progressed.push_back(Text(folder));
      reported.push_back(now);
    };
    context.mirror = mirror;
    context.excludes = excludes;
    const int failed = LinkTree(context, source, dest, mask, name, recursive);
    tally = context.tally;
    // Whatever the walk did, it left no folder open and no lease held, and
    // worked in no folder that it did not lease.
    EXPECT_EQ(fs.OpenFolders(), 0u);
    EXPECT_EQ(fs.Leases(), 0u);
    EXPECT_EQ(fs.closedWhileLeased, 0);
    EXPECT_EQ(fs.usedUnleased, 0);
    return failed;
  }

  FakeSystem fs;
  bool verbose = false;
  bool mirror = false;
  std::vector<Text> excludes;
  WalkTally tally;
  std::vector<Text> progressed;     // the folders the progress line was told of
  std::vector<WalkTally> reported;  // and the counts it was given
  unsigned workers = 1;
};

// The fake lists names in byte order, as Wine does.
TEST_F(TreeLinkerTest, RebuildsTheTreeDepthFirstInListingOrder) {
  fs.AddFile("C:\\s\\a.txt");
  fs.AddFolder("C:\\s\\b");
  fs.AddFile("C:\\s\\b\\x");
  fs.AddFolder("C:\\s\\b\\empty");
  fs.AddFile("C:\\s\\c");
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  const std::vector<Text> expected = {
      "List C:\\s\\*.*",
      "Link C:\\d\\a.txt <- C:\\s\\a.txt",
      "CreateDirectory C:\\d\\b",
      "List C:\\s\\b\\*.*",
      "CreateDirectory C:\\d\\b\\empty",
      "List C:\\s\\b\\empty\\*.*",
      "Attributes C:\\d\\b\\empty <- C:\\s\\b\\empty",
      "Link C:\\d\\b\\x <- C:\\s\\b\\x",
      "Attributes C:\\d\\b <- C:\\s\\b",  // after its own entries, never before
      "Link C:\\d\\c <- C:\\s\\c",
  };
  EXPECT_EQ(fs.calls, expected);
  EXPECT_EQ(fs.IdOf("C:\\d\\b\\x"), fs.IdOf("C:\\s\\b\\x"));
  EXPECT_EQ(fs.output, "");
}

TEST_F(TreeLinkerTest, VerboseTraceNamesFoldersAndFiles) {
  verbose = true;
  fs.AddFile("C:\\s\\a.txt");
  fs.AddFolder("C:\\s\\new.dir");
  fs.AddFile("C:\\s\\new.dir\\b");
  Link("C:\\s\\", "C:\\d\\");
  EXPECT_EQ(
      fs.output,
      "\r\nFrom: C:\\s\r\nTo  : C:\\d\r\n\r\n"
      "  a.txt\r\n"
      "\r\nFrom: C:\\s\\new.dir\r\nTo  : C:\\d\\new.dir\r\nCreate Directory -> new.dir\r\n\r\n"
      "  b\r\n");
}

TEST_F(TreeLinkerTest, DriveRootIsShownAsTheBareDrive) {
  verbose = true;
  fs.AddFolder("C:\\");
  Link("C:\\", "C:\\d");
  EXPECT_EQ(fs.output.substr(0, 20), "\r\nFrom: C:\r\nTo  : C:");
}

TEST_F(TreeLinkerTest, FileModeLinksMatchesOnlyAndIgnoresFolders) {
  fs.AddFile("C:\\s\\a.txt");
  fs.AddFile("C:\\s\\b.doc");
  fs.AddFolder("C:\\s\\z.txt");
  EXPECT_EQ(Link("C:\\s", "C:\\d", "*.txt", "", false), 0);
  const std::vector<Text> expected = {"List C:\\s\\*.txt", "Link C:\\d\\a.txt <- C:\\s\\a.txt"};
  EXPECT_EQ(fs.calls, expected);
}

TEST_F(TreeLinkerTest, DestNameRenamesTheLink) {
  fs.AddFile("C:\\s\\a.txt");
  EXPECT_EQ(Link("C:\\s", "C:\\d", "a.txt", "b.txt", false), 0);
  EXPECT_EQ(fs.IdOf("C:\\d\\b.txt"), fs.IdOf("C:\\s\\a.txt"));
  EXPECT_FALSE(fs.Has("C:\\d\\a.txt"));
}

TEST_F(TreeLinkerTest, ExistingDestFileIsReplacedInOneStepNeverDeletedFirst) {
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\d\\a");  // a different file
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  const std::vector<Text> expected = {"List C:\\s\\*.*", "Link C:\\d\\a <- C:\\s\\a",
                                      "Link C:\\d\\.hc-0 <- C:\\s\\a",
                                      "Move C:\\d\\.hc-0 -> C:\\d\\a", "Remove C:\\d\\.hc-0"};
  EXPECT_EQ(fs.calls, expected);
  EXPECT_EQ(fs.IdOf("C:\\d\\a"), fs.IdOf("C:\\s\\a"));
}

TEST_F(TreeLinkerTest, NameAlreadyLinkedToTheSourceIsLeftAlone) {
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\d\\a", "C:\\s\\a");
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  const std::vector<Text> expected = {"List C:\\s\\*.*", "Link C:\\d\\a <- C:\\s\\a"};
  EXPECT_EQ(fs.calls, expected);
}

TEST_F(TreeLinkerTest, ExistingDestComparedByListedIdsLinksOnlyWhatDiffers) {
  fs.listsIds = true;
  fs.AddFile("C:\\s\\same");
  fs.AddFile("C:\\s\\other");
  fs.AddFile("C:\\s\\missing");
  fs.AddFile("C:\\d\\same", "C:\\s\\same");
  fs.AddFile("C:\\d\\other");
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  const std::vector<Text> expected = {"List C:\\s\\*.*",
                                      "ListIds C:\\d\\",
                                      "Link C:\\d\\missing <- C:\\s\\missing",
                                      "Link C:\\d\\.hc-0 <- C:\\s\\other",
                                      "Move C:\\d\\.hc-0 -> C:\\d\\other",
                                      "Remove C:\\d\\.hc-0"};
  EXPECT_EQ(fs.calls, expected);
  EXPECT_EQ(fs.IdOf("C:\\d\\other"), fs.IdOf("C:\\s\\other"));
}

TEST_F(TreeLinkerTest, FailedMoveKeepsTheOldFileAndDropsTheTemporaryName) {
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\d\\a");
  fs.AddFile("C:\\d\\.hc-0");  // taken: the next number is tried
  const std::uint64_t old = fs.IdOf("C:\\d\\a");
  fs.moveFailures["C:\\d\\a"] = 5;
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 1);
  EXPECT_EQ(fs.IdOf("C:\\d\\a"), old);
  EXPECT_FALSE(fs.Has("C:\\d\\.hc-1"));
  EXPECT_TRUE(fs.Has("C:\\d\\.hc-0"));  // not ours: left alone
  EXPECT_EQ(fs.output, "E: C:\\d\\a (reason 5)\r\n");
}

TEST_F(TreeLinkerTest, PlaceholdersAreReportedNotLinked) {
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\s\\cloud");
  fs.placeholders = {"C:\\s\\cloud"};
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 1);
  EXPECT_EQ(fs.IdOf("C:\\d\\a"), fs.IdOf("C:\\s\\a"));
  EXPECT_FALSE(fs.Has("C:\\d\\cloud"));
  EXPECT_EQ(fs.output, "E: C:\\d\\cloud (reason 4)\r\n");
  for (const Text& call : fs.calls) EXPECT_EQ(call.find("cloud"), Text::npos) << call;
}

// Ctrl-C: the item under way is finished, then nothing more is started.
TEST_F(TreeLinkerTest, StopsBetweenItemsWhenInterrupted) {
  fs.AddFile("C:\\s\\a");
  fs.AddFolder("C:\\s\\b");
  fs.AddFile("C:\\s\\b\\x");
  fs.AddFile("C:\\s\\c");
  fs.interruptAfterCalls = 3;  // List, Link a, then the stop request
  fs.calls.push_back("start");
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  EXPECT_EQ(fs.calls, (std::vector<Text>{"start", "List C:\\s\\*.*", "Link C:\\d\\a <- C:\\s\\a"}));
  EXPECT_FALSE(fs.Has("C:\\d\\b") || fs.Has("C:\\d\\c"));
}

TEST_F(TreeLinkerTest, BusyMovesAreTriedAgainForAboutASecond) {
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\d\\a");
  fs.AddFile("C:\\s\\b");
  fs.AddFile("C:\\d\\b");
  const std::uint64_t oldB = fs.IdOf("C:\\d\\b");
  fs.busyMoves["C:\\d\\a"] = 2;    // free again in time
  fs.busyMoves["C:\\d\\b"] = 100;  // held for good
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 1);
  EXPECT_EQ(fs.IdOf("C:\\d\\a"), fs.IdOf("C:\\s\\a"));
  EXPECT_EQ(fs.IdOf("C:\\d\\b"), oldB);
  EXPECT_EQ(fs.output, "E: C:\\d\\b (reason 32)\r\n");
  EXPECT_EQ(fs.busyMoves["C:\\d\\b"], 95);  // five moves in all
  int pauses = 0;
  for (const Text& call : fs.calls) pauses += call == "Pause 250" ? 1 : 0;
  EXPECT_EQ(pauses, 2 + 4);
  EXPECT_FALSE(fs.Has("C:\\d\\.hc-0") || fs.Has("C:\\d\\.hc-1"));
}

TEST_F(TreeLinkerTest, ExistingDestFolderFromTheListingIsEnteredWithoutMakingIt) {
  fs.listsIds = true;
  fs.AddFolder("C:\\s\\sub");
  fs.AddFile("C:\\s\\sub\\x");
  fs.AddFolder("C:\\d\\sub");
  fs.AddFile("C:\\s\\clash");  // a file in Source, a folder in Dest
  fs.AddFolder("C:\\d\\clash");
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 1);
  for (const Text& call : fs.calls) EXPECT_NE(call, "CreateDirectory C:\\d\\sub");
  EXPECT_EQ(fs.IdOf("C:\\d\\sub\\x"), fs.IdOf("C:\\s\\sub\\x"));
  EXPECT_TRUE(fs.IsFolder("C:\\d\\clash"));
  EXPECT_EQ(fs.output, "E: C:\\d\\clash (reason 5)\r\n");
}

TEST_F(TreeLinkerTest, TemporaryNamesOfRunsThatAreGoneAreRemovedWhenSafe) {
  fs.listsIds = true;
  fs.runningProcesses = {42};
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\d\\.hc-9-0", "C:\\s\\a");   // gone, another name of a file: removed
  fs.AddFile("C:\\d\\.hc-42-0", "C:\\s\\a");  // its run still goes on
  fs.AddFile("C:\\d\\.hc-8-1");               // the only name of its data
  fs.AddFile("C:\\d\\.hc-9-x", "C:\\s\\a");   // not such a name
  fs.AddFolder("C:\\d\\.hc-9-2");             // a folder
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  EXPECT_FALSE(fs.Has("C:\\d\\.hc-9-0"));
  for (const char* kept : {".hc-42-0", ".hc-8-1", ".hc-9-x", ".hc-9-2"}) {
    EXPECT_TRUE(fs.Has(Text("C:\\d\\") + kept)) << kept;
  }
}

TEST(TemporaryNameTest, OwnerIsReadOnlyFromTheWholePattern) {
  const std::pair<Text, std::uint64_t> cases[] = {
      {".hardclone-42-7", 42}, {".hardclone-1-0", 1},   {".hardclone-42-", 0},
      {".hardclone--7", 0},    {"x.hardclone-42-7", 0}, {".hardclone-42-7x", 0},
      {".hardclone-4a-7", 0},  {".hardclone-42", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TemporaryNameOwner(".hardclone-", c.first), c.second) << c.first;
}

TEST_F(TreeLinkerTest, FailuresAreReportedCountedAndTheWalkGoesOn) {
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\s\\b");
  fs.AddFile("C:\\d\\b");
  fs.AddFile("C:\\s\\c");
  fs.failures["C:\\d\\a"] = 1142;  // too many links
  fs.failures["C:\\d\\b"] = 5;     // replacement refused
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 2);
  EXPECT_EQ(fs.output, "E: C:\\d\\a (reason 1142)\r\nE: C:\\d\\b (reason 5)\r\n");
  EXPECT_FALSE(fs.Has("C:\\d\\a"));
  EXPECT_NE(fs.IdOf("C:\\d\\b"), fs.IdOf("C:\\s\\b"));  // the old file stays
  EXPECT_EQ(fs.IdOf("C:\\d\\c"), fs.IdOf("C:\\s\\c"));
}

TEST_F(TreeLinkerTest, SourceFileThatVanishesLeavesTheOldDestFile) {
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\d\\a");
  const std::uint64_t old = fs.IdOf("C:\\d\\a");
  fs.vanishing.push_back("C:\\s\\a");
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 1);
  EXPECT_EQ(fs.IdOf("C:\\d\\a"), old);
  EXPECT_EQ(fs.output, "E: C:\\d\\a (reason 3)\r\n");
}

TEST_F(TreeLinkerTest, FolderThatCannotBeMadeGivesOneLineAndCountsEveryEntryBelowIt) {
  verbose = true;
  fs.AddFolder("C:\\s\\sub");
  fs.AddFile("C:\\s\\sub\\x");
  fs.AddFile("C:\\s\\sub\\y");
  fs.AddFolder("C:\\s\\sub\\deeper");
  fs.AddFile("C:\\s\\sub\\deeper\\z");
  fs.AddFile("C:\\s\\top");
  fs.failures["C:\\d\\sub"] = 206;
  // sub, x, y, deeper and z fail; only sub gets a line. The trace still
  // names every file.
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 5);
  EXPECT_EQ(tally.failed, 5u);
  EXPECT_EQ(tally.linked, 1u);
  size_t lines = 0;
  for (size_t at = 0; (at = fs.output.find("E: ", at)) != Text::npos; ++at) ++lines;
  EXPECT_EQ(lines, 1u) << fs.output;
  EXPECT_NE(fs.output.find("Create Directory -> sub\r\nE: C:\\d\\sub (reason 206)\r\n\r\n"),
            Text::npos)
      << fs.output;
  for (const char* name : {"  x\r\n", "  y\r\n", "  z\r\n", "  top\r\n"}) {
    EXPECT_NE(fs.output.find(name), Text::npos) << name;
  }
}

TEST_F(TreeLinkerTest, FolderLostAfterASubfolderGivesOneLineForTheRestOfItsEntries) {
  // d\a was let go while its subfolder m was walked and cannot come back
  // (a stale handle): its remaining files fail under one line of their own,
  // unlike a folder that could not be made at all.
  for (const char* folder : {"C:\\s\\a", "C:\\s\\a\\m"}) fs.AddFolder(folder);
  for (const char* file : {"C:\\s\\a\\m\\in", "C:\\s\\a\\x", "C:\\s\\a\\z"}) fs.AddFile(file);
  fs.leaseFailures["C:\\d\\a"] = 116;
  // The folder itself and its two files left.
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 3);
  EXPECT_EQ(tally.failed, 3u);
  EXPECT_EQ(fs.linked, (std::set<Text>{"C:\\d\\a\\m\\in"}));
  EXPECT_EQ(fs.output, "E: C:\\d\\a (reason 116)\r\n") << fs.output;
}

TEST_F(TreeLinkerTest, TallyCountsWhatTheWalkDid) {
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\s\\b");
  fs.AddFolder("C:\\s\\sub");
  fs.AddFile("C:\\s\\sub\\c");
  fs.AddFile("C:\\d\\a", "C:\\s\\a");  // already a second name
  fs.AddFile("C:\\d\\b");              // another file: replaced
  fs.AddFile("C:\\d\\extra");          // the mirror removes it
  fs.AddFolder("C:\\d\\gone");         // and this, whole
  mirror = true;
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  EXPECT_EQ(tally.foldersMade, 1u);
  EXPECT_EQ(tally.linked, 2u);
  EXPECT_EQ(tally.alreadyLinked, 1u);
  EXPECT_EQ(tally.replaced, 1u);
  EXPECT_EQ(tally.removed, 2u);
  EXPECT_EQ(tally.failed, 0u);
}

// A report at the first folder, then every sixteen folders or 256 files,
// each with the counts so far: not one per folder.
TEST_F(TreeLinkerTest, ProgressIsReportedEverySoManyStepsWithTheCountsSoFar) {
  for (int i = 0; i < 40; ++i) {
    const Text folder = "C:\\s\\f" + std::to_string(100 + i);
    fs.AddFolder(folder);
    fs.AddFile(folder + "\\x");
  }
  for (int i = 0; i < 600; ++i) fs.AddFile("C:\\s\\f139\\y" + std::to_string(i));
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  // 41 folders: at the 1st, the 17th and the 33rd; the last folder's 600
  // files: at 256 and 512 of them (the eight folders since the 33rd are
  // half a report's steps).
  const std::vector<Text> expected = {"C:\\d\\", "C:\\d\\f115\\", "C:\\d\\f131\\", "C:\\d\\f139\\",
                                      "C:\\d\\f139\\"};
  EXPECT_EQ(progressed, expected);
  ASSERT_EQ(reported.size(), 5u);
  const std::uint64_t made[] = {0, 16, 32, 40, 40};
  const std::uint64_t linked[] = {0, 15, 31, 39 + 256, 39 + 512};
  for (std::size_t i = 0; i < reported.size(); ++i) {
    EXPECT_EQ(reported[i].foldersMade, made[i]) << i;
    EXPECT_EQ(reported[i].linked, linked[i]) << i;
  }
  EXPECT_EQ(tally.linked, 40u + 600u);
}

TEST_F(TreeLinkerTest, MissingSourceFolderIsAFailure) {
  EXPECT_EQ(Link("C:\\gone", "C:\\d"), 1);
  EXPECT_EQ(fs.output, "E: C:\\gone (reason 3)\r\n");
}

TEST_F(TreeLinkerTest, NeverDescendsIntoTheDestFolder) {
  fs.AddFile("C:\\s\\a");
  fs.AddFolder("C:\\s\\snap");
  EXPECT_EQ(Link("C:\\s", "C:\\s\\snap"), 0);
  EXPECT_TRUE(fs.Has("C:\\s\\snap\\a"));
  EXPECT_FALSE(fs.Has("C:\\s\\snap\\snap"));
}

// --- several workers ---

// The lines written, sorted: with several workers their order is open.
std::vector<Text> SortedLines(const Text& output) {
  std::vector<Text> lines;
  for (size_t at = 0, end; (end = output.find("\r\n", at)) != Text::npos; at = end + 2) {
    lines.push_back(output.substr(at, end - at));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Six folders with four subfolders each, two files in every folder, and
// failures in several places: every worker count gives the same links and
// the same failure lines, each one whole.
TEST_F(TreeLinkerTest, EveryWorkerCountGivesTheSameTreeAndTheSameFailures) {
  std::vector<Text> files;
  for (int a = 0; a < 6; ++a) {
    const Text top = "C:\\s\\a" + std::to_string(a);
    fs.AddFolder(top);
    for (int f = 0; f < 2; ++f) files.push_back(top + "\\f" + std::to_string(f));
    for (int b = 0; b < 4; ++b) {
      const Text sub = top + "\\b" + std::to_string(b);
      fs.AddFolder(sub);
      for (int f = 0; f < 2; ++f) files.push_back(sub + "\\f" + std::to_string(f));
    }
  }
  for (const Text& file : files) fs.AddFile(file);
  const FakeSystem fixture = fs;  // before failures are set up
  for (unsigned count : {1u, 2u, 4u, 8u}) {
    SCOPED_TRACE("workers " + std::to_string(count));
    fs = fixture;
    workers = count;
    // One line for each, counted with everything below it.
    fs.failures["C:\\d\\a1\\b2"] = 206;       // a folder not made: it and its 2 files
    fs.AddFile("C:\\d\\a3");                  // a file where a folder goes: 1 + 2 + 4 * 3
    fs.failures["C:\\d\\a2\\b1\\f0"] = 1142;  // one link refused
    fs.vanishing.push_back("C:\\s\\a4\\b3\\f1");
    EXPECT_EQ(Link("C:\\s", "C:\\d"), 3 + 15 + 1 + 1);
    const std::vector<Text> lines = SortedLines(fs.output);
    const std::vector<Text> expected = {
        "E: C:\\d\\a1\\b2 (reason 206)", "E: C:\\d\\a2\\b1\\f0 (reason 1142)",
        "E: C:\\d\\a3 (reason 3)", "E: C:\\d\\a4\\b3\\f1 (reason 3)"};
    EXPECT_EQ(lines, expected) << fs.output;
    EXPECT_EQ(tally.failed, 20u);
    EXPECT_EQ(tally.linked, files.size() - 14);  // 2 + 10 below the folders, 1, 1
    EXPECT_EQ(tally.foldersMade, 30u - 6);       // not a1\b2, a3 and its 4 subfolders
    for (const Text& file : files) {
      const Text dest = "C:\\d" + file.substr(4);
      const bool failed = dest.rfind("C:\\d\\a1\\b2\\", 0) == 0 ||
                          dest.rfind("C:\\d\\a3\\", 0) == 0 || dest == "C:\\d\\a2\\b1\\f0" ||
                          dest == "C:\\d\\a4\\b3\\f1";
      if (failed) {
        EXPECT_FALSE(fs.Has(dest)) << dest;
      } else {
        EXPECT_EQ(fs.IdOf(dest), fs.IdOf(file)) << dest;
      }
    }
  }
}

TEST_F(TreeLinkerTest, SeveralWorkersCompareWithTheListedDestAndReplaceWhatDiffers) {
  workers = 4;
  fs.listsIds = true;
  for (const char* folder : {"C:\\s\\x", "C:\\s\\x\\y", "C:\\d\\x", "C:\\d\\x\\y"}) {
    fs.AddFolder(folder);
  }
  fs.AddFile("C:\\s\\x\\same");
  fs.AddFile("C:\\d\\x\\same", "C:\\s\\x\\same");
  fs.AddFile("C:\\s\\x\\y\\other");
  fs.AddFile("C:\\d\\x\\y\\other");
  fs.AddFile("C:\\s\\x\\y\\new");
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  for (const char* name : {"x\\same", "x\\y\\other", "x\\y\\new"}) {
    EXPECT_EQ(fs.IdOf(Text("C:\\d\\") + name), fs.IdOf(Text("C:\\s\\") + name)) << name;
  }
  for (const Text& call : fs.calls) {
    EXPECT_EQ(call.find("CreateDirectory"), Text::npos) << call;
    EXPECT_EQ(call.find("same"), Text::npos) << call;  // already linked: not touched
  }
  EXPECT_FALSE(fs.Has("C:\\d\\x\\y\\.hc-0"));
}

TEST_F(TreeLinkerTest, SeveralWorkersNeverDescendIntoTheDestFolder) {
  workers = 4;
  fs.AddFile("C:\\s\\a");
  fs.AddFolder("C:\\s\\b");
  fs.AddFile("C:\\s\\b\\c");
  fs.AddFolder("C:\\s\\snap");
  EXPECT_EQ(Link("C:\\s", "C:\\s\\snap"), 0);
  EXPECT_EQ(fs.IdOf("C:\\s\\snap\\b\\c"), fs.IdOf("C:\\s\\b\\c"));
  EXPECT_FALSE(fs.Has("C:\\s\\snap\\snap"));
}

// A worker per processor, at most eight, or what HARDCLONE_WORKERS says,
// within what the descriptor limit leaves room for.
TEST(WorkerCountTest, DecidedByProcessorsTheVariableAndTheDescriptorLimit) {
  struct Case {
    unsigned processors;
    Text forced;
    std::size_t openFiles;
    unsigned workers;
  } const cases[] = {
      {4, "", 0, 4},    {16, "", 0, 8},   {0, "", 0, 1},     {4, "2", 0, 2},
      {1, "12", 0, 12}, {4, "x", 0, 4},   {4, "1234", 0, 4}, {8, "", 12, 1},
      {8, "", 40, 4},   {8, "", 1024, 8}, {8, "0", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkerCount(c.processors, c.forced, c.openFiles), c.workers)
        << c.processors << " '" << c.forced << "' " << c.openFiles;
  }
}

// The walk's folders grow toward the descriptor limit, so a chain parks only
// when descriptors really run short, yet leave room for eight workers'
// removals (32 folders and a listing each) and the rest of the process; a
// smaller limit never gives a smaller budget.
TEST(WorkerCountTest, FolderBudgetGrowsTowardTheLimitKeepingAReserve) {
  std::size_t last = 0;
  for (std::size_t limit = 12; limit <= (std::size_t{1} << 20); limit += limit / 3 + 1) {
    const std::size_t budget = FolderBudget(limit);
    EXPECT_GE(budget, last) << limit;
    if (limit > 32) {
      EXPECT_LE(budget + 24, limit) << limit;
    }
    if (limit >= 1024) {
      EXPECT_GE(limit - budget, 8u * 33 + 16) << limit;
      EXPECT_GE(budget, std::min<std::size_t>(limit / 2, 65536)) << limit;
    }
    last = budget;
  }
  EXPECT_GE(FolderBudget(0), 6002u);  // no limit: a 3,000-level chain stays open
}

// The mirror's plan from the two listings, by the Dest listing's own index
// (POSIX names compare as they are) and by comparison keys: both plan the
// same removals, and neither takes an excluded or temporary Dest name.
TEST(MirrorPlanTest, ByIndexAndByKeysPlanTheSameRemovals) {
  FakeSystem fs;
  fs.style = PathStyle::posix;
  const Exclusions exclusions(fs, {"*.keep"});
  struct Entry {
    const char* name;
    EntryKind kind;
  };
  const Entry source[] = {{"a", EntryKind::file},
                          {"b", EntryKind::folder},
                          {"c", EntryKind::folder},
                          {"long name of a file", EntryKind::file},
                          {"d", EntryKind::file}};
  const Entry dest[] = {{"a", EntryKind::file},
                        {"b", EntryKind::file},
                        {"c", EntryKind::folder},
                        {"gone", EntryKind::file},
                        {"gone folder", EntryKind::folder},
                        {"x.keep", EntryKind::file},
                        {".hc-42-7", EntryKind::file},
                        {"long name of a file", EntryKind::folder}};
  Listing sourceListing;
  Listing destListing;
  for (const Entry& e : source) sourceListing.Add(e.name).kind = e.kind;
  for (const Entry& e : dest) destListing.Add(e.name).kind = e.kind;
  NameIndex index;
  index.Build(destListing);
  std::vector<std::uint8_t> seen(3, 7);  // what a former folder left
  const MirrorPlan byKeys =
      PlanMirror(fs, exclusions, "", sourceListing.entries, destListing.entries, ".hc-");
  std::vector<std::uint32_t> matches(9, 7);  // what a former folder left
  const MirrorPlan byIndex = PlanMirror(fs, exclusions, "", sourceListing.entries,
                                        destListing.entries, ".hc-", &index, &seen, &matches);
  for (const MirrorPlan* plan : {&byKeys, &byIndex}) {
    EXPECT_EQ(plan->before, (std::vector<Text>{"b", "long name of a file"}));
    EXPECT_EQ(plan->after, (std::vector<Text>{"gone", "gone folder"}));
  }
  // What the index gives each Source name once the names of the other kind
  // are dropped: linking takes these instead of asking it again.
  for (const Text& name : byIndex.before) index.Drop(name);
  ASSERT_EQ(matches.size(), sourceListing.entries.size());
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const DirEntry* found = index.Find(sourceListing.entries[i].name);
    SCOPED_TRACE(Text(sourceListing.entries[i].name));
    EXPECT_EQ(matches[i], found == nullptr ? 0u : found - destListing.entries.data() + 1);
  }
  EXPECT_EQ(std::count(matches.begin(), matches.end(), 0u), 3);  // b, the long name, d
  // Compared by keys, nothing is looked up for linking.
  PlanMirror(fs, exclusions, "", sourceListing.entries, destListing.entries, ".hc-", nullptr,
             nullptr, &matches);
  EXPECT_TRUE(matches.empty());
}

// Without ids from the listing (as on Windows) the mirror lists names; with
// one worker or many the result is the same.
TEST_F(TreeLinkerTest, MirrorLeavesDestWithTheSourceNamesOnly) {
  for (unsigned count : {1u, 4u}) {
    SCOPED_TRACE(count);
    fs = FakeSystem();
    fs.AddFolder("C:\\s");
    fs.AddFile("C:\\s\\a");
    fs.AddFolder("C:\\s\\sub");
    fs.AddFile("C:\\s\\sub\\b");
    fs.AddFolder("C:\\s\\k");  // a folder where Dest has a file
    fs.AddFolder("C:\\d");
    fs.AddFile("C:\\d\\extra");
    fs.AddFile("C:\\d\\k");
    fs.AddFolder("C:\\d\\sub");
    fs.AddFolder("C:\\d\\sub\\gone");
    fs.AddFile("C:\\d\\sub\\gone\\x");
    fs.AddFile("C:\\d\\keep.tmp");
    mirror = true;
    excludes = {"*.TMP"};
    workers = count;
    EXPECT_EQ(Link("C:\\s", "C:\\d"), 0) << fs.output;
    EXPECT_FALSE(fs.Has("C:\\d\\extra"));
    EXPECT_FALSE(fs.Has("C:\\d\\sub\\gone"));
    EXPECT_FALSE(fs.Has("C:\\d\\sub\\gone\\x"));
    EXPECT_TRUE(fs.IsFolder("C:\\d\\k"));
    EXPECT_TRUE(fs.Has("C:\\d\\keep.tmp"));
    EXPECT_EQ(fs.IdOf("C:\\d\\sub\\b"), fs.IdOf("C:\\s\\sub\\b"));
  }
}

TEST_F(TreeLinkerTest, MirrorTracesEachRemovalAfterTheFolderIsLinked) {
  fs.AddFile("C:\\s\\a");
  fs.AddFile("C:\\d\\old");
  mirror = true;
  verbose = true;
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  EXPECT_NE(fs.output.find("  a\r\n  - old\r\n"), Text::npos) << fs.output;
  EXPECT_FALSE(fs.Has("C:\\d\\old"));
}

// A Dest folder takes its Source folder's attributes when the walk made it,
// when an earlier run made it and did not finish it, and with a mirror in
// any case; never once the walk was stopped, so the next run does it.
TEST_F(TreeLinkerTest, FoldersTakeAttributesWhenMadeUnfinishedOrMirroredButNotWhenStopped) {
  const auto fixture = [this] {
    fs = FakeSystem();
    fs.listsIds = true;
    fs.AddFolder("C:\\s");
    for (const char* name : {"left", "new", "old"}) {
      fs.AddFolder(Text("C:\\s\\") + name);
      fs.AddFile(Text("C:\\s\\") + name + "\\f");
    }
    fs.AddFolder("C:\\d");
    fs.AddFolder("C:\\d\\old");
    fs.AddFolder("C:\\d\\left");
    fs.unfinished = {"C:\\d\\left"};
  };
  for (unsigned count : {1u, 4u}) {
    for (bool mirrored : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (mirrored ? " workers, a mirror" : " workers"));
      fixture();
      workers = count;
      mirror = mirrored;
      EXPECT_EQ(Link("C:\\s", "C:\\d"), 0) << fs.output;
      const std::set<Text> expected =
          mirrored ? std::set<Text>{"C:\\d", "C:\\d\\left", "C:\\d\\new", "C:\\d\\old"}
                   : std::set<Text>{"C:\\d\\left", "C:\\d\\new"};
      EXPECT_EQ(fs.attributed, expected);
    }
  }
  // Stopped once "new" has its file: it and the root stay unfinished.
  fixture();
  workers = 1;
  mirror = false;
  Link("C:\\s", "C:\\d");
  const auto link =
      std::find(fs.calls.begin(), fs.calls.end(), "Link C:\\d\\new\\f <- C:\\s\\new\\f");
  ASSERT_NE(link, fs.calls.end());
  const int stopAt = static_cast<int>(link - fs.calls.begin()) + 1;
  fixture();
  fs.interruptAfterCalls = stopAt;
  EXPECT_EQ(Link("C:\\s", "C:\\d"), 0);
  EXPECT_TRUE(fs.Has("C:\\d\\new\\f"));
  EXPECT_EQ(fs.attributed, std::set<Text>{"C:\\d\\left"});
}

// One worker walks a subfolder before the entries that follow it, near the
// top and deep down (where a folder keeps only what it has left): those are
// still compared with the Dest listing (no call for a file already linked,
// none to ask the replaced one), the mirror still knows an extra Dest
// folder as a folder, so the excluded name in it stays, and a name that
// only case tells from an earlier one is still a twin.
TEST_F(TreeLinkerTest, EntriesAfterASubfolderKeepTheirDestListingAndTwins) {
  for (int depth : {0, 40}) {
    SCOPED_TRACE(depth);
    fs = FakeSystem();
    fs.listsIds = true;
    fs.caseBlind = true;
    Text s = "C:\\s";
    Text d = "C:\\d";
    fs.AddFolder(s);
    fs.AddFolder(d);
    for (int level = 0; level < depth; ++level) {
      s += "\\l";
      d += "\\l";
      fs.AddFolder(s);
      fs.AddFolder(d);
    }
    fs.AddFolder(s + "\\a");
    fs.AddFile(s + "\\a\\f");
    fs.AddFile(s + "\\c");
    fs.AddFolder(s + "\\d");
    fs.AddFolder(s + "\\t");  // twins on either side of a subfolder
    fs.AddFile(s + "\\t\\B");
    fs.AddFolder(s + "\\t\\a");
    fs.AddFile(s + "\\t\\b");
    fs.AddFolder(d + "\\a");
    fs.AddFile(d + "\\a\\f", s + "\\a\\f");
    fs.AddFile(d + "\\c", s + "\\c");
    fs.AddFolder(d + "\\d");
    fs.AddFile(d + "\\e");
    fs.AddFolder(d + "\\z");
    fs.AddFile(d + "\\z\\keep.tmp");
    fs.AddFile(d + "\\z\\gone");
    mirror = true;
    excludes = {"*.TMP"};
    EXPECT_EQ(Link("C:\\s", "C:\\d"), 1) << fs.output;
    EXPECT_NE(fs.output.find(d + "\\t\\b"), Text::npos) << fs.output;
    for (const Text& call : fs.calls) {
      EXPECT_EQ(call.find("<- " + s + "\\c"), Text::npos) << call;
      EXPECT_EQ(call.rfind("CreateDirectory " + d + "\\d", 0), Text::npos) << call;
    }
    EXPECT_EQ(fs.IdOf(d + "\\t\\B"), fs.IdOf(s + "\\t\\B"));
    EXPECT_EQ(tally.alreadyLinked, 2u);
    EXPECT_FALSE(fs.Has(d + "\\e"));
    EXPECT_TRUE(fs.Has(d + "\\z\\keep.tmp"));
    EXPECT_FALSE(fs.Has(d + "\\z\\gone"));
  }
}

TEST_F(TreeLinkerTest, MirrorRemovesNothingWhenTheSourceCannotBeListed) {
  fs.AddFile("C:\\d\\precious");
  mirror = true;
  EXPECT_EQ(Link("C:\\gone", "C:\\d"), 1);
  EXPECT_TRUE(fs.Has("C:\\d\\precious"));
}

}  // namespace
}  // namespace hardclone
