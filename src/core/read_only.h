// A file system that answers every question from the real one and refuses
// every change: the check mode runs through it, so no path of the walk can
// change the disk. What it was asked to change is recorded.
#ifndef HARDCLONE_CORE_READ_ONLY_H
#define HARDCLONE_CORE_READ_ONLY_H

#include <atomic>

#include "system.h"

namespace hardclone {

class ReadOnlyFileSystem : public FileSystem {
 public:
  explicit ReadOnlyFileSystem(FileSystem& real) : real_(real) {}

  // Changes asked for and refused.
  std::uint64_t RefusedChanges() const { return refused_; }

  PathRules Rules() const override { return real_.Rules(); }
  Text FullPath(const Text& path) override { return real_.FullPath(path); }
  Text RealPath(const Text& path) override { return real_.RealPath(path); }
  bool DirectoryExists(const Text& path) override { return real_.DirectoryExists(path); }
  bool FileExists(const Text& path) override { return real_.FileExists(path); }
  Error MakeDirectory(const Text&, bool) override { return Refuse(); }
  FileId Identify(const Text& path) override { return real_.Identify(path); }
  Text ComparisonKey(const Text& text) override { return real_.ComparisonKey(text); }
  bool SameVolume(const Text& a, const Text& b) override { return real_.SameVolume(a, b); }
  bool CanHoldLinks(const Text& path) override { return real_.CanHoldLinks(path); }
  bool HasPlaceholders() const override { return real_.HasPlaceholders(); }
  Error Hold(const Text& path, HeldFolder& held) override { return real_.Hold(path, held); }
  void Release(HeldFolder& held) override { real_.Release(held); }
  Within HeldWithin(HeldFolder& held, const FileId& outer) override {
    return real_.HeldWithin(held, outer);
  }
  Error OpenSource(Folder& folder, bool, FolderLease& lease) override {
    return real_.OpenSource(folder, false, lease);
  }
  // A Dest folder is opened only as it stands, the way a Source folder is:
  // the real OpenDest would make a missing one.
  Error OpenDest(Folder& folder, FolderLease& lease) override {
    return real_.OpenSource(folder, false, lease);
  }
  Error MakeDest(Folder&) override { return Refuse(); }
  // The leases are the real file system's, which parks and reopens folders.
  Error Lease(Folder& folder, FolderLease& lease) override { return real_.Lease(folder, lease); }
  void Close(Folder& folder) override { real_.Close(folder); }
  Error List(Folder& folder, const Text& mask, Listing& listing) override {
    return real_.List(folder, mask, listing);
  }
  bool ListIds(Folder& folder, Listing& listing) override { return real_.ListIds(folder, listing); }
  FileId IdentifyIn(Folder& folder, const Text& name) override {
    return real_.IdentifyIn(folder, name);
  }
  std::uint64_t SizeIn(Folder& folder, const Text& name) override {
    return real_.SizeIn(folder, name);
  }
  Error Link(Folder&, const Text&, Folder&, const Text&) override { return Refuse(); }
  Error CopyFolderAttributes(Folder&, Folder&) override { return Refuse(); }
  bool HasOtherNames(Folder& dest, const Text& name) override {
    return real_.HasOtherNames(dest, name);
  }
  RemovalStep TakeEntry(Folder&, const Text&, bool, Folder&, FolderLease&,
                        const FailureReporter&) override {
    return RefuseStep();
  }
  RemovalStep OpenHeld(HeldFolder&, Folder&, FolderLease&, const FailureReporter&) override {
    return RefuseStep();
  }
  Error RemoveEmptied(Folder&) override { return Refuse(); }
  Error RemoveHeldFolder(HeldFolder&, Folder&) override { return Refuse(); }
  Error Trash(Folder&, const Text&) override { return Refuse(); }
  Error TrashHeld(HeldFolder&) override { return Refuse(); }
  Error MoveOver(Folder&, const Text&, const Text&) override { return Refuse(); }
  Error RemoveFile(Folder&, const Text&) override { return Refuse(); }

 private:
  Error Refuse() {
    ++refused_;
    return hardclone::Refused(Refusal::readOnly);
  }
  bool RefuseBool() {
    ++refused_;
    return false;
  }
  RemovalStep RefuseStep() {
    ++refused_;
    return RemovalStep::left;
  }

  FileSystem& real_;
  std::atomic<std::uint64_t> refused_{0};
};

}  // namespace hardclone

#endif
