// A Dest folder takes its Source folder's mode, owner, times, access control
// lists and user attributes, so a private folder stays private through the
// clone. Each step is skipped when already right, and the mode comes last:
// until then the folder keeps the mode that marks it unfinished.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "file_system_linux.h"
#include "process_posix.h"

namespace hardclone {

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";

bool IsList(const char* name) {
  return std::strcmp(name, kAccessList) == 0 || std::strcmp(name, "system.posix_acl_default") == 0;
}

// Extended attributes that travel with the folder: the user's own and the
// access control lists. Others (security., trusted.) belong to the system.
bool Travels(const char* name) { return std::strncmp(name, "user.", 5) == 0 || IsList(name); }

// The names of a folder's extended attributes, each ending in a NUL; none
// where the file system keeps none. Tried again while the list grows.
std::vector<char> NamesOf(int fd) {
  std::vector<char> names;
  for (int tries = 0; tries < 3; ++tries) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size <= 0) break;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) break;
  }
  names.clear();
  return names;
}

bool Has(const std::vector<char>& names, const char* name) {
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    if (std::strcmp(&names[at], name) == 0) return true;
  }
  return false;
}

bool ValueOf(int fd, const char* name, std::vector<char>& value) {
  const ssize_t size = fgetxattr(fd, name, nullptr, 0);
  if (size < 0) return false;
  value.resize(static_cast<std::size_t>(size) + 1);
  const ssize_t got = fgetxattr(fd, name, value.data(), value.size());
  if (got < 0) return false;
  value.resize(static_cast<std::size_t>(got));
  return true;
}

// An access list as written to a Dest folder before its mode: the owner may
// do everything, the group class (the mask, or the owning group where
// there is none) and others nothing. So the folder keeps the mode that
// marks it unfinished (a run killed now leaves it to the next), and the
// list lets nobody in before the folder has the Source folder's owner and
// group: the mode, given last, sets those three entries to the Source's.
std::vector<char> Closed(std::vector<char> list) {
  constexpr std::size_t kHeader = 4;
  constexpr std::size_t kEntry = 8;  // tag, permissions (16 bits each), id
  constexpr std::uint16_t kOwner = 0x01;
  constexpr std::uint16_t kOwningGroup = 0x04;
  constexpr std::uint16_t kMask = 0x10;
  constexpr std::uint16_t kOthers = 0x20;
  if (list.size() < kHeader || (list.size() - kHeader) % kEntry != 0) return list;
  const auto tagAt = [&](std::size_t at) {
    std::uint16_t tag;
    std::memcpy(&tag, &list[at], sizeof tag);
    return tag;
  };
  bool masked = false;
  for (std::size_t at = kHeader; at < list.size(); at += kEntry) {
    masked = masked || tagAt(at) == kMask;
  }
  for (std::size_t at = kHeader; at < list.size(); at += kEntry) {
    const std::uint16_t tag = tagAt(at);
    std::uint16_t permissions;
    if (tag == kOwner) {
      permissions = 7;
    } else if (tag == kOthers || tag == (masked ? kMask : kOwningGroup)) {
      permissions = 0;
    } else {
      continue;
    }
    std::memcpy(&list[at + 2], &permissions, sizeof permissions);
  }
  return list;
}

// Where the file system does not take an attribute, the folder goes without.
// A list the Source folder lacks goes (a made folder inherits its parent's
// default list), so the folder's lists are exactly the Source folder's.
// True when it wrote any. A made folder that inherited no list has none to
// read (mayHoldLists false). The access list goes in closed; a folder that
// does not bear the unfinished mark (`marked`) takes it first.
bool CopyExtendedAttributes(int from, int to, bool mayHoldLists, bool marked) {
  const std::vector<char> names = NamesOf(from);
  const std::vector<char> present = mayHoldLists ? NamesOf(to) : std::vector<char>();
  std::vector<char> value;
  std::vector<char> old;
  bool wrote = false;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (!Travels(name) || !ValueOf(from, name, value)) continue;
    if (Has(present, name) && ValueOf(to, name, old) && old == value) continue;
    if (std::strcmp(name, kAccessList) == 0) {
      if (!marked) fchmod(to, kUnfinishedMode);
      marked = true;
      value = Closed(std::move(value));
    }
    fsetxattr(to, name, value.data(), value.size(), 0);
    wrote = true;
  }
  for (std::size_t at = 0; at < present.size(); at += std::strlen(&present[at]) + 1) {
    if (IsList(&present[at]) && !Has(names, &present[at])) {
      fremovexattr(to, &present[at]);
      wrote = true;
    }
  }
  return wrote;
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

