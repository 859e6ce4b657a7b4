#include "tree_removal.h"

#include <gtest/gtest.h>

#include "fake_system.h"

namespace hardclone {
namespace {

class TreeRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.AddFolder("C:\\d");
    fs.AddFolder("C:\\d\\old");
    fs.AddFile("C:\\d\\old\\x");
    fs.AddFolder("C:\\d\\old\\plain");
    fs.AddFile("C:\\d\\old\\plain\\p");
    fs.AddFolder("C:\\d\\old\\one");
    fs.AddFile("C:\\d\\old\\one\\y");
    fs.AddFolder("C:\\d\\old\\one\\two");
    fs.AddFile("C:\\d\\old\\one\\two\\deep.keep");
    fs.AddFile("C:\\d\\old\\one\\two\\z");
  }

  // The removals the walk asked for, in order; every folder closed and
  // every lease ended, no step on a folder without one.
  std::vector<Text> Removals() {
    std::vector<Text> done;
    for (const Text& call : fs.calls) {
      if (call.rfind("Delete ", 0) == 0 || call.rfind("Recycle ", 0) == 0) done.push_back(call);
    }
    EXPECT_EQ(fs.OpenFolders(), 0u);
    EXPECT_EQ(fs.Leases(), 0u);
    EXPECT_EQ(fs.usedUnleased, 0);
    EXPECT_EQ(fs.closedWhileLeased, 0);
    return done;
  }

  // whole: removed as an entry that was looked through already, which the
  // caller leases.
  RemovalOutcome RemoveOld(const std::vector<Text>& patterns, RemoveMode mode, bool whole = false) {
    const Exclusions exclusions(fs, patterns);
    Text trail = "C:\\d\\";
    Folder dest;
    dest.trail = &trail;
    dest.length = trail.size();
    FolderLease lease;
    EXPECT_FALSE(fs.OpenDest(dest, lease).Failed());
    const RemovalOutcome outcome =
        whole ? RemoveWhole(fs, dest, "old", mode, report, &exclusions, Text())
              : RemoveFolderKeeping(fs, dest, "old", mode, exclusions, Text(), report);
    lease.Reset();
    fs.Close(dest);
    return outcome;
  }

  FakeSystem fs;
  std::vector<Text> failed;
  FailureReporter report = [this](const Text& path, const Error&) { failed.push_back(path); };
};

TEST_F(TreeRemovalTest, FolderHoldingAnExcludedNameIsEmptiedDeepestFirstAndKept) {
  for (RemoveMode mode : {RemoveMode::permanent, RemoveMode::recycleBin}) {
    SetUp();
    fs.calls.clear();
    EXPECT_EQ(RemoveOld({"*.keep"}, mode), RemovalOutcome::kept);
    const Text verb = mode == RemoveMode::permanent ? "Delete " : "Recycle ";
    // Each entry that holds nothing excluded goes, once its folder's
    // entries are known: the deepest folder's first, each in listing order.
    // A folder goes into the recycle bin whole; for good, its entries go
    // first, then the folder.
    std::vector<Text> expected = {verb + "C:\\d\\old\\one\\two\\z", verb + "C:\\d\\old\\one\\y",
                                  verb + "C:\\d\\old\\plain", verb + "C:\\d\\old\\x"};
    if (mode == RemoveMode::permanent)
      expected.insert(expected.begin() + 2, "Delete C:\\d\\old\\plain\\p");
    EXPECT_EQ(Removals(), expected);
    EXPECT_TRUE(fs.Has("C:\\d\\old\\one\\two\\deep.keep"));
    EXPECT_TRUE(failed.empty());
  }
}

TEST_F(TreeRemovalTest, PatternsReadAsInTheWalk) {
  struct Case {
    std::vector<Text> patterns;
    RemovalOutcome outcome;
    std::size_t removals;
  };
  const Case cases[] = {
      // Removed whole: 5 files and 4 folders.
      {{}, RemovalOutcome::removed, 9},                           // nothing excluded
      {{"*.none"}, RemovalOutcome::removed, 9},                   // nothing matches
      {{"\\old\\one\\two\\deep.keep"}, RemovalOutcome::kept, 5},  // anchored at the Source
      {{"\\one\\two\\deep.keep"}, RemovalOutcome::removed, 9},    // anchored elsewhere
      {{"two\\"}, RemovalOutcome::kept, 4},                       // a folder, kept whole
      {{"z\\"}, RemovalOutcome::removed, 9},                      // folder-only: z is a file
      {{"old\\**\\z"}, RemovalOutcome::kept, 5},                  // any run of folders
  };
  for (const Case& c : cases) {
    SetUp();
    fs.calls.clear();
    EXPECT_EQ(RemoveOld(c.patterns, RemoveMode::permanent), c.outcome) << c.patterns.size();
    EXPECT_EQ(Removals().size(), c.removals) << (c.patterns.empty() ? "" : c.patterns[0]);
  }
}

TEST_F(TreeRemovalTest, AFailureInsideIsReportedAndTheFolderKept) {
  // x cannot be opened: z, y, plain\\p and plain go.
  fs.failures["C:\\d\\old\\x"] = FakeSystem::kAccessDenied;
  EXPECT_EQ(RemoveOld({"*.keep"}, RemoveMode::permanent), RemovalOutcome::failed);
  EXPECT_EQ(failed, std::vector<Text>{"C:\\d\\old\\x"});
  EXPECT_EQ(Removals().size(), 4u);
  EXPECT_TRUE(fs.Has("C:\\d\\old\\x"));
}

