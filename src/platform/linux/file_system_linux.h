// Linux side of the file-system half of the seam (internal to the POSIX
// build). The walk uses getdents64, the checks statx and statfs: Linux calls.
#ifndef HARDCLONE_PLATFORM_FILE_SYSTEM_LINUX_H
#define HARDCLONE_PLATFORM_FILE_SYSTEM_LINUX_H

#include <mutex>
#include <vector>

#include "system.h"

namespace hardclone {

class LinuxFileSystem : public FileSystem {
 public:
  // shiftJis: names are code page 932 bytes, so a 0x5C after a lead byte
  // is no delimiter.
  explicit LinuxFileSystem(bool shiftJis);

  // How many folders the walk may hold open at once, over all its workers;
  // deeper trees park the shallowest folders no worker is using and get them
  // back through ".." on the way up, or from above when a worker needs one.
  // Five at least: both roots, both parents and the child being opened.
  void SetFolderBudget(std::size_t folders) { maxOpenFolders_ = folders < 5 ? 5 : folders; }

  PathRules Rules() const override { return rules_; }
  Text FullPath(const Text& path) override;
  Text RealPath(const Text& path) override;
  bool DirectoryExists(const Text& path) override;
  bool FileExists(const Text& path) override;
  bool MakeDirectory(const Text& path, bool ownerOnly) override;
  FileId Identify(const Text& path) override;
  Text ComparisonKey(const Text& text) override { return text; }
  bool SameVolume(const Text& sourceDir, const Text& destDir) override;
  bool CanHoldLinks(const Text& path) override;
  Error Hold(const Text& path, HeldFolder& held) override;
  void Release(HeldFolder& held) override;
  bool HeldWithin(HeldFolder& held, const FileId& outer) override;
  bool RemoveHeld(HeldFolder& held, RemoveMode mode, const FailureReporter& report) override;
  bool HasPlaceholders() const override { return false; }  // Linux lists none

  Error OpenSource(Folder& folder) override;
  Error OpenDest(Folder& folder) override;
  Error MakeDest(Folder& folder) override;
  void Close(Folder& folder) override;
  void Park(Folder& folder) override;
  Error Resume(Folder& folder) override;
  unsigned MaxWorkers() const override;
  Error List(Folder& folder, const Text& mask, Listing& listing) override;
  bool ListIds(Folder& folder, Listing& listing) override;
  FileId IdentifyIn(Folder& folder, const Text& name) override;
  Error Link(Folder& source, const Text& name, Folder& dest, const Text& destName) override;
  Error CopyFolderAttributes(Folder& source, Folder& dest) override;
  void HoldInterrupts(bool hold) override;
  bool HasOtherNames(Folder& dest, const Text& name) override;
  bool RemoveEntry(Folder& dest, const Text& name, RemoveMode mode,
                   const FailureReporter& report) override;
  Error MoveOver(Folder& dest, const Text& from, const Text& to) override;
  Error RemoveFile(Folder& dest, const Text& name) override;

 private:
  // With mutex_ held:
  void Track(Folder& folder, int fd);
  Error Reopen(Folder& folder);
  // The folder's descriptor for calls inside it, parked by no one until
  // it is given back.
  Error Borrow(Folder& folder, int& fd);
  void GiveBack(Folder& folder);
  // The parent (null for a root) let go, and the folder just opened held
  // by its opener; fd -1 when the opening failed.
  void Adopt(Folder* parent, Folder& folder, int fd);

  PathRules rules_;
  std::uint32_t umask_ = 022;  // the process's, read once: what mkdir takes away
  std::uint32_t user_ = 0;     // the effective user and group: what mkdir gives
  std::uint32_t group_ = 0;
  std::size_t maxOpenFolders_ = 256;
  std::mutex mutex_;                  // the open folders, their handles and holds
  std::vector<Folder*> openFolders_;  // in the order they were opened
};

}  // namespace hardclone

#endif
