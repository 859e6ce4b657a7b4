// The Linux walk on a real disk, with the descriptor budget cut so far that
// folders must be parked and reopened, by one worker and by several.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "fake_system.h"
#include "file_system_linux.h"
#include "process_posix.h"
#include "tree_linker.h"
#include "worker_count.h"

namespace hardclone {
namespace {

class WalkLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hardclone-walk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top = pattern;
    ASSERT_EQ(mkdir((top + "/s").c_str(), 0755), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + top + "'").c_str()); }

  void File(const std::string& path) {
    int fd = open((top + "/" + path).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
  }
  void Folder(const std::string& path) { ASSERT_EQ(mkdir((top + "/" + path).c_str(), 0755), 0); }
  ino_t Inode(const std::string& path) {
    struct stat st;
    return lstat((top + "/" + path).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  int LinkWithBudget(std::size_t folders, unsigned workers = 1) {
    FakeSystem process;
    LinuxFileSystem files(false);
    files.SetFolderBudget(folders);
    Console console(process);
    LinkContext context{files, console};
    context.workers = workers;
    context.mirror = mirror;
    context.fail = [&](const Text& path, const Error& error) {
      failures += path + " " + std::to_string(error.code) + "\n";
    };
    context.tempStem = ".hardclone-test-";
    return LinkTree(context, top + "/s", top + "/d", "", "", true);
  }

  // A descriptor limit under which `free` more can be opened: it bounds
  // their numbers, and some below it may be taken already.
  static rlim_t LimitLeaving(rlim_t free) {
    int fd = 0;
    for (rlim_t found = 0; found < free; ++fd) found += fcntl(fd, F_GETFD) == -1 ? 1 : 0;
    return static_cast<rlim_t>(fd);
  }

  // The descriptors the process has open: a walk leaves none behind.
  static int OpenDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd) count += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return count;
  }

  std::string top;
  std::string failures;
  bool mirror = false;
};

TEST_F(WalkLinuxTest, ParkedFoldersAreReopenedAndTheTreeIsComplete) {
  // A chain forty deep with a file and a sibling folder at every level: the
  // walk comes back up through parked parents and goes on beside them.
  // Under a budget of 64 the top of the chain is pinned, the rest tracked
  // and parked while other workers take the sibling folders.
  constexpr int kLevels = 40;
  std::string path = "s";
  for (int level = 0; level < kLevels; ++level) {
    path += "/n" + std::to_string(level);
    Folder(path);
    File(path + "/f");
    Folder(path + "-side");
    File(path + "-side/g");
  }
  // Three folders a worker: eight is the least budget for two workers.
  const std::pair<std::size_t, unsigned> cases[] = {{5, 1}, {6, 1},  {7, 1},  {8, 2},
                                                    {9, 2}, {11, 3}, {64, 2}, {64, 3}};
  for (const auto& [budget, workers] : cases) {
    SCOPED_TRACE("budget " + std::to_string(budget) + ", workers " + std::to_string(workers));
    std::system(("rm -rf '" + top + "/d'").c_str());
    EXPECT_EQ(LinkWithBudget(budget, workers), 0) << failures;
    std::string at;
    for (int level = 0; level < kLevels; ++level) {
      at += "/n" + std::to_string(level);
      SCOPED_TRACE(at);
      ASSERT_NE(Inode("s" + at + "/f"), 0u);
      EXPECT_EQ(Inode("d" + at + "/f"), Inode("s" + at + "/f"));
      EXPECT_EQ(Inode("d" + at + "-side/g"), Inode("s" + at + "-side/g"));
    }
    // A second run finds everything linked and changes nothing.
    const ino_t before = Inode("d/n0");
    EXPECT_EQ(LinkWithBudget(budget, workers), 0) << failures;
    EXPECT_EQ(Inode("d/n0"), before);
  }
}

// A chain far deeper than the budget: the folders parked on the way down
// close with the chain, each once, whatever order the pairs end in. Under
// a budget of 64 the top of the chain is pinned and the rest parks.
TEST_F(WalkLinuxTest, AChainDeeperThanTheBudgetLeavesNothingOpen) {
  std::string path = "s";
  for (int level = 0; level < 300; ++level) {
    path += "/c";
    Folder(path);
  }
  File(path + "/f");
  const int open = OpenDescriptors();
  for (const bool pinning : {false, true}) {
    for (unsigned workers : {1u, 2u, 3u}) {
      const std::size_t budget = pinning ? 64 : 3 * workers + 2;
      SCOPED_TRACE("workers " + std::to_string(workers) + ", budget " + std::to_string(budget));
      std::system(("rm -rf '" + top + "/d'").c_str());
      for (int run = 0; run < 2; ++run) {  // a fresh tree, then a re-run over it
        EXPECT_EQ(LinkWithBudget(budget, workers), 0) << failures;
        EXPECT_EQ(Inode("d" + path.substr(1) + "/f"), Inode(path + "/f"));
        EXPECT_EQ(OpenDescriptors(), open);
      }
    }
  }
}

