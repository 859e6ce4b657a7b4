// Linux side of the file-system half of the seam (internal to the POSIX
// build). The walk uses getdents64, the checks statx and statfs: Linux calls.
#ifndef HARDCLONE_PLATFORM_FILE_SYSTEM_LINUX_H
#define HARDCLONE_PLATFORM_FILE_SYSTEM_LINUX_H

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "block_pool.h"
#include "system.h"

namespace hardclone {

// What the file system read of an open Source folder, kept so that the
// Dest folder made for it can be given the same.
struct FolderAttributes {
  bool known = false;
  std::uint32_t mode = 0;  // permission bits with setgid and sticky
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::int64_t accessed[2] = {0, 0};  // seconds, nanoseconds
  std::int64_t modified[2] = {0, 0};
};

// The mode of a folder the tool makes, until it has its Source folder's
// attributes: the owner's bits and the sticky bit. A run that is stopped or
// killed leaves it on every folder it did not finish, and the next run that
// meets a Dest folder with it gives the folder its Source folder's
// attributes. The umask never takes it away (the owner's bits are kept);
// a setgid parent adds its bit, which does not count.
constexpr std::uint32_t kUnfinishedMode = 01700;
inline bool IsUnfinished(std::uint32_t mode) { return (mode & 01777) == kUnfinishedMode; }

// Whether a folder of this mode lets others than its owner rename what it
// holds.
inline bool OthersMayWrite(std::uint32_t mode) { return (mode & 022) != 0 && (mode & 01000) == 0; }

// Whether a folder of this mode lets others than its owner make names in it.
inline bool OthersMayMake(std::uint32_t mode) { return (mode & 022) != 0; }

}  // namespace hardclone

// The Linux record of an open folder of the walk.
struct hardclone::FolderNode final {
  hardclone::Folder* folder = nullptr;
  int fd = -1;  // -1 while parked
  // Leases, and workers opening folders through it: taken with the mutex
  // held (without it when pinned), given back without it.
  std::atomic<int> holds{0};
  // Reached without crossing a mount, on a file system where all of one
  // mount shares one device, so a subfolder's id may come from this
  // folder's listing (its device is this one's, its inode the listed one).
  bool oneDevice = false;
  // A file listed here is known by the listing alone: its device is this
  // folder's and its inode the listed one. Elsewhere (an overlay, a network
  // or an unknown file system) a name is identified by its own stat.
  bool filesListed = false;
  bool lost = false;     // parked, and no longer there as the same folder
  bool idRead = false;   // the id below was read from the open folder itself
  bool tracked = false;  // among the open folders
  // Opened while the budget had room to spare: never parked, so it is
  // neither tracked nor locked for (set before any other worker sees it).
  bool pinned = false;
  bool parentPinned = false;  // or a root: its parent's record is never read
  // Its id as last measured (or listed): a parked folder comes back only
  // as the same folder.
  hardclone::FileId id;
  // The open folders, oldest first, linked through their records: one is
  // parked or closed without a search.
  hardclone::FolderNode* older = nullptr;
  hardclone::FolderNode* newer = nullptr;
  // What the folder had when it was opened. Source: what its Dest folder
  // is given. Dest: with `written`, whether anything may have been
  // written in it since (a name made, replaced or removed): until then its
  // attributes need not be read again.
  hardclone::FolderAttributes attributes;
  std::atomic<bool> written{false};
  // Dest: a folder made by this run took the default access list of the
  // nearest folder above it that the run did not make, as that folder had
  // it then (the run gives made folders their lists only once their
  // subfolders are made). Where that folder had none, a made folder holds
  // no list, and its own are not read before its attributes are given.
  enum class DefaultList : std::uint8_t { unknown, none, some };
  // Asked when a subfolder is made; a worker that makes one it was handed
  // may ask too.
  std::atomic<DefaultList> defaultList{DefaultList::unknown};
  bool inheritsList = true;  // made: none was there to inherit
  // Dest, found: its lists were made its Source folder's before anything
  // went in (Narrow), so its attributes at the end leave them be.
  bool listsGiven = false;
  // Dest, made by this run: the group mkdir gave it. A setgid folder above
  // passes on its own group and the bit; any other leaves the process's
  // group. Known from the parent as the run made it or read it.
  // Dest: others than its owner may rename names in it (group or other
  // write without the sticky bit), as opened or as given its attributes: a
  // folder made in it is checked to be owned by the process or by this
  // folder's owner (`owner`, stored before the flag) before anything goes
  // in. A file system that shows one owner for all (a CIFS mount's uid=)
  // passes; another user's folder swapped in does not.
  std::atomic<bool> othersMayWrite{false};
  std::atomic<std::uint32_t> owner{0};
  // Dest: others than its owner may make names in it (group or other
  // write, sticky or not), as opened: an existing folder in it owned by
  // neither its owner nor the process may be another user's (ownerInDoubt).
  bool othersMayMake = false;
  bool madeGroupKnown = false;
  bool madeSetgid = false;
  std::uint32_t madeGroup = 0;
  // The size the system gives for the open folder: a hint of how many
  // entries its listing holds.
  std::uint64_t size = 0;

  // From the thread's spare blocks: a deep chain keeps two a level alive.
  static void* operator new(std::size_t size);
  static void operator delete(void* node);
};

namespace hardclone {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

inline FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino, true}; }

// An opening that failed for want of descriptors or kernel memory, not for
// anything about the folder.
inline bool IsShortOfResources(int number) {
  return number == EMFILE || number == ENFILE || number == ENOMEM;
}

// A new folder record.
std::unique_ptr<FolderNode> NewNode();

