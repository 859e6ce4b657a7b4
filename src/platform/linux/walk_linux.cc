// The walk on Linux works through directory descriptors: links and folders
// are made relative to an open folder, so no path is resolved again for each
// file, and O_NOFOLLOW below the roots keeps a planted symbolic link from
// sending anything outside the trees.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "file_system_linux.h"
#include "path_at_linux.h"
#include "process_posix.h"

namespace hardclone {

namespace {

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

// What a folder's file system promises about the ids its listings give.
struct ListedIds {
  // Every folder of one mount has the mount's device and lists its
  // subfolders under the inode numbers they have. Not btrfs, whose
  // subvolumes have devices of their own within one mount, nor overlays or
  // network file systems: there each folder's id is read from the folder.
  bool oneDevice = false;
  // A file has its folder's device and the inode number the listing gives
  // (btrfs too: a file never lies in another subvolume than its folder).
  // Not on an overlay, where a lower layer's file lists its own inode on
  // its own file system, which an upper layer's file may share.
  bool files = false;
};

ListedIds PromisedBy(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return ListedIds();
  const auto type = static_cast<unsigned long>(fs.f_type);
  const bool oneDevice = type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == TMPFS_MAGIC;
  return ListedIds{oneDevice, oneDevice || type == BTRFS_SUPER_MAGIC};
}

// A folder opened without leaving its parent's mount, or with its parent's
// device, lies on its parent's file system, and takes its promises without
// asking; a root or a folder of another mount asks. stayed: the opening
// proved it stayed on the parent's mount.
void LearnListedIds(FolderNode& node, const Folder& folder, int fd, bool stayed) {
  const FolderNode* up = folder.parent != nullptr ? folder.parent->node : nullptr;
  const bool sameDevice =
      up != nullptr && folder.id.known && up->id.known && folder.id.volume == up->id.volume;
  if (stayed || sameDevice) {
    node.oneDevice = stayed;
    node.filesListed = up->filesListed;
    return;
  }
  const ListedIds promised = PromisedBy(fd);
  node.oneDevice = up == nullptr && promised.oneDevice;
  node.filesListed = promised.files;
}

// Opens name below `at` without leaving at's mount where the kernel can
// promise that (openat2, RESOLVE_NO_XDEV); stayed tells whether it did. A
// mount point below is opened all the same, but not as staying, and
// `crossed` tells the kernel refused it as one.
int OpenOnMount(int at, const char* name, int flags, bool& stayed, bool* crossed = nullptr) {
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
    } else if (crossed != nullptr) {
      *crossed = true;
    }
  }
  return openat(at, name, flags);
}

Error LastError() { return PosixError(errno); }

// Before the first subfolder is made in a folder the run did not make: the
// default access list it passes on (a made folder passes on what it took).
// No support for lists is none; an answer that cannot be read counts as a
// list.
void LearnDefaultList(FolderNode& node, int fd) {
  if (node.defaultList.load(std::memory_order_relaxed) != FolderNode::DefaultList::unknown) return;
  const ssize_t size = fgetxattr(fd, "system.posix_acl_default", nullptr, 0);
  const bool none = size == 0 || (size < 0 && (errno == ENODATA || errno == ENOTSUP));
  node.defaultList.store(none ? FolderNode::DefaultList::none : FolderNode::DefaultList::some,
                         std::memory_order_relaxed);
}

// A subfolder is about to be made in parent (open as at): the parent is
// written in, and what it passes on is learnt first.
void BeforeMaking(Folder* parent, int at) {
  MayWrite(parent);
  if (parent != nullptr && !parent->created) LearnDefaultList(*parent->node, at);
}

}  // namespace

std::uint64_t MountOf(int fd) {
#ifdef STATX_MNT_ID
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
    return sx.stx_mnt_id;
  }
#endif
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_dev : 0;
}