// A folder that cannot be opened when it is looked through (swapped for a
// link for a moment, no descriptor left) may hold an excluded name: it is
// kept and reported, never removed whole once it can be opened again.
TEST_F(TreeRemovalTest, AFolderThatCouldNotBeLookedThroughIsKeptAndReported) {
  for (const Text& unseen : {Text("C:\\d\\old\\one"), Text("C:\\d\\old")}) {
    SetUp();
    failed.clear();
    fs.openFailuresOnce[unseen] = FakeSystem::kAccessDenied;
    EXPECT_EQ(RemoveOld({"*.keep"}, RemoveMode::permanent), RemovalOutcome::failed) << unseen;
    EXPECT_EQ(failed, std::vector<Text>{unseen});
    EXPECT_TRUE(fs.Has("C:\\d\\old\\one\\two\\deep.keep")) << unseen;
    EXPECT_TRUE(fs.Has(unseen));
    Removals();
  }
}

// An entry removed whole (looked through before, or a file listed where a
// folder now stands) still leaves an excluded name it meets, made or
// swapped in since: that name and the folders above it stay.
TEST_F(TreeRemovalTest, AWholeRemovalLeavesTheExcludedNamesItMeets) {
  for (const Text& pattern : {Text("*.keep"), Text("\\old\\one\\two\\deep.keep")}) {
    for (RemoveMode mode : {RemoveMode::permanent, RemoveMode::recycleBin}) {
      SetUp();
      fs.calls.clear();
      EXPECT_EQ(RemoveOld({pattern}, mode, true), RemovalOutcome::kept) << pattern;
      EXPECT_TRUE(fs.Has("C:\\d\\old\\one\\two\\deep.keep")) << pattern;
      EXPECT_TRUE(failed.empty());
      // For good, all else goes; the recycle bin takes nothing apart.
      const std::size_t gone = mode == RemoveMode::permanent ? 5u : 0u;
      EXPECT_EQ(Removals().size(), gone) << pattern;
    }
  }
}

TEST_F(TreeRemovalTest, HeldDestKeepsExcludedNamesOrGoesWhole) {
  for (bool excluded : {true, false}) {
    SetUp();
    fs.calls.clear();
    HeldFolder held;
    ASSERT_FALSE(fs.Hold("C:\\d", held).Failed());
    const Exclusions exclusions(fs, {excluded ? "*.keep" : "*.none"});
    const RemovalOutcome outcome =
        RemoveHeldKeeping(fs, held, RemoveMode::permanent, exclusions, report);
    fs.Release(held);
    EXPECT_EQ(outcome, excluded ? RemovalOutcome::kept : RemovalOutcome::removed);
    const std::vector<Text> kept = {"Delete C:\\d\\old\\one\\two\\z", "Delete C:\\d\\old\\one\\y",
                                    "Delete C:\\d\\old\\plain\\p", "Delete C:\\d\\old\\plain",
                                    "Delete C:\\d\\old\\x"};
    // Whole: deepest first, each folder after its entries, Dest last.
    const std::vector<Text> whole = {"Delete C:\\d\\old\\one\\two\\deep.keep",
                                     "Delete C:\\d\\old\\one\\two\\z",
                                     "Delete C:\\d\\old\\one\\two",
                                     "Delete C:\\d\\old\\one\\y",
                                     "Delete C:\\d\\old\\one",
                                     "Delete C:\\d\\old\\plain\\p",
                                     "Delete C:\\d\\old\\plain",
                                     "Delete C:\\d\\old\\x",
                                     "Delete C:\\d\\old",
                                     "Delete C:\\d"};
    EXPECT_EQ(Removals(), excluded ? kept : whole);
  }
}

// An entry left deep down (another mount, a refusal) keeps the folders
// above it, with one line for itself; everything else goes, and the
// removal says it failed.
TEST_F(TreeRemovalTest, AnEntryLeftBelowKeepsTheFoldersAboveIt) {
  for (RemoveMode mode : {RemoveMode::permanent, RemoveMode::recycleBin}) {
    SetUp();
    fs.calls.clear();
    failed.clear();
    fs.failures["C:\\d\\old\\one\\two\\z"] = FakeSystem::kBusy;
    EXPECT_EQ(RemoveOld({}, mode), RemovalOutcome::failed);
    EXPECT_EQ(failed, std::vector<Text>{"C:\\d\\old\\one\\two\\z"});
    for (const char* kept : {"C:\\d\\old\\one\\two\\z", "C:\\d\\old\\one\\two", "C:\\d\\old"}) {
      EXPECT_TRUE(fs.Has(kept)) << kept;
    }
    // For good, what holds nothing left goes; the recycle bin takes nothing.
    const bool deleting = mode == RemoveMode::permanent;
    EXPECT_EQ(fs.Has("C:\\d\\old\\one\\two\\deep.keep"), !deleting);
    EXPECT_EQ(fs.Has("C:\\d\\old\\plain"), !deleting);
    EXPECT_EQ(Removals().size(), deleting ? 5u : 0u);
    fs.failures.clear();
  }
}

}  // namespace
}  // namespace hardclone
