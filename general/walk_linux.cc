// The walk on Linux works through directory descriptors: links and folders
// are made relative to an open folder, so no path is resolved again for each
// file, and O_NOFOLLOW below the roots keeps a planted symbolic link from
// sending anything outside the trees.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "general/file_system_linux.h"
#include "general/process_posix.h"

namespace hardclone {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino, true}; }

FolderAttributes AttributesOf(const struct stat& st) {
  FolderAttributes a;
  a.known = true;
  a.mode = st.st_mode & 07777;
  a.owner = st.st_uid;
  a.group = st.st_gid;
  a.accessed[0] = st.st_atim.tv_sec;
  a.accessed[1] = st.st_atim.tv_nsec;
  a.modified[0] = st.st_mtim.tv_sec;
  a.modified[1] = st.st_mtim.tv_nsec;
  return a;
}

// A folder that is not open answers with the error that kept it closed.
Error NotOpen(const Folder& folder) {
  return folder.error.Failed() ? folder.error : PosixError(EBADF);
}

Error LastError() { return PosixError(errno); }

}  // namespace

void LinuxFileSystem::Track(Folder& folder, int fd) {
  folder.handle = fd;
  openFolders_.push_back(&folder);
  if (openFolders_.size() <= maxOpenFolders_) return;
  // Park the shallowest folder that is not a root; the close of its child
  // brings it back through "..".
  for (Folder* open : openFolders_) {
    if (open->parent == nullptr || open->handle < 0 || open == &folder) continue;
    struct stat st;
    if (fstat(open->handle, &st) == 0) open->id = IdOf(st);
    close(open->handle);
    open->handle = -1;
    openFolders_.erase(std::find(openFolders_.begin(), openFolders_.end(), open));
    return;
  }
}

void LinuxFileSystem::Close(Folder& folder) {
  if (folder.handle < 0) return;
  Folder* parent = folder.parent;
  int up = -1;
  if (parent != nullptr && parent->handle < 0 && !parent->error.Failed()) {
    up = openat(folder.handle, "..", kDirFlags | O_NOFOLLOW);
  }
  // The folder goes before its parent comes back, so the parent takes its
  // place in the budget and parks nothing that the walk still needs.
  auto it = std::find(openFolders_.rbegin(), openFolders_.rend(), &folder);
  if (it != openFolders_.rend()) openFolders_.erase(std::next(it).base());
  close(folder.handle);
  folder.handle = -1;
  if (parent == nullptr || parent->handle >= 0 || parent->error.Failed()) return;
  struct stat st;
  if (up >= 0 && fstat(up, &st) == 0 && SameFile(IdOf(st), parent->id)) {
    Track(*parent, up);
  } else {
    // The tree was moved under the walk: the rest of the parent fails.
    if (up >= 0) close(up);
    parent->error = PosixError(ESTALE);
  }
}

// The id is read from the open folder itself, never taken from the
// parent's listing: a folder may be another mount.
Error LinuxFileSystem::OpenSource(Folder& folder) {
  int fd;
  if (folder.parent == nullptr) {
    fd = open(folder.Path().c_str(), kDirFlags);
  } else {
    if (folder.parent->handle < 0) return folder.error = NotOpen(*folder.parent);
    fd = openat(folder.parent->handle, folder.name.c_str(), kDirFlags | O_NOFOLLOW);
  }
  if (fd < 0) return folder.error = LastError();
  struct stat st;
  if (fstat(fd, &st) == 0) {
    folder.id = IdOf(st);
    folder.attributes = AttributesOf(st);
  } else {
    folder.id = FileId();
  }
  Track(folder, fd);
  return Success();
}

