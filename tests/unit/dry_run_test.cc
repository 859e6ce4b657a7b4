#include "dry_run.h"

#include <gtest/gtest.h>

#include "tree_linker.h"
#include "fake_system.h"

namespace hardclone {
namespace {

class DryRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.listsIds = true;
    fs.AddFolder("C:\\s");
    fs.AddFile("C:\\s\\a");
    fs.AddFile("C:\\s\\b");
    fs.AddFolder("C:\\s\\sub");
    fs.AddFile("C:\\s\\sub\\c");
  }

  // The told actions of a dry run into dest; the fake must see no change.
  std::vector<Text> DryRun(const Text& dest) {
    std::vector<Text> told;
    DryRunFileSystem dry(fs, [&](const Text& line) { told.push_back(line); }, ".hc-7-");
    dry.SetDestRoot(dest);
    Console console(fs);
    LinkContext context{dry, console};
    context.fail = [&](const Text& path, const Error&) { told.push_back("failed " + path); };
    context.tempPrefix = ".hc-";
    context.tempStem = ".hc-7-";
    fs.calls.clear();
    LinkTree(context, "C:\\s", dest, "", "", true);
    for (const Text& call : fs.calls) {
      EXPECT_TRUE(call.rfind("List", 0) == 0) << "a change in a dry run: " << call;
    }
    return told;
  }

  FakeSystem fs;
};

TEST_F(DryRunTest, FreshDestTellsEveryFolderAndLinkInWalkOrder) {
  const std::vector<Text> expected = {"mkdir C:\\d", "link a", "link b", "mkdir sub", "link sub\\c"};
  EXPECT_EQ(DryRun("C:\\d"), expected);
  EXPECT_FALSE(fs.Has("C:\\d"));
}

TEST_F(DryRunTest, RerunTellsOnlyWhatWouldChange) {
  fs.AddFolder("C:\\d");
  fs.AddFile("C:\\d\\a", "C:\\s\\a");  // linked already: nothing to tell
  fs.AddFile("C:\\d\\b");              // another file under the name
  const std::uint64_t old = fs.IdOf("C:\\d\\b");
  const std::vector<Text> expected = {"replace b", "mkdir sub", "link sub\\c"};
  EXPECT_EQ(DryRun("C:\\d"), expected);
  EXPECT_EQ(fs.IdOf("C:\\d\\b"), old);
  EXPECT_FALSE(fs.Has("C:\\d\\sub"));
}

}  // namespace
}  // namespace hardclone