// The descriptor of an open folder; the caller leases it.
inline int FdOf(const Folder& folder) { return folder.node != nullptr ? folder.node->fd : -1; }

// Marks the folder before anything that may write in it.
inline void MayWrite(const Folder* folder) {
  if (folder != nullptr && folder->node != nullptr) {
    folder->node->written.store(true, std::memory_order_relaxed);
  }
}

// An opening that failed is tried once more when makeRoom(errno) says room
// was made for it; otherwise errno stays the first failure's.
template <typename Open, typename MakeRoom>
int OpenTwice(Open open, MakeRoom makeRoom) {
  const int fd = open();
  if (fd >= 0) return fd;
  const int number = errno;
  if (makeRoom(number)) return open();
  errno = number;
  return fd;
}

// The mount an open folder lies on: the mount id where statx gives it (a
// bind mount of the same file system has its own), else the device.
std::uint64_t MountOf(int fd);

class LinuxFileSystem : public FileSystem {
 public:
  // shiftJis: names are code page 932 bytes, so a 0x5C after a lead byte
  // is no delimiter.
  explicit LinuxFileSystem(bool shiftJis);

  // How many folders the walk may hold open at once, over all its workers;
  // deeper trees park the shallowest folders that no lease holds and get
  // them back through ".." on the way up, or from above when a worker needs
  // one. Five at least: both roots, both parents and the child being opened.
  void SetFolderBudget(std::size_t folders);

  PathRules Rules() const override { return rules_; }
  Text FullPath(const Text& path) override;
  Text RealPath(const Text& path) override;
  bool DirectoryExists(const Text& path) override;
  bool FileExists(const Text& path) override;
  Error MakeDirectory(const Text& path, bool ownerOnly) override;
  FileId Identify(const Text& path) override;
  Text ComparisonKey(const Text& text) override { return text; }
  bool SameVolume(const Text& sourceDir, const Text& destDir) override;
  bool CanHoldLinks(const Text& path) override;
  Error Hold(const Text& path, HeldFolder& held) override;
  void Release(HeldFolder& held) override;
  Within HeldWithin(HeldFolder& held, const FileId& outer) override;
  bool HasPlaceholders() const override { return false; }  // Linux lists none

  Error OpenSource(Folder& folder, bool attributes, FolderLease& lease) override;
  Error OpenDest(Folder& folder, FolderLease& lease) override;
  Error CheckOwner(const Folder& source, const Folder& dest) override;
  void Narrow(const Folder& source, Folder& dest) override;
  Error MakeDest(Folder& folder) override;
  Error Lease(Folder& folder, FolderLease& lease) override;
  void Close(Folder& folder) override;
  Error List(Folder& folder, const Text& mask, Listing& listing) override;
  bool ListIds(Folder& folder, Listing& listing) override;
  FileId IdentifyIn(Folder& folder, const Text& name) override;
  std::uint64_t SizeIn(Folder& folder, const Text& name) override;
  Error Link(Folder& source, const Text& name, Folder& dest, const Text& destName) override;
  Error CopyFolderAttributes(Folder& source, Folder& dest) override;
  bool HasOtherNames(Folder& dest, const Text& name) override;
  RemovalStep TakeEntry(Folder& folder, const Text& name, bool deleting, Folder& child,
                        FolderLease& lease, const FailureReporter& report) override;
  RemovalStep OpenHeld(HeldFolder& held, Folder& root, FolderLease& lease,
                       const FailureReporter& report) override;
  Error RemoveEmptied(Folder& folder) override;
  Error RemoveHeldFolder(HeldFolder& held, Folder& root) override;
  Error Trash(Folder& folder, const Text& name) override;
  Error TrashHeld(HeldFolder& held) override;
  Error MoveOver(Folder& dest, const Text& from, const Text& to) override;
  Error ReplaceRefused(Folder& dest, const Text& name) override;
  Error RemoveFile(Folder& dest, const Text& name) override;

 private:
  void LetGo(Folder& folder) override;  // also gives back what Borrow lent

  // With mutex_ held:
  void Track(FolderNode& node);
  void Untrack(FolderNode& node);
  bool ParkOne(const FolderNode* keep);
  Error Reopen(Folder& folder);
  int OpenParked(Folder& folder);
  // A parked parent opened again through "..": kept only as the folder it
  // was, else closed.
  void TakeBack(FolderNode& up, int upFd);
  // Without it: a place among the pinned folders, while there is one.
  bool Pin();
  bool MadeRoom(int number);
  // open() once, and once more when it failed for want of descriptors and
  // the walk could give one back.
  template <typename Open>
  int OpenMakingRoom(Open open) {
    return OpenTwice(open, [this](int number) { return MadeRoom(number); });
  }
  // The folder's descriptor for calls inside it, parked by no one until
  // it is given back (LetGo).
  Error Borrow(Folder& folder, int& fd);
  // The parent (null for a root) given back, and the folder just opened
  // leased to its opener; fd -1 when the opening failed.
  Error Adopt(Folder& folder, int fd, FolderLease& lease);

  PathRules rules_;
  std::uint32_t user_ = 0;  // the effective user and group: what mkdir gives
  std::uint32_t group_ = 0;
  std::size_t maxOpenFolders_ = 256;
  // Under a budget of some size the first half goes to pinned folders: a
  // walk that never comes near the budget opens and closes its folders
  // without the mutex. The tracked ones have the rest.
  std::size_t maxPinned_ = 0;
  std::atomic<std::size_t> pinned_{0};
  std::mutex mutex_;              // the tracked folders, their handles and holds
  FolderNode* oldest_ = nullptr;  // the open folders, in the order they were opened
  FolderNode* newest_ = nullptr;
  std::size_t openFolders_ = 0;
};

}  // namespace hardclone

#endif
