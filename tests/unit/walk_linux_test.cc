// The Linux walk on a real disk, with the descriptor budget cut so far that
// folders must be parked and reopened through "..".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "general/file_system_linux.h"
#include "general/tree_linker.h"
#include "tests/unit/fake_system.h"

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

  int LinkWithBudget(std::size_t folders) {
    FakeSystem process;
    LinuxFileSystem files(false);
    files.SetFolderBudget(folders);
    Console console(process);
    LinkContext context{files, console};
    context.fail = [&](const Text& path, const Error& error) {
      failures += path + " " + std::to_string(error.code) + "\n";
    };
    context.tempStem = ".hardclone-test-";
    return LinkTree(context, top + "/s", top + "/d", "", "", true);
  }

  std::string top;
  std::string failures;
};

TEST_F(WalkLinuxTest, ParkedFoldersAreReopenedAndTheTreeIsComplete) {
  // A chain ten deep with a file and a sibling folder at every level: the
  // walk comes back up through parked parents and goes on beside them.
  std::string path = "s";
  for (int level = 0; level < 10; ++level) {
    path += "/n" + std::to_string(level);
    Folder(path);
    File(path + "/f");
    Folder(path + "-side");
    File(path + "-side/g");
  }
  for (std::size_t budget : {5u, 6u, 7u}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    std::system(("rm -rf '" + top + "/d'").c_str());
    EXPECT_EQ(LinkWithBudget(budget), 0) << failures;
    std::string at;
    for (int level = 0; level < 10; ++level) {
      at += "/n" + std::to_string(level);
      SCOPED_TRACE(at);
      ASSERT_NE(Inode("s" + at + "/f"), 0u);
      EXPECT_EQ(Inode("d" + at + "/f"), Inode("s" + at + "/f"));
      EXPECT_EQ(Inode("d" + at + "-side/g"), Inode("s" + at + "-side/g"));
    }
    // A second run finds everything linked and changes nothing.
    const ino_t before = Inode("d/n0");
    EXPECT_EQ(LinkWithBudget(budget), 0) << failures;
    EXPECT_EQ(Inode("d/n0"), before);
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

}  // namespace
}  // namespace hardclone
