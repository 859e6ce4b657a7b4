// The file system of a dry run: every question goes to the real one, every
// change is told instead of made, so nothing on disk can change.
#ifndef HARDCLONE_CORE_DRY_RUN_H
#define HARDCLONE_CORE_DRY_RUN_H

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

#include "system.h"

namespace hardclone {

class DryRunFileSystem : public FileSystem {
 public:
  // tell: one action line, "mkdir sub", "link sub/a", "replace a",
  // "remove old". tempStem: the names of the replace's own steps, which are
  // told as one "replace".
  DryRunFileSystem(FileSystem& real, std::function<void(const Text&)> tell, Text tempStem);

  // Paths below root are told relative to it.
  void SetDestRoot(const Text& root);

  PathRules Rules() const override { return real_.Rules(); }
  Text FullPath(const Text& path) override { return real_.FullPath(path); }
  Text RealPath(const Text& path) override { return real_.RealPath(path); }
  bool DirectoryExists(const Text& path) override;
  bool FileExists(const Text& path) override { return real_.FileExists(path); }
  Error MakeDirectory(const Text& path, bool ownerOnly) override;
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

  Error OpenSource(Folder& folder, bool attributes, FolderLease& lease) override {
    return real_.OpenSource(folder, attributes, lease);
  }
  Error OpenDest(Folder& folder, FolderLease& lease) override;
  Error MakeDest(Folder& folder) override;
  Error Lease(Folder& folder, FolderLease& lease) override;
  void Close(Folder& folder) override;
  Error List(Folder& folder, const Text& mask, Listing& listing) override;
  bool ListIds(Folder& folder, Listing& listing) override;
  FileId IdentifyIn(Folder& folder, const Text& name) override;
  std::uint64_t SizeIn(Folder& folder, const Text& name) override {
    return real_.SizeIn(folder, name);  // asked of Source files, which are real
  }
  Error Link(Folder& source, const Text& name, Folder& dest, const Text& destName) override;
  Error CopyFolderAttributes(Folder&, Folder&) override { return Success(); }
  // Only asks: a folder the real run would refuse fails here with its line.
  Error CheckOwner(const Folder& source, const Folder& dest) override {
    return real_.CheckOwner(source, dest);
  }
  bool HasOtherNames(Folder& dest, const Text& name) override;
  // A removal is told once, whole: nothing below it is walked.
  RemovalStep TakeEntry(Folder& folder, const Text& name, bool deleting, Folder& child,
                        FolderLease& lease, const FailureReporter& report) override;
  RemovalStep OpenHeld(HeldFolder& held, Folder& root, FolderLease& lease,
                       const FailureReporter& report) override;
  Error RemoveEmptied(Folder&) override { return Success(); }
  Error RemoveHeldFolder(HeldFolder&, Folder&) override { return Success(); }
  Error Trash(Folder&, const Text&) override { return Success(); }
  Error TrashHeld(HeldFolder&) override { return Success(); }
  Error MoveOver(Folder& dest, const Text& from, const Text& to) override;
  Error ReplaceRefused(Folder& dest, const Text& name) override {
    return real_.ReplaceRefused(dest, name);
  }
  Error RemoveFile(Folder& dest, const Text& name) override;

 private:
  // A folder that the run would make: nothing is open for it.
  bool WouldMake(const Folder& folder) const;

  void Tell(const char* action, const Text& path);
  bool IsOwnStep(const Text& name) const;
  bool Removed(const Text& path) const;
  bool Gone(Folder& dest, const Text& name) const;
  bool IsGone(const Text& path) const;
  bool IsMade(const Text& bare) const;
  // Whether a noted path (made, gone) has this length: most paths asked
  // about have none, and need not be built.
  bool MayBeNoted(std::size_t length) const;
  bool NothingRemoved() const;
  // Nothing noted yet: every question below has its answer without the
  // lock, as over a Dest that is already whole.
  bool Quiet() const { return !noted_.load(std::memory_order_acquire); }
  void Note() { noted_.store(true, std::memory_order_release); }  // under the lock

  FileSystem& real_;
  std::function<void(const Text&)> tell_;
  Text tempStem_;
  Text destRoot_;  // with its trailing delimiter
  // What a real run would have done so far, asked and added to by every
  // worker; each folder's own names only by the workers on that folder.
  mutable std::mutex mutex_;
  std::set<Text> made_;     // folders a real run would have made
  std::set<Text> removed_;  // Dest folders a real run would have removed
  // Entries of Dest folders that a real run would have removed, such as a
  // link standing where the Source has a folder: a folder goes there next.
  std::set<Text> gone_;
  std::unordered_set<std::size_t> notedLengths_;  // of the paths in made_ and gone_
  std::set<const Folder*> wouldMake_;             // open folders of the walk that a real run makes
  // The names told as linked in each open Dest folder, as comparison keys.
  std::map<const Folder*, std::set<Text>> linked_;
  // Set once anything is added to the sets above. A worker asks about a
  // folder or a name only after the walk has passed what noted it.
  std::atomic<bool> noted_{false};
};

}  // namespace hardclone

#endif
