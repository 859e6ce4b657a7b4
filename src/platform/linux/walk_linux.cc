// The walk on Linux works through directory descriptors: links and folders
// are made relative to an open folder, so no path is resolved again for each
// file, and O_NOFOLLOW below the roots keeps a planted symbolic link from
// sending anything outside the trees.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "file_system_linux.h"
#include "process_posix.h"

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

// File systems on which every folder of one mount has the mount's device and
// lists its subfolders under the inode numbers they have. Not btrfs, whose
// subvolumes have devices of their own within one mount, nor overlays or
// network file systems: there each folder's id is read from the folder.
bool IsOneDevice(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == TMPFS_MAGIC;
}

// Opens name below `at` without leaving at's mount where the kernel can
// promise that (openat2, RESOLVE_NO_XDEV); stayed tells whether it did. A
// mount point below is opened all the same, but not as staying.
int OpenOnMount(int at, const char* name, int flags, bool& stayed) {
  static std::atomic<bool> unsupported{false};
  stayed = false;
  if (!unsupported.load(std::memory_order_relaxed)) {
    struct open_how how = {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_XDEV;
    const long fd = syscall(SYS_openat2, at, name, &how, sizeof how);
    if (fd >= 0) {
      stayed = true;
      return static_cast<int>(fd);
    }
    if (errno == ENOSYS || errno == EPERM) {
      unsupported.store(true, std::memory_order_relaxed);
    } else if (errno != EXDEV) {
      return -1;
    }
  }
  return openat(at, name, flags);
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
  // Park the shallowest folder that is not a root and that no worker is
  // using; it comes back when a folder below it closes or needs it.
  for (Folder* open : openFolders_) {
    if (open->parent == nullptr || open->holds > 0 || open == &folder) continue;
    struct stat st;
    if (fstat(open->handle, &st) == 0) open->id = IdOf(st);
    close(open->handle);
    open->handle = -1;
    openFolders_.erase(std::find(openFolders_.begin(), openFolders_.end(), open));
    return;
  }
}

// A parked folder comes back from its nearest open ancestor, by name and
// without following links, and only when it is still the folder it was.
Error LinuxFileSystem::Reopen(Folder& folder) {
  if (folder.handle >= 0) return Success();
  if (folder.error.Failed() || folder.parent == nullptr) return NotOpen(folder);
  Error error = Reopen(*folder.parent);
  if (error.Failed()) return folder.error = error;
  int fd = openat(folder.parent->handle, folder.name.c_str(), kDirFlags | O_NOFOLLOW);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && SameFile(IdOf(st), folder.id)) {
    Track(folder, fd);
    return Success();
  }
  if (fd >= 0) close(fd);
  return folder.error = PosixError(ESTALE);
}

Error LinuxFileSystem::Borrow(Folder& folder, int& fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  Error error = Reopen(folder);
  if (error.Failed()) return error;
  ++folder.holds;
  fd = folder.handle;
  return Success();
}

void LinuxFileSystem::GiveBack(Folder& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (folder.holds > 0) --folder.holds;
}

void LinuxFileSystem::Adopt(Folder* parent, Folder& folder, int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (parent != nullptr && parent->holds > 0) --parent->holds;
  if (fd < 0) return;
  folder.holds = 1;
  Track(folder, fd);
}

void LinuxFileSystem::Park(Folder& folder) { GiveBack(folder); }

Error LinuxFileSystem::Resume(Folder& folder) {
  int fd;
  return Borrow(folder, fd);
}

// Each worker holds at most three folders open at once (its pair and the
// parent it opens through); the roots stay open throughout.
unsigned LinuxFileSystem::MaxWorkers() const {
  return maxOpenFolders_ < 8 ? 1 : static_cast<unsigned>((maxOpenFolders_ - 2) / 3);
}

void LinuxFileSystem::Close(Folder& folder) {
  std::unique_lock<std::mutex> lock(mutex_);
  folder.holds = 0;
  if (folder.handle < 0) return;
  Folder* parent = folder.parent;
  const bool parked = parent != nullptr && parent->handle < 0 && !parent->error.Failed();
  int up = -1;
  if (parked) up = openat(folder.handle, "..", kDirFlags | O_NOFOLLOW);
  // The folder goes before its parent comes back, so the parent takes its
  // place in the budget and parks nothing that the walk still needs.
  auto it = std::find(openFolders_.rbegin(), openFolders_.rend(), &folder);
  if (it != openFolders_.rend()) openFolders_.erase(std::next(it).base());
  const int fd = folder.handle;
  folder.handle = -1;
  if (!parked) {
    lock.unlock();  // the other workers need not wait for the close
    close(fd);
    return;
  }
  close(fd);
  struct stat st;
  if (up >= 0 && fstat(up, &st) == 0 && SameFile(IdOf(st), parent->id)) {
    Track(*parent, up);
  } else {
    // The tree was moved under the walk: the rest of the parent fails.
    if (up >= 0) close(up);
    parent->error = PosixError(ESTALE);
  }
}

