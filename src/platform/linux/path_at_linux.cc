#include "path_at_linux.h"

#include <limits.h>
#include <unistd.h>

namespace hardclone {

// The folders above the last part are opened in pieces shorter than
// PATH_MAX, each cut after a '/', and each from the one before: links
// and ".." resolve as they would in the whole path.
PathAt::PathAt(const Text& path) : name_(path.c_str()) {
  if (path.size() < PATH_MAX) return;
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == Text::npos) return;  // one name too long: the kernel says so
  const std::size_t folderEnd = slash + 1;
  std::size_t from = 0;
  while (from < folderEnd) {
    std::size_t to = folderEnd;
    if (to - from >= PATH_MAX) {
      const std::size_t cut = path.rfind('/', from + PATH_MAX - 2);
      to = cut == Text::npos || cut < from ? from : cut + 1;
    }
    if (to == from) {
      error_ = ENAMETOOLONG;
      break;
    }
    const Text piece = path.substr(from, to - from);
    const int fd = openat(at_, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      break;
    }
    if (own_) close(at_);
    at_ = fd;
    own_ = true;
    from = to;
  }
  name_ = path.c_str() + folderEnd;
}

// What a failed call left in errno stays for its caller.
PathAt::~PathAt() {
  if (!own_) return;
  const int number = errno;
  close(at_);
  errno = number;
}

}  // namespace hardclone
