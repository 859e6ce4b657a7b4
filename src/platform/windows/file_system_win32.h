// Windows side of the file-system half of the seam (internal to the Windows
// build): the Win32 wide services, with UTF-8 texts above the seam and every
// full path handed over in its \\?\ form.
#ifndef HARDCLONE_PLATFORM_FILE_SYSTEM_WIN32_H
#define HARDCLONE_PLATFORM_FILE_SYSTEM_WIN32_H

#include "system.h"

namespace hardclone {

// What the volume of an existing path says of itself, by handle.
struct VolumeInfo {
  bool known = false;
  unsigned long serial = 0;
  unsigned long flags = 0;  // FILE_SUPPORTS_HARD_LINKS, FILE_READ_ONLY_VOLUME, ...
  Text fileSystem;          // "NTFS", "CDFS", ...
};
VolumeInfo VolumeOf(const Text& path);
// Volume and file id of what CreateFileW opens with the extra openFlags.
FileId IdentityOf(const Text& path, unsigned long openFlags);

class Win32FileSystem : public FileSystem {
 public:
  // Moves a folder or file, by path, into the recycle bin of its volume.
  Error RecycleTree(const Text& path);

  PathRules Rules() const override;
  Text FullPath(const Text& path) override;
  Text RealPath(const Text& path) override;
  bool DirectoryExists(const Text& path) override;
  bool FileExists(const Text& path) override;
  Error MakeDirectory(const Text& path, bool ownerOnly) override;
  FileId Identify(const Text& path) override;
  Text ComparisonKey(const Text& text) override;
  bool SameVolume(const Text& sourceDir, const Text& destDir) override;
  bool CanHoldLinks(const Text& path) override;
  Error Hold(const Text& path, HeldFolder& held) override;
  void Release(HeldFolder& held) override;
  Within HeldWithin(HeldFolder& held, const FileId& outer) override;
  bool HasPlaceholders() const override { return true; }

  Error OpenSource(Folder& folder, bool attributes, FolderLease& lease) override;
  Error OpenDest(Folder& folder, FolderLease& lease) override;
  Error MakeDest(Folder& folder) override;
  void Close(Folder& folder) override;
  Error List(Folder& folder, const Text& mask, Listing& listing) override;
  bool ListIds(Folder& folder, Listing& listing) override;
  FileId IdentifyIn(Folder& folder, const Text& name) override;
  std::uint64_t SizeIn(Folder& folder, const Text& name) override;
  Error Link(Folder& source, const Text& name, Folder& dest, const Text& destName) override;
  // Folders made on Windows inherit their access from the parent.
  Error CopyFolderAttributes(Folder&, Folder&) override { return Success(); }
  bool HasOtherNames(Folder&, const Text&) override { return false; }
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
};

}  // namespace hardclone

#endif
