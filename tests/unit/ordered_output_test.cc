#include "ordered_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "console.h"
#include "dry_run.h"
#include "fake_system.h"
#include "tree_linker.h"

namespace hardclone {
namespace {

// Nodes closed in any order come out in the order of their places, and a
// line for standard error goes out after the standard output before it.
TEST(OrderedOutputTest, WritesNodesInTheirPlacesWhateverOrderTheyCloseIn) {
  FakeSystem fs;
  Console console(fs);
  OrderedOutput output(console);
  auto first = std::make_unique<OutputNode>();
  auto second = std::make_unique<OutputNode>();
  auto inner = std::make_unique<OutputNode>();
  OutputNode* one = first.get();
  OutputNode* two = second.get();
  OutputNode* three = inner.get();
  {
    const OutputTo to(output.Root());
    console.Raw("a");
    output.Root()->Place(std::move(first));
    console.Raw("c");
    output.Root()->Place(std::move(second));
    console.Raw("f");
  }
  two->Add(false, "e");
  output.Close(two);
  output.Close(output.Root());
  console.Flush();
  EXPECT_EQ(fs.output, "a");  // the first node is still open
  {
    const OutputTo to(one);
    console.Raw("b");
    console.ErrorRaw("E");
    console.Flush();  // gathered: nothing is written yet
    one->Place(std::move(inner));
  }
  EXPECT_EQ(fs.output, "a");
  output.Close(one);
  EXPECT_EQ(fs.output, "ab");  // flushed before the error line
  EXPECT_EQ(fs.errors, "E");
  three->Add(false, "-");
  output.Close(three);
  console.Flush();
  EXPECT_EQ(fs.output, "ab-cef");
}

TEST(OrderedOutputTest, AWalkThatEndsEarlyWritesWhatWasGathered) {
  FakeSystem fs;
  Console console(fs);
  OrderedOutput output(console);
  auto never = std::make_unique<OutputNode>();
  output.Root()->Add(false, "a");
  output.Root()->Place(std::move(never));  // a folder no worker took
  output.Root()->Add(false, "b");
  output.CloseAll();
  console.Flush();
  EXPECT_EQ(fs.output, "ab");
}

// "f0042": four digits, so the fake lists the files in number order.
Text FileName(int number) {
  const Text digits = std::to_string(number);
  return "f" + Text(4 - digits.size(), '0') + digits;
}

// A folder wide enough to be linked in parts, with subfolders among its
// files, and failures among both: several workers write the trace, the
// failure lines and the dry run's lines byte for byte as one worker does,
// and make the same tree.
class OrderedWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.listsIds = true;
    fs.AddFolder("C:\\s");
    fs.AddFolder("C:\\s\\w");
    for (int i = 0; i < 9000; ++i) fs.AddFile("C:\\s\\w\\" + FileName(i));
    for (const char* folder : {"f2500x", "f6000x", "f8999x"}) {
      fs.AddFolder("C:\\s\\w\\" + Text(folder));
      fs.AddFile("C:\\s\\w\\" + Text(folder) + "\\in");
      fs.AddFolder("C:\\s\\w\\" + Text(folder) + "\\deeper");
      fs.AddFile("C:\\s\\w\\" + Text(folder) + "\\deeper\\in");
    }
    fs.AddFolder("C:\\s\\a");
    for (const char* file : {"f0", "f1", "f2"}) fs.AddFile("C:\\s\\a\\" + Text(file));
    fs.AddFolder("C:\\d");
    fs.AddFolder("C:\\d\\w");
    fs.AddFile("C:\\d\\w\\f0100", "C:\\s\\w\\f0100");  // linked already
    fs.AddFile("C:\\d\\w\\f0200");                     // another file: replaced
    fs.AddFile("C:\\d\\w\\f6000x");                    // a file where a folder goes
    fs.failures["C:\\d\\w\\f7000"] = 1142;             // a link refused
    fs.failures["C:\\d\\a\\f1"] = 5;
  }

  struct Result {
    int failed;
    Text output;
    WalkTally tally;
  };

