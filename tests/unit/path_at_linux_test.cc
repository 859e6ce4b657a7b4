// Paths longer than the kernel takes whole, reached a part at a time: they
// must name what the whole path would name, links and ".." included.
#include "path_at_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace hardclone {
namespace {

class PathAtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hardclone-path-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top = pattern;
    // Thirty levels of 200-byte names: 6,000 bytes, with a side folder
    // at level 10 that a link at level 25 (past PATH_MAX) points to.
    const std::string part(200, 'p');
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    deep = top;
    for (int level = 0; level < 30; ++level) {
      if (level == 10) {
        ASSERT_EQ(mkdirat(fd, "side", 0755), 0);
        side = deep + "/side";
        twoBelowSide = deep;
        twoBelowSide.append("/").append(part).append("/").append(part);
      }
      if (level == 25) {
        ASSERT_EQ(symlinkat(side.c_str(), fd, "link"), 0);
        atLink = deep;
      }
      ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
      const int below = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = below;
      deep += "/" + part;
    }
    ASSERT_EQ(mkdirat(fd, "bottom", 0755), 0);
    struct stat st;
    ASSERT_EQ(fstatat(fd, "bottom", &st, 0), 0);
    bottom = static_cast<long long>(st.st_ino);
    close(fd);
    ASSERT_GE(deep.size(), static_cast<std::size_t>(PATH_MAX));
  }
  void TearDown() override { std::system(("rm -rf '" + top + "'").c_str()); }

  // The inode the path names (following links), or -errno.
  long long InodeOf(const std::string& path) {
    struct stat st;
    const int done =
        PathAt(path).Do([&](int at, const char* name) { return fstatat(at, name, &st, 0); });
    return done == 0 ? static_cast<long long>(st.st_ino) : -errno;
  }
  // The same by the kernel alone, for a path short enough.
  static long long ShortInodeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) : -errno;
  }

  std::string top, deep, side, twoBelowSide, atLink;
  long long bottom = 0;
};

TEST_F(PathAtTest, LongPathsNameWhatTheWholePathWould) {
  const std::string part(200, 'p');
  ASSERT_GT(atLink.size(), static_cast<std::size_t>(PATH_MAX));
  ASSERT_LT(twoBelowSide.size(), static_cast<std::size_t>(PATH_MAX));
  const struct {
    std::string path;
    long long inode;
  } cases[] = {
      {deep + "/bottom", bottom},
      {deep + "/bottom/", bottom},
      {deep + "//bottom", bottom},
      {deep + "/bottom/../bottom", bottom},
      {deep + "/" + part + "/bottom", -ENOENT},  // one level too many
      {atLink + "/link", ShortInodeOf(side)},
      // ".." after a link leaves the link's target, as in the kernel.
      {atLink + "/link/../" + part + "/" + part, ShortInodeOf(twoBelowSide)},
      {top + "/missing" + deep.substr(top.size()) + "/bottom", -ENOENT},
  };
  for (const auto& c : cases) {
    EXPECT_GT(c.path.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(InodeOf(c.path), c.inode) << c.path.substr(c.path.size() - 40);
  }
}

TEST_F(PathAtTest, ShortPathsGoWholeToTheKernel) {
  const std::string path = top + "/x";
  const PathAt at(path);
  EXPECT_EQ(at.folder(), AT_FDCWD);
  EXPECT_EQ(at.name(), path.c_str());
  EXPECT_EQ(at.error(), 0);
}

}  // namespace
}  // namespace hardclone