// Under a limit of 20 descriptors, or of 8 (the standard streams among
// them), with the budget such a limit gives: a parked chain comes back
// within the budget, and an opening refused for want of descriptors parks
// another folder and tries again, instead of failing or losing the folder
// for the rest of the run. As many workers as the limit gives room for; two
// race for the descriptors: a few runs. A mirror's removals as well.
TEST_F(WalkLinuxTest, WalksUnderALowOpenFileLimitLinkEverything) {
  constexpr int kLevels = 40;
  std::string path = "s";
  for (int level = 0; level < kLevels; ++level) {
    Folder(path + "/side");
    File(path + "/side/g");
    File(path + "/f");
    path += "/c";
    Folder(path);
  }
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  for (const rlim_t limit : {20, 8}) {
    const unsigned workers = WorkerCount(2, "2", limit);
    for (int run = 0; run < 6; ++run) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", workers " + std::to_string(workers) +
                   ", run " + std::to_string(run));
      std::system(("rm -rf '" + top + "/d'").c_str());
      struct rlimit low = before;
      low.rlim_cur = LimitLeaving(limit - 3);
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
      const int code = LinkWithBudget(FolderBudget(limit), workers);
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
      EXPECT_EQ(code, 0) << failures;
      std::string at;
      for (int level = 0; level < kLevels; ++level) {
        ASSERT_EQ(Inode("d" + at + "/f"), Inode("s" + at + "/f")) << at;
        ASSERT_EQ(Inode("d" + at + "/side/g"), Inode("s" + at + "/side/g")) << at;
        at += "/c";
      }
    }
  }
  // A mirror removing an extra chain thirty folders deep inside a Dest
  // folder: the removal's folders make room the same way, and the Source
  // folder of the pair may be parked meanwhile.
  const std::string extra = "d/c/x";
  std::string chain = extra;
  Folder(chain);
  for (int level = 1; level < 30; ++level) Folder(chain += "/x");
  File(chain + "/h");
  mirror = true;
  struct rlimit low = before;
  low.rlim_cur = LimitLeaving(5);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const int code = LinkWithBudget(FolderBudget(8), 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(code, 0) << failures;
  EXPECT_EQ(Inode(extra), 0u);
}

// Many folders side by side, each holding more: the workers share the
// budget, so folders waiting for the ones below them are parked and taken
// back from above; under a budget of 64 the workers open and close pinned
// folders side by side.
TEST_F(WalkLinuxTest, WorkersSharingATightBudgetLinkAWideTree) {
  for (int a = 0; a < 12; ++a) {
    const std::string upper = "s/a" + std::to_string(a);
    Folder(upper);
    for (int b = 0; b < 12; ++b) {
      const std::string sub = upper + "/b" + std::to_string(b);
      Folder(sub);
      Folder(sub + "/c");
      File(sub + "/c/f");
    }
  }
  const int open = OpenDescriptors();
  for (const bool pinning : {false, true}) {
    for (unsigned workers : {2u, 3u}) {
      const std::size_t budget = pinning ? 64 : 3 * workers + 2;
      SCOPED_TRACE("workers " + std::to_string(workers) + ", budget " + std::to_string(budget));
      std::system(("rm -rf '" + top + "/d'").c_str());
      for (int run = 0; run < 2; ++run) {  // a fresh tree, then a re-run over it
        EXPECT_EQ(LinkWithBudget(budget, workers), 0) << failures;
        EXPECT_EQ(OpenDescriptors(), open);
        for (int a = 0; a < 12; ++a) {
          for (int b = 0; b < 12; ++b) {
            const std::string file = "/a" + std::to_string(a) + "/b" + std::to_string(b) + "/c/f";
            ASSERT_NE(Inode("s" + file), 0u);
            EXPECT_EQ(Inode("d" + file), Inode("s" + file)) << file;
          }
        }
      }
    }
  }
}

TEST_F(WalkLinuxTest, ReplacingKeepsNoTemporaryName) {
  File("s/a");
  Folder("d");
  File("d/a");  // another file under the same name
  EXPECT_EQ(LinkWithBudget(5), 0) << failures;
  EXPECT_EQ(Inode("d/a"), Inode("s/a"));
  EXPECT_EQ(Inode("d/.hardclone-test-0"), 0u);
}