// The id is read from the open folder itself, since a folder may be another
// mount, except where that cannot be: a folder that stays on its parent's
// mount, on a file system where a mount has one device, keeps the id its
// parent's listing gave it unless its attributes are wanted. That spares a
// call per folder on a re-run.
Error LinuxFileSystem::OpenSource(Folder& folder, bool attributes, FolderLease& lease) {
  int fd;
  bool stayed = false;
  bool crossed = false;
  if (folder.parent == nullptr) {
    fd = OpenPath(folder.Path(), kDirFlags);
  } else {
    int at = -1;
    Error error = Borrow(*folder.parent, at);
    if (error.Failed()) return error;
    // Asked of the kernel on any file system: on an overlay, a bind mount
    // of the same overlay has the same device. Staying tells more only
    // where all of one mount shares one device.
    fd = OpenMakingRoom([&] {
      return OpenOnMount(at, folder.name.c_str(), kDirFlags | O_NOFOLLOW, stayed, &crossed);
    });
    stayed = stayed && folder.parent->node->oneDevice;
  }
  if (fd >= 0) {
    std::unique_ptr<FolderNode> node = NewNode();
    node->folder = &folder;
    struct stat st;
    if (stayed && folder.id.known && !attributes) {
      node->oneDevice = true;
      node->filesListed = folder.parent->node->filesListed;
    } else if (fstat(fd, &st) == 0) {
      // Another device than the parent's is another mount (or a btrfs
      // subvolume, which refuses links across as well).
      const FileId* up = folder.parent != nullptr ? &folder.parent->id : nullptr;
      folder.otherMount = crossed || (up != nullptr && up->known && up->volume != st.st_dev);
      folder.id = IdOf(st);
      node->idRead = true;
      node->attributes = AttributesOf(st);
      node->size = static_cast<std::uint64_t>(st.st_size);
      LearnListedIds(*node, folder, fd, stayed);
    } else {
      folder.id = FileId();
    }
    node->id = folder.id;
    folder.node = node.release();
  }
  return Adopt(folder, fd, lease);
}

// The parent is leased by the caller, who makes these while it walks it.
Error LinuxFileSystem::MakeDest(Folder& folder) {
  if (folder.existed || folder.parent == nullptr) return Success();
  const int at = FdOf(*folder.parent);
  if (at < 0) return PosixError(EBADF);
  BeforeMaking(folder.parent, at);
  // Nobody else may look in before the Source folder's mode is given.
  if (mkdirat(at, folder.name.c_str(), kUnfinishedMode) == 0) {
    folder.created = true;
  } else if (errno != EEXIST) {
    return LastError();
  }
  return Success();
}