// The id is read from the open folder itself, since a folder may be another
// mount, except where that cannot be: a folder that stays on its parent's
// mount, on a file system where a mount has one device, keeps the id its
// parent's listing gave it unless its attributes are wanted. That spares a
// call per folder on a re-run.
Error LinuxFileSystem::OpenSource(Folder& folder) {
  int fd;
  bool stayed = false;
  if (folder.parent == nullptr) {
    fd = open(folder.Path().c_str(), kDirFlags);
  } else {
    int at = -1;
    Error error = Borrow(*folder.parent, at);
    if (error.Failed()) return folder.error = error;
    const int flags = kDirFlags | O_NOFOLLOW;
    fd = folder.parent->oneDevice ? OpenOnMount(at, folder.name.c_str(), flags, stayed)
                                  : openat(at, folder.name.c_str(), flags);
  }
  if (fd < 0) {
    folder.error = LastError();
  } else if (stayed && folder.id.known && !folder.attributesWanted) {
    folder.oneDevice = true;
  } else {
    struct stat st;
    if (fstat(fd, &st) == 0) {
      folder.id = IdOf(st);
      folder.attributes = AttributesOf(st);
      folder.size = static_cast<std::uint64_t>(st.st_size);
      folder.oneDevice = folder.parent == nullptr ? IsOneDevice(fd) : stayed;
    } else {
      folder.id = FileId();
    }
  }
  Adopt(folder.parent, folder, fd);
  return folder.error;
}

// The parent is the caller's own folder, held open while it makes these.
Error LinuxFileSystem::MakeDest(Folder& folder) {
  if (folder.existed || folder.parent == nullptr || folder.error.Failed()) return folder.error;
  if (folder.parent->handle < 0) return folder.error = NotOpen(*folder.parent);
  // Nobody else may look in before the Source folder's mode is given.
  if (mkdirat(folder.parent->handle, folder.name.c_str(), 0700) == 0) {
    folder.created = true;
  } else if (errno != EEXIST) {
    folder.error = LastError();
  }
  return folder.error;
}

namespace {

// Opens the Dest folder name inside `at`; makes it first unless the caller
// knows it is there.
int OpenOrMake(Folder& folder, int at, const Text& name, int flags, bool onMount, bool& stayed,
               Error& error) {
  stayed = false;
  const auto open = [&] {
    return onMount ? OpenOnMount(at, name.c_str(), flags, stayed) : openat(at, name.c_str(), flags);
  };
  int fd = -1;
  // A folder the parent's listing showed, or one already made, is opened at
  // once; any other is made first, so a fresh tree costs one call per
  // folder here.
  if (folder.existed || folder.created) fd = open();
  if (fd >= 0) return fd;
  // Nobody else may look in before the Source folder's mode is given.
  if (mkdirat(at, name.c_str(), 0700) == 0) {
    folder.created = true;
  } else if (errno != EEXIST) {
    error = LastError();
    return -1;
  }
  fd = open();
  // ELOOP: a symbolic link stands where the folder belongs.
  if (fd < 0) error = PosixError(errno == ELOOP ? ENOTDIR : errno);
  return fd;
}

}  // namespace

Error LinuxFileSystem::OpenDest(Folder& folder) {
  if (folder.error.Failed()) return folder.error;  // it could not be made
  const bool root = folder.parent == nullptr;
  int at = AT_FDCWD;
  if (!root) {
    Error error = Borrow(*folder.parent, at);
    if (error.Failed()) return folder.error = error;
  }
  Error error;
  bool stayed = false;
  const bool onMount = !root && folder.parent->oneDevice;
  const int fd = OpenOrMake(folder, at, root ? folder.Path() : folder.name,
                            kDirFlags | (root ? 0 : O_NOFOLLOW), onMount, stayed, error);
  if (fd < 0) {
    folder.error = error;
  } else if (!root && (folder.created || (stayed && folder.existed && folder.id.known))) {
    // A folder just made lies on its parent's and holds nothing yet; one
    // the parent's listing showed keeps that id while it stays on the
    // parent's mount.
    folder.oneDevice = stayed;
  } else {
    // The root's id keeps the walk out of Dest; an existing folder's lets
    // its listing be compared with the Source's, so it is read from the
    // folder itself: a folder below Dest may be another mount.
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    folder.id = known ? IdOf(st) : FileId();
    folder.size = known ? static_cast<std::uint64_t>(st.st_size) : 0;
    folder.oneDevice = known && (root ? IsOneDevice(fd) : stayed);
  }
  Adopt(folder.parent, folder, fd);
  return folder.error;
}

