#include "dry_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fake_system.h"
#include "tree_linker.h"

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
    DryRunFileSystem dry(
        fs, [&](const Text& line) { told.push_back(line); }, ".hc-7-");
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
  const std::vector<Text> expected = {"mkdir C:\\d", "link a", "link b", "mkdir sub",
                                      "link sub\\c"};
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

// The dry run's lines against what the real run then does on the same
// fixture: each change the real run made, and each failure, told alike.
class DryRunAgainstRealRun : public DryRunTest {
 protected:
  // What the real run did, told the way the dry run tells it: its calls and
  // failure lines in one log, a move that failed told by its failure line.
  std::vector<Text> RealRun(const Text& dest, bool mirror) {
    Console console(fs);
    LinkContext context{fs, console};
    context.fail = [&](const Text& path, const Error&) { fs.calls.push_back("Failed " + path); };
    context.tempPrefix = ".hc-";
    context.tempStem = ".hc-7-";
    context.mirror = mirror;
    context.mirrorMode = RemoveMode::permanent;
    fs.calls.clear();
    LinkTree(context, "C:\\s", dest, "", "", true);
    const Text root = dest + "\\";
    const auto rel = [&](const Text& path) {
      return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
    };
    std::vector<Text> done;
    const std::vector<Text>& calls = fs.calls;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const Text verb = calls[i].substr(0, calls[i].find(' '));
      const Text arg = calls[i].substr(verb.size() + 1);
      const Text target = arg.substr(0, arg.find(' '));
      if (verb == "Failed") done.push_back("failed " + arg);
      if (verb == "CreateDirectory") done.push_back("mkdir " + rel(target));
      if (verb == "Delete") done.push_back("remove " + rel(target));
      const bool made = fs.linked.count(target) != 0 && target.find(".hc-7-") == Text::npos;
      if (verb == "Link" && made) done.push_back("link " + rel(target));
      if (verb == "Move") {
        const Text to = arg.substr(arg.find(" -> ") + 4);
        std::size_t next = i + 1;
        while (next < calls.size() && calls[next].rfind("Remove ", 0) == 0) ++next;
        const bool failed = next < calls.size() && calls[next] == "Failed " + to;
        if (!failed) done.push_back("replace " + rel(to));
      }
    }
    // The removal deletes a folder's entries one at a time, deepest first;
    // the dry run tells the folder once.
    std::vector<Text> told;
    for (const Text& line : done) {
      const bool inside = std::any_of(done.begin(), done.end(), [&](const Text& other) {
        return other.rfind("remove ", 0) == 0 && line.rfind(other + "\\", 0) == 0;
      });
      if (!inside) told.push_back(line);
    }
    return told;
  }

  std::vector<Text> DryRunOf(const Text& dest, bool mirror) {
    std::vector<Text> told;
    DryRunFileSystem dry(
        fs, [&](const Text& line) { told.push_back(line); }, ".hc-7-");
    dry.SetDestRoot(dest);
    Console console(fs);
    LinkContext context{dry, console};
    context.fail = [&](const Text& path, const Error&) { told.push_back("failed " + path); };
    context.tempPrefix = ".hc-";
    context.tempStem = ".hc-7-";
    context.mirror = mirror;
    context.mirrorMode = RemoveMode::permanent;
    LinkTree(context, "C:\\s", dest, "", "", true);
    return told;
  }
};

TEST_F(DryRunAgainstRealRun, TellsWhatTheRealRunDoes) {
  struct Case {
    const char* name;
    bool mirror;
    std::function<void(FakeSystem&)> fixture;
    std::vector<Text> lines;
  };
  const std::vector<Case> cases = {
      // A file the move refuses (a read-only file on Windows) stays.
      {"kept file",
       false,
       [](FakeSystem& f) {
         f.AddFolder("C:\\d");
         f.AddFile("C:\\d\\a");
         f.moveFailures["C:\\d\\a"] = FakeSystem::kAccessDenied;
       },
       {"failed C:\\d\\a", "link b", "mkdir sub", "link sub\\c"}},
      // A folder where the Source has a file: no move replaces it.
      {"folder in the way",
       false,
       [](FakeSystem& f) {
         f.AddFolder("C:\\d");
         f.AddFolder("C:\\d\\a");
       },
       {"failed C:\\d\\a", "link b", "mkdir sub", "link sub\\c"}},
      // The mirror removes the folder first: the name is free for a link.
      {"removed, then linked",
       true,
       [](FakeSystem& f) {
         f.AddFolder("C:\\d");
         f.AddFolder("C:\\d\\a");
         f.AddFile("C:\\d\\a\\x");
         f.AddFile("C:\\d\\sub");
       },
       {"remove a", "remove sub", "link a", "link b", "mkdir sub", "link sub\\c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs = FakeSystem();
    SetUp();
    c.fixture(fs);
    const std::vector<Text> told = DryRunOf("C:\\d", c.mirror);
    EXPECT_EQ(told, c.lines);
    EXPECT_EQ(RealRun("C:\\d", c.mirror), told);
  }
}

}  // namespace
}  // namespace hardclone