bool SameTime(const struct timespec& time, const std::int64_t (&wanted)[2]) {
  return time.tv_sec == wanted[0] && time.tv_nsec == wanted[1];
}

}  // namespace

// The Source folder's mode comes last, once the folder's entries are made;
// until then a found folder keeps the bits its group and others had, less
// those the Source folder withholds. What it has after is read back, as the
// system may drop the setgid bit, which decides the group of the folders
// made in it. Its lists and user attributes are made the Source folder's
// now, not at the end: a named entry the Source folder's list no longer
// has would let that user in while new names go in (a list written goes
// in closed, with the mark, as it would at the end). The default list
// written here is the one the folders made in it take.
void LinuxFileSystem::Narrow(const Folder& source, Folder& dest) {
  const int to = FdOf(dest);
  if (to < 0 || source.node == nullptr || !source.node->attributes.known) return;
  FolderAttributes& has = dest.node->attributes;
  if (!has.known) return;
  const std::uint32_t more = has.mode & (S_IRWXG | S_IRWXO) & ~source.node->attributes.mode;
  struct stat st;
  if (more != 0 && fchmod(to, has.mode & ~more) == 0 && fstat(to, &st) == 0) {
    has.mode = st.st_mode & 07777;
  }
  if (FdOf(source) < 0) return;
  if (CopyExtendedAttributes(FdOf(source), to, true, dest.unfinished)) {
    dest.node->written.store(true, std::memory_order_relaxed);  // read again at the end
  }
  dest.node->listsGiven = true;
}

Error LinuxFileSystem::CopyFolderAttributes(Folder& source, Folder& dest) {
  const int to = FdOf(dest);
  if (to < 0) return PosixError(EBADF);
  if (source.node == nullptr || !source.node->attributes.known) return Success();
  const FolderAttributes& a = source.node->attributes;
  // A folder this run made holds no list of its own where none was there
  // to inherit, and no user attribute.
  const bool bare = dest.created && !dest.node->inheritsList;
  const bool wrote =
      !dest.node->listsGiven && FdOf(source) >= 0 &&
      CopyExtendedAttributes(FdOf(source), to, !bare, dest.created || dest.unfinished);
  // What the folder has now. Inside a folder the walk made, mkdir gave it
  // the process's user, the group its parent passed on or the process's,
  // and times to be set; a folder that was there has its own. Read after the lists, which
  // set the group bits; a folder that neither they nor the walk wrote in
  // since it was opened still has what it had then, so a mirror's re-run
  // reads no folder twice.
  const bool made = dest.parent != nullptr && dest.parent->created && dest.node->madeGroupKnown;
  const FolderAttributes& opened = dest.node->attributes;
  struct stat now = {};
  now.st_uid = user_;
  now.st_gid = dest.node->madeGroup;
  const bool unwritten = !wrote && !dest.node->written.load(std::memory_order_relaxed);
  if (!made && opened.known && unwritten) {
    now.st_uid = opened.owner;
    now.st_gid = opened.group;
    now.st_mode = opened.mode;
    now.st_mtim = {static_cast<time_t>(opened.modified[0]), static_cast<long>(opened.modified[1])};
  } else if (!made && fstat(to, &now) != 0) {
    return PosixError(errno);
  }
  Error group;
  if (now.st_uid != a.owner || now.st_gid != a.group) group = GiveOwner(to, a.owner, a.group);
  // Group bits that give more than the other bits would give it to another
  // group (a setgid parent's): they go, with setgid, and the folder gets a
  // failure line. Bits that give no more are harmless and stay.
  const std::uint32_t widens = a.mode & S_IRWXG & ~((a.mode & S_IRWXO) << 3);
  if (widens == 0) group = Success();
  const std::uint32_t notForOthers = S_ISGID | S_IRWXG;
  const std::uint32_t mode = group.Failed() ? a.mode & ~notForOthers : a.mode;
  // The access time alone is no reason: listing a folder may set it.
  if (made || !SameTime(now.st_mtim, a.modified)) {
    const struct timespec times[2] = {
        {static_cast<time_t>(a.accessed[0]), static_cast<long>(a.accessed[1])},
        {static_cast<time_t>(a.modified[0]), static_cast<long>(a.modified[1])}};
    if (futimens(to, times) != 0) return PosixError(errno);
  }
  if ((made || (now.st_mode & 07777) != mode) && fchmod(to, mode) != 0) return PosixError(errno);
  // Subfolders made before may be opened by other workers after this.
  dest.node->owner.store(group.Failed() ? now.st_uid : a.owner, std::memory_order_relaxed);
  dest.node->othersMayWrite.store(OthersMayWrite(mode), std::memory_order_release);
  return group;
}

}  // namespace hardclone
