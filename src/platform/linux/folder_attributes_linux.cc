// A Dest folder made by the walk takes its Source folder's mode, owner,
// times, access control lists and user attributes, so a private folder stays
// private through the clone. Each step is skipped when already right.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "file_system_linux.h"
#include "process_posix.h"

namespace hardclone {

namespace {

// Extended attributes that travel with the folder: the user's own and the
// access control lists. Others (security., trusted.) belong to the system.
bool Travels(const char* name) {
  return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0 ||
         std::strcmp(name, "system.posix_acl_default") == 0;
}

// Where the file system does not take an attribute, the folder goes without.
void CopyExtendedAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  size = flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  std::vector<char> value;
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
    const char* name = &names[static_cast<std::size_t>(at)];
    if (!Travels(name)) continue;
    ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length) + 1);
    length = fgetxattr(from, name, value.data(), value.size());
    if (length >= 0) fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0);
  }
}

// A made folder inherits its parent's default list: one the Source folder
// lacks goes, so the folder's list is exactly the Source folder's.
void DropListsNotIn(int from, int to) {
  for (const char* name : {"system.posix_acl_access", "system.posix_acl_default"}) {
    if (fgetxattr(from, name, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP)) {
      fremovexattr(to, name);  // ENODATA when it has none either
    }
  }
}

// The owner where the process may give it, else the group alone. An error
// when the folder's group is not the Source folder's after all.
Error GiveOwner(int fd, uid_t owner, gid_t group) {
  if (fchown(fd, owner, group) == 0) return Success();
  const int number = errno;
  if (number == EPERM && fchown(fd, static_cast<uid_t>(-1), group) == 0) return Success();
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_gid == group) return Success();  // inherited
  return PosixError(number);
}

}  // namespace

Error LinuxFileSystem::CopyFolderAttributes(Folder& source, Folder& dest) {
  const int to = FdOf(dest);
  if (to < 0) return PosixError(EBADF);
  if (source.node == nullptr || !source.node->attributes.known) return Success();
  const FolderAttributes& a = source.node->attributes;
  if (FdOf(source) >= 0) {
    CopyExtendedAttributes(FdOf(source), to);
    DropListsNotIn(FdOf(source), to);
  }
  // What mkdir gave is known only inside a folder the walk made itself (and
  // so without setgid yet): 0700 less the umask, the process's user and
  // group. Elsewhere a setgid parent may have passed on its group and bit.
  const bool known = dest.parent != nullptr && dest.parent->created;
  Error group;
  if (!known || a.owner != user_ || a.group != group_) {
    group = GiveOwner(to, a.owner, a.group);
  }
  // Group bits that give more than the other bits would give it to another
  // group (a setgid parent's): they go, with setgid, and the folder gets a
  // failure line. Bits that give no more are harmless and stay.
  const std::uint32_t widens = a.mode & S_IRWXG & ~((a.mode & S_IRWXO) << 3);
  if (widens == 0) group = Success();
  const std::uint32_t notForOthers = S_ISGID | S_IRWXG;
  const std::uint32_t mode = group.Failed() ? a.mode & ~notForOthers : a.mode;
  if (!(known && mode == (0700 & ~umask_)) && fchmod(to, mode) != 0) {
    return PosixError(errno);
  }
  const struct timespec times[2] = {
      {static_cast<time_t>(a.accessed[0]), static_cast<long>(a.accessed[1])},
      {static_cast<time_t>(a.modified[0]), static_cast<long>(a.modified[1])}};
  if (futimens(to, times) != 0) return PosixError(errno);
  return group;
}

}  // namespace hardclone