namespace {

// The group mkdir gave a folder made inside `up`, from what `up` had when
// it was opened or made: its attributes were not given before its
// subfolders were made.
void LearnMadeGroup(FolderNode& node, const FolderNode& up, std::uint32_t processGroup) {
  bool setgid = false;
  std::uint32_t group = 0;
  if (up.attributes.known) {
    setgid = (up.attributes.mode & S_ISGID) != 0;
    group = up.attributes.group;
  } else if (up.madeGroupKnown) {
    setgid = up.madeSetgid;
    group = up.madeGroup;
  } else {
    return;
  }
  node.madeGroupKnown = true;
  node.madeSetgid = setgid;
  node.madeGroup = setgid ? group : processGroup;
}

// Opens the Dest folder name inside `at`; makes it first unless the caller
// knows it is there.
// makeRoom(errno) tells whether an opening that failed is worth trying
// again.
template <typename MakeRoom>
int OpenOrMake(Folder& folder, int at, const char* name, int flags, bool onMount, bool& stayed,
               Error& error, MakeRoom makeRoom) {
  stayed = false;
  const auto openOnce = [&] {
    return onMount ? OpenOnMount(at, name, flags, stayed) : openat(at, name, flags);
  };
  const auto open = [&] { return OpenTwice(openOnce, makeRoom); };
  int fd = -1;
  // A folder the parent's listing showed, or one already made, is opened at
  // once; any other is made first, so a fresh tree costs one call per
  // folder here.
  if (folder.existed || folder.created || folder.openOnly) fd = open();
  if (fd >= 0) return fd;
  if (folder.openOnly) {
    error = PosixError(errno == ELOOP ? ENOTDIR : errno);
    return -1;
  }
  BeforeMaking(folder.parent, at);
  // Nobody else may look in before the Source folder's mode is given.
  if (mkdirat(at, name, kUnfinishedMode) == 0) {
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

Error LinuxFileSystem::OpenDest(Folder& folder, FolderLease& lease) {
  const bool root = folder.parent == nullptr;
  int at = AT_FDCWD;
  if (!root) {
    Error error = Borrow(*folder.parent, at);
    if (error.Failed()) return error;
  }
  Error error;
  bool stayed = false;
  const bool onMount = !root && folder.parent->node->oneDevice;
  // The root by its path; any other by its name, not copied.
  const Text rootPath = root ? folder.Path() : Text();
  const PathAt rootAt(rootPath);
  if (rootAt.error() != 0) return PosixError(rootAt.error());
  if (root) at = rootAt.folder();
  int fd = OpenOrMake(folder, at, root ? rootAt.name() : folder.name.c_str(),
                      kDirFlags | (root ? 0 : O_NOFOLLOW), onMount, stayed, error,
                      [this](int number) { return MadeRoom(number); });
  // Another mount below the Dest root (a mounted drive, a bind mount of
  // the Source or of anything else) is never entered, linked into or
  // emptied: what lies there is not the Dest tree's. The root itself may be.
  if (fd >= 0 && !root && !stayed && MountOf(fd) != MountOf(at)) {
    close(fd);
    fd = -1;
    error = PosixError(EBUSY);
  }
  if (fd >= 0) {
    std::unique_ptr<FolderNode> node = NewNode();
    node->folder = &folder;
    if (!root && folder.created) {
      // A folder just made lies on its parent's mount and holds nothing yet.
      const FolderNode& up = *folder.parent->node;
      node->oneDevice = stayed;
      node->filesListed = up.filesListed;
      node->inheritsList =
          folder.parent->created
              ? up.inheritsList
              : up.defaultList.load(std::memory_order_relaxed) != FolderNode::DefaultList::none;
      LearnMadeGroup(*node, up, group_);
      // Where others may rename names, the folder opened may not be the
      // one made: another user's is not.
      struct stat st;
      if (up.othersMayWrite.load(std::memory_order_acquire) &&
          (fstat(fd, &st) != 0 ||
           (st.st_uid != user_ && st.st_uid != up.owner.load(std::memory_order_relaxed)))) {
        close(fd);
        LetGo(*folder.parent);
        return PosixError(ESTALE);
      }
    } else {
      // The root's id keeps the walk out of Dest; an existing folder's lets
      // its listing be compared with the Source's, so it is read from the
      // folder itself: a folder below Dest may be another mount. Its mode
      // tells whether a run that made it was stopped before the end.
      struct stat st;
      const bool known = fstat(fd, &st) == 0;
      folder.id = known ? IdOf(st) : FileId();
      node->idRead = known;
      node->size = known ? static_cast<std::uint64_t>(st.st_size) : 0;
      folder.unfinished = known && !folder.created && IsUnfinished(st.st_mode);
      if (known) {
        LearnListedIds(*node, folder, fd, stayed);
        node->attributes = AttributesOf(st);
        node->owner.store(st.st_uid, std::memory_order_relaxed);
        node->othersMayWrite.store(OthersMayWrite(st.st_mode), std::memory_order_relaxed);
        node->othersMayMake = OthersMayMake(st.st_mode);
        // A folder above that the run made is closed to others until its
        // walk is through, so only one the run found lets others in.
        const FolderNode* up = root ? nullptr : folder.parent->node;
        folder.ownerInDoubt = up != nullptr && up->othersMayMake && st.st_uid != user_ &&
                              st.st_uid != up->owner.load(std::memory_order_relaxed);
      }
    }
    node->id = folder.id;
    folder.node = node.release();
  }
  if (fd < 0) {
    if (!root) LetGo(*folder.parent);
    return error;
  }
  errno = 0;
  return Adopt(folder, fd, lease);
}

// The Source folder's owner was read as it was opened (its attributes were
// asked for).
Error LinuxFileSystem::CheckOwner(const Folder& source, const Folder& dest) {
  const bool same =
      source.node != nullptr && dest.node != nullptr && source.node->attributes.known &&
      source.node->attributes.owner == dest.node->owner.load(std::memory_order_relaxed);
  return same ? Success() : PosixError(ESTALE);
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
  const std::uint64_t size = folder.node->size;
  const std::uint64_t hint = size / 16;
  return static_cast<std::size_t>(size <= kOneBlock ? std::min(hint, kSmall)
                                                    : std::min(hint, kMost));
}

// Every entry but "." and "..": one buffer per worker serves every folder.
Error ReadEntries(Folder& folder, Listing& listing, const Text& mask) {
  thread_local std::vector<char> raw(64 * 1024);
  listing.volume = folder.id.volume;
  listing.entries.reserve(listing.entries.size() + EntriesHint(folder));
  for (;;) {
    long got = syscall(SYS_getdents64, FdOf(folder), raw.data(), raw.size());
    if (got < 0) return LastError();
    if (got == 0) return Success();
    for (long at = 0; at < got;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(raw.data() + at);
      at += d->d_reclen;
      if (IsDotOrDotDot(d->d_name)) continue;
      if (!mask.empty() && fnmatch(mask.c_str(), d->d_name, 0) != 0) continue;
      unsigned char type = d->d_type;
      if (type == DT_UNKNOWN) {
        // A file system that lists no kinds: asked of each entry. An entry
        // whose kind cannot be learned fails the whole listing, since a
        // folder taken for a file would make its Dest folder "the wrong
        // kind" to the mirror. One that went meanwhile is simply not listed.
        struct stat st;
        if (fstatat(FdOf(folder), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno == ENOENT) continue;
          return LastError();
        }
        if (S_ISDIR(st.st_mode)) type = DT_DIR;
      }
      DirEntry& entry = listing.Add(d->d_name);
      entry.file = d->d_ino;
      entry.known = folder.id.known && folder.node->filesListed;
      entry.kind = type == DT_DIR ? EntryKind::folder : EntryKind::file;
    }
  }
}

}  // namespace

Error LinuxFileSystem::List(Folder& folder, const Text& mask, Listing& listing) {
  const int fd = FdOf(folder);
  if (fd < 0) return PosixError(EBADF);
  if (mask.empty() || HasWildcard(mask)) return ReadEntries(folder, listing, mask);
  // A plain name: that one entry, without listing the folder.
  struct stat st;
  if (fstatat(fd, mask.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  listing.volume = st.st_dev;
  DirEntry& entry = listing.Add(mask);
  entry.kind = S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::file;
  entry.file = st.st_ino;
  entry.known = true;
  return Success();
}

bool LinuxFileSystem::ListIds(Folder& folder, Listing& listing) {
  return FdOf(folder) >= 0 && !ReadEntries(folder, listing, Text()).Failed();
}

FileId LinuxFileSystem::IdentifyIn(Folder& folder, const Text& name) {
  struct stat st;
  if (FdOf(folder) >= 0 && fstatat(FdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return IdOf(st);
  }
  return FileId();
}

std::uint64_t LinuxFileSystem::SizeIn(Folder& folder, const Text& name) {
  struct stat st;
  if (FdOf(folder) >= 0 && fstatat(FdOf(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return static_cast<std::uint64_t>(st.st_size);
  }
  return 0;
}

Error LinuxFileSystem::Link(Folder& source, const Text& name, Folder& dest, const Text& destName) {
  if (FdOf(dest) < 0 || FdOf(source) < 0) return PosixError(EBADF);
  MayWrite(&dest);
  // No AT_SYMLINK_FOLLOW: a symbolic link gets a second name of its own.
  if (linkat(FdOf(source), name.c_str(), FdOf(dest), destName.c_str(), 0) == 0) return Success();
  Error error = LastError();
  // The count is read only now: a link that works costs no call for it.
  struct stat st;
  if (errno != EMLINK || fstatat(FdOf(source), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return error;
  }
  const long most = fpathconf(FdOf(dest), _PC_LINK_MAX);
  const auto names = static_cast<std::uint64_t>(st.st_nlink);
  return LinkLimitReached(names, most > 0 ? static_cast<std::uint64_t>(most) : names);
}

bool LinuxFileSystem::HasOtherNames(Folder& dest, const Text& name) {
  struct stat st;
  return FdOf(dest) >= 0 && fstatat(FdOf(dest), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_nlink > 1;
}

Error LinuxFileSystem::MoveOver(Folder& dest, const Text& from, const Text& to) {
  if (FdOf(dest) < 0) return PosixError(EBADF);
  MayWrite(&dest);
  if (renameat(FdOf(dest), from.c_str(), FdOf(dest), to.c_str()) == 0) return Success();
  return LastError();
}

// A rename never replaces a folder with a file.
Error LinuxFileSystem::ReplaceRefused(Folder& dest, const Text& name) {
  struct stat st;
  if (FdOf(dest) < 0 || fstatat(FdOf(dest), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return Success();
  }
  return S_ISDIR(st.st_mode) ? PosixError(EISDIR) : Success();
}

Error LinuxFileSystem::RemoveFile(Folder& dest, const Text& name) {
  if (FdOf(dest) < 0) return PosixError(EBADF);
  MayWrite(&dest);
  if (unlinkat(FdOf(dest), name.c_str(), 0) == 0) return Success();
  return LastError();
}

}  // namespace hardclone