namespace {

// How many entries to make room for before listing: tmpfs gives a folder 20
// bytes per entry, and an ext4 entry takes at least 12 (32 with a usual
// name), so a sixteenth of the size seldom falls short; room the listing
// leaves unused is address space only. A folder of one block (ext4 gives
// no less) may hold a single name: it gets room for a few dozen.
std::size_t EntriesHint(const Folder& folder) {
  constexpr std::uint64_t kOneBlock = 4096;
  constexpr std::uint64_t kSmall = 32;
  constexpr std::uint64_t kMost = 1u << 20;
  const std::uint64_t hint = folder.size / 16;
  return static_cast<std::size_t>(folder.size <= kOneBlock ? std::min(hint, kSmall)
                                                           : std::min(hint, kMost));
}

// Every entry but "." and "..": one buffer per worker serves every folder.
Error ReadEntries(Folder& folder, Listing& listing, const Text& mask) {
  thread_local std::vector<char> raw(64 * 1024);
  listing.volume = folder.id.volume;
  listing.entries.reserve(listing.entries.size() + EntriesHint(folder));
  for (;;) {
    long got = syscall(SYS_getdents64, folder.handle, raw.data(), raw.size());
    if (got < 0) return LastError();
    if (got == 0) return Success();
    for (long at = 0; at < got;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(raw.data() + at);
      at += d->d_reclen;
      if (IsDotOrDotDot(d->d_name)) continue;
      if (!mask.empty() && fnmatch(mask.c_str(), d->d_name, 0) != 0) continue;
      unsigned char type = d->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(folder.handle, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode)) {
          type = DT_DIR;
        }
      }
      DirEntry& entry = listing.Add(d->d_name);
      entry.file = d->d_ino;
      entry.known = folder.id.known;
      entry.kind = type == DT_DIR ? EntryKind::folder : EntryKind::file;
    }
  }
}

}  // namespace

Error LinuxFileSystem::List(Folder& folder, const Text& mask, Listing& listing) {
  if (folder.handle < 0) return NotOpen(folder);
  if (mask.empty() || HasWildcard(mask)) return ReadEntries(folder, listing, mask);
  // A plain name: that one entry, without listing the folder.
  struct stat st;
  if (fstatat(folder.handle, mask.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  listing.volume = st.st_dev;
  DirEntry& entry = listing.Add(mask);
  entry.kind = S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::file;
  entry.file = st.st_ino;
  entry.known = true;
  return Success();
}

bool LinuxFileSystem::ListIds(Folder& folder, Listing& listing) {
  return folder.handle >= 0 && !ReadEntries(folder, listing, Text()).Failed();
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

namespace {

// A signal mask belongs to one thread, and the process's other workers would
// take the signal in its place: the hold is kept across all workers instead,
// by a handler that lets the signal through only when no worker is inside a
// replace, and otherwise leaves it to the last one out.
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction heldBefore[3];   // the dispositions the handler replaced
std::atomic<int> holders{0};      // workers inside a replace
std::atomic<int> deferred{0};     // a signal that came meanwhile
std::once_flag handlerInstalled;

// The signal as it would have come without the hold (async-signal-safe).
void Deliver(int signal) {
  for (int i = 0; i < 3; ++i) {
    if (kHeldSignals[i] == signal) sigaction(signal, &heldBefore[i], nullptr);
  }
  raise(signal);
}

void DeferSignal(int signal) {
  deferred.store(signal);
  if (holders.load() == 0) Deliver(signal);
}

void InstallHandler() {
  for (int i = 0; i < 3; ++i) {
    sigaction(kHeldSignals[i], nullptr, &heldBefore[i]);
    if (heldBefore[i].sa_handler == SIG_IGN) continue;  // ignored stays ignored
    struct sigaction action = {};
    action.sa_handler = DeferSignal;
    sigemptyset(&action.sa_mask);
    for (int held : kHeldSignals) sigaddset(&action.sa_mask, held);
    action.sa_flags = SA_RESTART;
    sigaction(kHeldSignals[i], &action, nullptr);
  }
}

// Either the last worker out or the handler sees the other's step: the
// signal is never lost.
void LeaveHold() {
  if (holders.fetch_sub(1) == 1) {
    const int signal = deferred.load();
    if (signal != 0) Deliver(signal);
  }
}

}  // namespace

// A signal that comes while held is delivered when the hold ends, after the
// temporary name is gone.
void LinuxFileSystem::HoldInterrupts(bool hold) {
  if (!hold) {
    LeaveHold();
    return;
  }
  std::call_once(handlerInstalled, InstallHandler);
  holders.fetch_add(1);
  if (deferred.load() != 0) {
    // A stop is on its way: no new replace begins. The last worker out of
    // its replace delivers it, perhaps this one.
    LeaveHold();
    for (;;) pause();
  }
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