Error LinuxFileSystem::OpenDest(Folder& folder) {
  const bool root = folder.parent == nullptr;
  if (!root && folder.parent->handle < 0) return folder.error = NotOpen(*folder.parent);
  const int at = root ? AT_FDCWD : folder.parent->handle;
  const Text name = root ? folder.Path() : folder.name;
  const int flags = kDirFlags | (root ? 0 : O_NOFOLLOW);
  int fd = -1;
  // A folder the parent's listing showed is opened at once; any other is
  // made first, so a fresh tree costs one call per folder here.
  if (folder.existed) fd = openat(at, name.c_str(), flags);
  if (fd < 0) {
    // Nobody else may look in before the Source folder's mode is given.
    if (mkdirat(at, name.c_str(), 0700) == 0) {
      folder.created = true;
    } else if (errno != EEXIST) {
      return folder.error = LastError();
    }
    fd = openat(at, name.c_str(), flags);
    // ELOOP: a symbolic link stands where the folder belongs.
    if (fd < 0) return folder.error = PosixError(errno == ELOOP ? ENOTDIR : errno);
  }
  // The root's id keeps the walk out of Dest; an existing folder's lets its
  // listing be compared with the Source's, so it is read from the folder
  // itself: a folder below Dest may be another mount. A folder just made
  // lies on its parent's and holds nothing yet.
  struct stat st;
  if (!folder.created || root) folder.id = fstat(fd, &st) == 0 ? IdOf(st) : FileId();
  Track(folder, fd);
  return Success();
}

// Every entry but "." and "..": the listing is read whole before the caller
// descends, so one buffer serves every folder.
Error LinuxFileSystem::ReadEntries(Folder& folder, std::vector<DirEntry>& entries,
                                   const Text& mask) {
  for (;;) {
    long got = syscall(SYS_getdents64, folder.handle, listing_.data(), listing_.size());
    if (got < 0) return LastError();
    if (got == 0) return Success();
    for (long at = 0; at < got;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(listing_.data() + at);
      at += d->d_reclen;
      if (IsDotOrDotDot(d->d_name)) continue;
      if (!mask.empty() && fnmatch(mask.c_str(), d->d_name, 0) != 0) continue;
      DirEntry entry;
      entry.name = d->d_name;
      entry.id = FileId{folder.id.volume, d->d_ino, folder.id.known};
      unsigned char type = d->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(folder.handle, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
          type = DT_DIR;
        }
      }
      entry.kind = type == DT_DIR ? EntryKind::folder : EntryKind::file;
      entries.push_back(std::move(entry));
    }
  }
}

Error LinuxFileSystem::List(Folder& folder, const Text& mask, std::vector<DirEntry>& entries) {
  if (folder.handle < 0) return NotOpen(folder);
  if (mask.empty() || HasWildcard(mask)) return ReadEntries(folder, entries, mask);
  // A plain name: that one entry, without listing the folder.
  struct stat st;
  if (fstatat(folder.handle, mask.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  entries.push_back(DirEntry{mask, S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::file,
                             IdOf(st)});
  return Success();
}

bool LinuxFileSystem::ListIds(Folder& folder, std::vector<DirEntry>& entries) {
  return folder.handle >= 0 && !ReadEntries(folder, entries, Text()).Failed();
}

FileId LinuxFileSystem::IdentifyIn(Folder& folder, const Text& name) {
  struct stat st;
  if (folder.handle >= 0 && fstatat(folder.handle, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return IdOf(st);
  }
  return FileId();
}

Error LinuxFileSystem::Link(Folder& source, const Text& name, Folder& dest, const Text& destName) {
  if (dest.handle < 0) return NotOpen(dest);
  if (source.handle < 0) return NotOpen(source);
  // No AT_SYMLINK_FOLLOW: a symbolic link gets a second name of its own.
  if (linkat(source.handle, name.c_str(), dest.handle, destName.c_str(), 0) == 0) return Success();
  return LastError();
}

bool LinuxFileSystem::HasOtherNames(Folder& dest, const Text& name) {
  struct stat st;
  return dest.handle >= 0 && fstatat(dest.handle, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_nlink > 1;
}

// A signal that comes while held is delivered when the hold ends, after the
// temporary name is gone.
void LinuxFileSystem::HoldInterrupts(bool hold) {
  thread_local sigset_t before;
  if (!hold) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, &before);
}

Error LinuxFileSystem::MoveOver(Folder& dest, const Text& from, const Text& to) {
  if (dest.handle < 0) return NotOpen(dest);
  if (renameat(dest.handle, from.c_str(), dest.handle, to.c_str()) == 0) return Success();
  return LastError();
}

Error LinuxFileSystem::RemoveFile(Folder& dest, const Text& name) {
  if (dest.handle < 0) return NotOpen(dest);
  if (unlinkat(dest.handle, name.c_str(), 0) == 0) return Success();
  return LastError();
}

}  // namespace hardclone
