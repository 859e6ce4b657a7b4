/*
 * Tests how a link run treats Source names that differ only in case when the Dest folder tells no
 * case apart. The fixture makes the fake case-blind and has it list ids, then adds two case twins
 * and one plain file. Run drives LinkTree over that tree and collects the paths its failure
 * callback receives, and each of those failures must carry the tool-domain caseTwin refusal. The
 * tests check which spelling wins over repeated runs, that an existing Dest entry keeps its
 * spelling, when no refusal arises at all, that a twin folder is left whole, and that the dry run
 * refuses in the same way.
 */
#include "case_twins.h"

#include <gtest/gtest.h>

#include "dry_run.h"
#include "fake_system.h"
#include "tree_linker.h"

namespace hardclone {
namespace {

// A Source folder holding names that differ only in case (a Linux folder
// under Wine, a case-sensitive folder on Windows), linked into a Dest
// folder that tells no case apart.
class CaseTwinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With caseBlind set, the fake's Found resolves a name to any stored node equal to it once
    // both are upper-cased, so linking case.txt meets the Case.txt already there.
    fs.caseBlind = true;
    // listsIds makes List and ListIds give each entry its file id, so two names of one file can be
    // told from two separate files.
    fs.listsIds = true;
    fs.AddFolder("C:\\s");
    fs.AddFolder("C:\\d");
    fs.AddFile("C:\\s\\Case.txt");
    fs.AddFile("C:\\s\\case.txt");
    fs.AddFile("C:\\s\\other.txt");
  }

  // The failure lines of one run.
  std::vector<Text> Run(FileSystem& files) {
    std::vector<Text> failed;
    Console console(fs);
    LinkContext context{files, console};
    // Any failure that is not the case-twin refusal fails the test; the path is kept for comparing
    // with the expected list.
    context.fail = [&](const Text& path, const Error& error) {
      EXPECT_EQ(error.domain, ErrorDomain::tool);
      EXPECT_EQ(error.code, static_cast<int>(Refusal::caseTwin));
      failed.push_back(path);
    };
    context.tempPrefix = ".hc-";
    context.tempStem = ".hc-7-";
    LinkTree(context, "C:\\s", "C:\\d", "", "", true);
    return failed;
  }

  FakeSystem fs;
};

TEST_F(CaseTwinsTest, TheFirstNameKeepsTheEntryOnEveryRun) {
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    fs.calls.clear();
    // The refused twin is reported by its Dest path under the second spelling, while the first
    // spelling holds the link.
    EXPECT_EQ(Run(fs), std::vector<Text>{"C:\\d\\case.txt"});
    EXPECT_EQ(fs.IdOf("C:\\d\\Case.txt"), fs.IdOf("C:\\s\\Case.txt"));
    EXPECT_FALSE(fs.Has("C:\\d\\case.txt"));
    EXPECT_EQ(fs.IdOf("C:\\d\\other.txt"), fs.IdOf("C:\\s\\other.txt"));
    // No Move call is made on any run, so the twin is refused up front rather than moved over the
    // entry its sibling linked.
    for (const Text& call : fs.calls) EXPECT_NE(call.rfind("Move", 0), 0u) << call;
  }
}

TEST_F(CaseTwinsTest, TheDestEntryKeepsTheNameItHas) {
  // Made by an older run under the second spelling: that name keeps it.
  fs.AddFile("C:\\d\\case.txt", "C:\\s\\case.txt");
  EXPECT_EQ(Run(fs), std::vector<Text>{"C:\\d\\Case.txt"});
  EXPECT_EQ(fs.IdOf("C:\\d\\case.txt"), fs.IdOf("C:\\s\\case.txt"));
  EXPECT_FALSE(fs.Has("C:\\d\\Case.txt"));
}

TEST_F(CaseTwinsTest, NamesOfOneFileAndCaseSensitiveDestsAreNoConflict) {
  struct Case {
    const char* name;
    bool sameFile;
    bool caseBlind;
  };
  for (const Case& c : {Case{"one file", true, true}, Case{"case-sensitive Dest", false, false}}) {
    SCOPED_TRACE(c.name);
    fs = FakeSystem();
    SetUp();
    fs.caseBlind = c.caseBlind;
    if (c.sameFile) fs.AddFile("C:\\s\\case.txt", "C:\\s\\Case.txt");
    EXPECT_TRUE(Run(fs).empty());
    EXPECT_EQ(fs.IdOf("C:\\d\\Case.txt"), fs.IdOf("C:\\s\\Case.txt"));
    EXPECT_EQ(fs.Has("C:\\d\\case.txt"), !c.caseBlind);
  }
}

TEST_F(CaseTwinsTest, TheLaterOfTwoFoldersIsLeft) {
  fs.AddFolder("C:\\s\\Sub");
  fs.AddFile("C:\\s\\Sub\\x.txt");
  fs.AddFolder("C:\\s\\sub");
  fs.AddFile("C:\\s\\sub\\y.txt");
  // The folder twin is refused before the file twin in C:\s, and nothing under it reaches Dest.
  EXPECT_EQ(Run(fs), (std::vector<Text>{"C:\\d\\sub", "C:\\d\\case.txt"}));
  EXPECT_EQ(fs.IdOf("C:\\d\\Sub\\x.txt"), fs.IdOf("C:\\s\\Sub\\x.txt"));
  EXPECT_FALSE(fs.Has("C:\\d\\Sub\\y.txt"));
  EXPECT_FALSE(fs.Has("C:\\d\\sub"));
}

TEST_F(CaseTwinsTest, TheDryRunTellsTheSameRefusal) {
  std::vector<Text> told;
  DryRunFileSystem dry(
      fs, [&](const Text& line) { told.push_back(line); }, ".hc-7-");
  dry.SetDestRoot("C:\\d");
  EXPECT_EQ(Run(dry), std::vector<Text>{"C:\\d\\case.txt"});
  EXPECT_EQ(told, (std::vector<Text>{"link Case.txt", "link other.txt"}));
  EXPECT_FALSE(fs.Has("C:\\d\\Case.txt"));
}

}  // namespace
}  // namespace hardclone