// A mirror gives every Dest folder its Source folder's times. Where the walk
// wrote nothing in a folder since it opened it, what it read then still
// holds; where it made, replaced or removed a name, the folder's time moved
// meanwhile, and is set all the same, although it matched when opened.
TEST_F(WalkLinuxTest, AMirrorGivesTheSourceTimesToFoldersItWroteIn) {
  Folder("s/x");
  File("s/x/f");
  Folder("s/x/sub");
  mirror = true;
  ASSERT_EQ(LinkWithBudget(16), 0) << failures;
  const std::string d = top + "/d/x";
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"nothing", [] {}},
      {"a file missing", [&] { unlink((d + "/f").c_str()); }},
      {"another file", [&] { unlink((d + "/f").c_str()), File("d/x/f"); }},
      {"an extra file", [&] { File("d/x/extra"); }},
      {"an extra folder", [&] { Folder("d/x/extra"), File("d/x/extra/g"); }},
      {"a folder missing", [&] { rmdir((d + "/sub").c_str()); }},
  };
  for (unsigned workers : {1u, 2u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", workers " + std::to_string(workers));
      c.change();
      struct stat source;
      ASSERT_EQ(stat((top + "/s/x").c_str(), &source), 0);
      const struct timespec times[2] = {source.st_atim, source.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, d.c_str(), times, 0), 0);
      EXPECT_EQ(LinkWithBudget(16, workers), 0) << failures;
      struct stat dest;
      ASSERT_EQ(stat(d.c_str(), &dest), 0);
      EXPECT_EQ(dest.st_mtim.tv_sec, source.st_mtim.tv_sec);
      EXPECT_EQ(dest.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
      EXPECT_EQ(Inode("d/x/f"), Inode("s/x/f"));
      EXPECT_EQ(Inode("d/x/extra"), 0u);
      EXPECT_NE(Inode("d/x/sub"), 0u);
    }
  }
}

// While the walk runs, a stop signal only asks: whichever thread takes it,
// the run goes on to the end of its step, and once the workers are done the
// main thread ends the process as the signal would have.
// A folder the walk makes keeps the sticky bit and the owner's bits alone
// until it has its Source folder's mode; a Dest folder found so (a setgid
// parent's bit aside) was left unfinished by an earlier run.
TEST_F(WalkLinuxTest, FoldersFoundWithTheModeOfAMadeFolderAreUnfinished) {
  LinuxFileSystem files(false);
  Folder("d");
  Text rootPath = top + "/d/";
  hardclone::Folder root;
  root.trail = &rootPath;
  root.length = rootPath.size();
  FolderLease rootLease;
  ASSERT_FALSE(files.OpenDest(root, rootLease).Failed());
  const std::pair<mode_t, bool> cases[] = {{01700, true},  {03700, true},  {0700, false},
                                           {01750, false}, {01777, false}, {01500, false}};
  for (const auto& [bits, unfinished] : cases) {
    const std::string name = "m" + std::to_string(bits);
    SCOPED_TRACE(name);
    Folder("d/" + name);
    ASSERT_EQ(chmod((top + "/d/" + name).c_str(), bits), 0);
    Text path = rootPath + name + "/";
    hardclone::Folder child;
    child.trail = &path;
    child.length = path.size();
    child.parent = &root;
    child.name = name;
    child.existed = true;
    FolderLease lease;
    ASSERT_FALSE(files.OpenDest(child, lease).Failed());
    EXPECT_EQ(child.unfinished, unfinished);
    lease.Reset();
    files.Close(child);
  }
  Text path = rootPath + "new/";
  hardclone::Folder made;
  made.trail = &path;
  made.length = path.size();
  made.parent = &root;
  made.name = "new";
  FolderLease lease;
  ASSERT_FALSE(files.OpenDest(made, lease).Failed());
  EXPECT_TRUE(made.created);
  EXPECT_FALSE(made.unfinished);
  struct stat st;
  ASSERT_EQ(stat((top + "/d/new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01700u);
  lease.Reset();
  files.Close(made);
  rootLease.Reset();
  files.Close(root);
}

TEST(CaughtInterrupts, ASignalAsksAndEndsTheProcessOnceTheWalkIsDone) {
  int alive[2];
  ASSERT_EQ(pipe(alive), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char name[] = "hardclone";
    char* argv[] = {name, nullptr};
    PosixProcess process(1, argv);
    process.CatchInterrupts(true);
    std::thread other([] { kill(getpid(), SIGTERM); });
    other.join();
    while (!process.Interrupted()) usleep(1000);
    const ssize_t wrote = write(alive[1], "x", 1);  // the step under way ends
    process.CatchInterrupts(false);                 // and the signal comes now
    _exit(wrote == 1 ? 0 : 1);
  }
  close(alive[1]);
  char mark = 0;
  const ssize_t got = read(alive[0], &mark, 1);
  close(alive[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(got, 1);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// A session's soft limit (often 1,024) is raised toward the hard one, so a
// deep tree's folders stay open; the hard limit itself is left.
TEST(OpenFileLimit, SoftLimitIsRaisedTowardTheHardOne) {
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_max != RLIM_INFINITY && before.rlim_max <= 64)
    GTEST_SKIP() << "hard limit too low";
  struct rlimit low = before;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const std::size_t reported = RaiseOpenFileLimit();
  struct rlimit after;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  const rlim_t wanted = 131072;
  const rlim_t expected =
      before.rlim_max == RLIM_INFINITY ? wanted : std::min(before.rlim_max, wanted);
  EXPECT_EQ(after.rlim_cur, expected);
  EXPECT_EQ(reported, static_cast<std::size_t>(expected));
  EXPECT_EQ(after.rlim_max, before.rlim_max);
}

}  // namespace
}  // namespace hardclone
