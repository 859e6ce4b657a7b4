// Paths of any length for the calls that take a whole path: the kernel
// refuses one of PATH_MAX bytes or more (a current folder or an operand
// deep in a tree), so such a path is reached a part at a time.
#ifndef HARDCLONE_PLATFORM_PATH_AT_LINUX_H
#define HARDCLONE_PLATFORM_PATH_AT_LINUX_H

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "text.h"

namespace hardclone {

// The folder holding a path's last part, open when the path is long
// (AT_FDCWD when it is short), and that part, for the *at calls. A path
// whose folders cannot be opened makes every call fail as that opening did.
// The path must outlive it: the name is a view of its end.
class PathAt {
 public:
  explicit PathAt(const Text& path);
  ~PathAt();
  PathAt(const PathAt&) = delete;
  PathAt& operator=(const PathAt&) = delete;

  // call(at, name), or -1 with the opening's errno.
  template <typename Call>
  int Do(Call call) const {
    if (error_ != 0) {
      errno = error_;
      return -1;
    }
    return call(at_, name_);
  }
  int error() const { return error_; }
  int folder() const { return at_; }
  const char* name() const { return name_; }

 private:
  int at_ = AT_FDCWD;
  bool own_ = false;
  int error_ = 0;
  const char* name_;
};

// stat or lstat (flags AT_SYMLINK_NOFOLLOW), and open, of a path of any
// length.
inline int StatPath(const Text& path, struct stat& st, int flags) {
  return PathAt(path).Do([&](int at, const char* name) { return fstatat(at, name, &st, flags); });
}
inline int OpenPath(const Text& path, int flags) {
  return PathAt(path).Do([&](int at, const char* name) { return openat(at, name, flags); });
}

}  // namespace hardclone

#endif  // HARDCLONE_PLATFORM_PATH_AT_LINUX_H