  // stopAfter: the walk is told to stop once it has asked that many times.
  Result Run(unsigned workers, bool dryRun, std::size_t stopAfter = 0) {
    FakeSystem copy = fs;
    Console console(copy);
    DryRunFileSystem dry(
        copy, [&](const Text& line) { console.Line(line); }, ".hc-7-");
    dry.SetDestRoot("C:\\d");
    LinkContext context{dryRun ? static_cast<FileSystem&>(dry) : copy, console};
    context.verbose = !dryRun;
    context.ordered = dryRun;  // the trace keeps its order by itself
    context.workers = workers;
    context.trace = TraceTexts{"From: ", "To  : ", "Create Directory -> ", "  - %s"};
    context.fail = [&](const Text& path, const Error& error) {
      console.Line(Format("E: %s (%s)", {path, copy.Reason(error)}));
    };
    context.tempPrefix = ".hc-";
    context.tempStem = ".hc-7-";
    std::atomic<std::size_t> asked{0};
    if (stopAfter != 0) context.stop = [&] { return ++asked > stopAfter; };
    const int failed = LinkTree(context, "C:\\s", "C:\\d", "", "", true);
    console.Flush();
    EXPECT_EQ(copy.OpenFolders(), 0u);
    EXPECT_EQ(copy.Leases(), 0u);
    EXPECT_EQ(copy.usedUnleased, 0);
    if (!dryRun && stopAfter == 0) {
      for (int i = 0; i < 9000; i += 7) {
        if (i == 7000) continue;  // the refused link
        EXPECT_EQ(copy.IdOf("C:\\d\\w\\" + FileName(i)), copy.IdOf("C:\\s\\w\\" + FileName(i)))
            << i;
      }
      EXPECT_EQ(copy.IdOf("C:\\d\\w\\f8999x\\deeper\\in"),
                copy.IdOf("C:\\s\\w\\f8999x\\deeper\\in"));
    }
    return Result{failed, copy.output, context.tally};
  }

  FakeSystem fs;
};

TEST_F(OrderedWalkTest, SeveralWorkersWriteWhatOneWorkerWrites) {
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "trace");
    const Result one = Run(1, dryRun);
    // The dry run fails only where the real run cannot make a folder (a
    // file stands where f6000x goes): the refused links are not foreseen.
    EXPECT_EQ(one.failed, dryRun ? 4 : 4 + 1 + 1) << one.output;
    EXPECT_NE(one.output.find("f8999x"), Text::npos);
    for (const unsigned workers : {2u, 4u, 8u}) {
      SCOPED_TRACE(workers);
      const Result many = Run(workers, dryRun);
      EXPECT_EQ(many.failed, one.failed);
      EXPECT_EQ(many.output, one.output);
      EXPECT_EQ(many.tally.linked, one.tally.linked);
      EXPECT_EQ(many.tally.alreadyLinked, one.tally.alreadyLinked);
      EXPECT_EQ(many.tally.replaced, one.tally.replaced);
      EXPECT_EQ(many.tally.failed, one.tally.failed);
      EXPECT_EQ(many.tally.foldersMade, one.tally.foldersMade);
    }
  }
}

// A walk stopped at any point, with the nodes of subfolders it handed out
// still unwritten and their workers going on, closes every folder and
// writes only whole lines of its own.
TEST_F(OrderedWalkTest, AWalkStoppedAnywhereEndsCleanly) {
  const Result whole = Run(1, false);
  std::set<Text> lines;
  std::istringstream in(whole.output);
  for (Text line; std::getline(in, line);) lines.insert(line);
  for (const std::size_t stopAfter : {1, 40, 2000, 6000, 8990}) {
    for (const unsigned workers : {1u, 4u}) {
      SCOPED_TRACE(std::to_string(stopAfter) + " asked, workers " + std::to_string(workers));
      const Result part = Run(workers, false, stopAfter);
      EXPECT_LT(part.tally.linked, whole.tally.linked);
      std::istringstream got(part.output);
      for (Text line; std::getline(got, line);) EXPECT_EQ(lines.count(line), 1u) << line;
    }
  }
}

}  // namespace
}  // namespace hardclone
