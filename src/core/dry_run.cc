#include "dry_run.h"

#include <utility>

namespace hardclone {

DryRunFileSystem::DryRunFileSystem(FileSystem& real, std::function<void(const Text&)> tell,
                                   Text tempStem)
    : real_(real), tell_(std::move(tell)), tempStem_(std::move(tempStem)) {}

void DryRunFileSystem::SetDestRoot(const Text& root) {
  destRoot_ = WithTrailingDelimiter(Rules(), root);
}

void DryRunFileSystem::Tell(const char* action, const Text& path) {
  const Text bare = WithoutTrailingDelimiter(Rules(), path);
  const bool below =
      bare.size() > destRoot_.size() && bare.compare(0, destRoot_.size(), destRoot_) == 0;
  tell_(Text(action) + " " + (below ? bare.substr(destRoot_.size()) : bare));
}

bool DryRunFileSystem::IsOwnStep(const Text& name) const {
  return !tempStem_.empty() && name.compare(0, tempStem_.size(), tempStem_) == 0;
}

bool DryRunFileSystem::Removed(const Text& path) const {
  if (Quiet()) return false;
  const Text bare = WithoutTrailingDelimiter(Rules(), path);
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const Text& gone : removed_) {
    if (bare == gone ||
        bare.compare(0, gone.size() + 1, WithTrailingDelimiter(Rules(), gone)) == 0) {
      return true;
    }
  }
  return false;
}

bool DryRunFileSystem::DirectoryExists(const Text& path) {
  const Text bare = WithoutTrailingDelimiter(Rules(), path);
  if (IsMade(bare)) return true;
  return !Removed(bare) && real_.DirectoryExists(path);
}

Error DryRunFileSystem::MakeDirectory(const Text& path, bool) {
  const Text bare = WithoutTrailingDelimiter(Rules(), path);
  Tell("mkdir", bare);
  const std::lock_guard<std::mutex> lock(mutex_);
  made_.insert(bare);
  notedLengths_.insert(bare.size());
  Note();
  return Success();
}

RemovalStep DryRunFileSystem::OpenHeld(HeldFolder& held, Folder&, FolderLease&,
                                       const FailureReporter&) {
  Tell("remove", held.path);
  const std::lock_guard<std::mutex> lock(mutex_);
  removed_.insert(WithoutTrailingDelimiter(Rules(), held.path));
  Note();
  return RemovalStep::deleted;
}

// A folder that is missing, or stands in a folder that would be made or
// removed, would be made: nothing is opened for it.
bool DryRunFileSystem::WouldMake(const Folder& folder) const {
  if (Quiet()) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  return wouldMake_.count(&folder) != 0;
}

bool DryRunFileSystem::MayBeNoted(std::size_t length) const {
  if (Quiet()) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  return notedLengths_.count(length) != 0;
}

bool DryRunFileSystem::NothingRemoved() const {
  if (Quiet()) return true;
  const std::lock_guard<std::mutex> lock(mutex_);
  return removed_.empty();
}

bool DryRunFileSystem::IsMade(const Text& bare) const {
  if (Quiet()) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  return made_.count(bare) != 0;
}

Error DryRunFileSystem::OpenDest(Folder& folder, FolderLease& lease) {
  // The parent's listing shows the folder, and nothing is noted that could
  // stand for it: opened as it stands, without a path.
  if (Quiet() && folder.existed) {
    folder.openOnly = true;
    return real_.OpenDest(folder, lease);
  }
  const bool underMade = folder.parent != nullptr && WouldMake(*folder.parent);
  // Nor where no path noted could be its own (its path, without the
  // delimiter, is one byte shorter): a deep folder's path is long to build.
  if (folder.existed && folder.parent != nullptr && !underMade && NothingRemoved() &&
      !MayBeNoted(folder.length - 1)) {
    folder.openOnly = true;
    return real_.OpenDest(folder, lease);
  }
  const Text bare = WithoutTrailingDelimiter(Rules(), folder.Path());
  const bool made = IsMade(bare);
  // The parent's listing shows a folder under the name; a path is asked
  // only where there is none, as a deep folder's path is too long to ask.
  const bool stands = folder.existed || real_.DirectoryExists(bare);
  const bool freed = made || underMade || Removed(bare) || IsGone(bare);
  // A file (or a link, dangling too) under the name fails the real run's
  // making of the folder: opened as it stands, it fails here with the same
  // line.
  if (!freed && !stands && (folder.taken || real_.Identify(bare).known)) {
    folder.openOnly = true;
    return real_.OpenDest(folder, lease);
  }
  if (freed || !stands) {
    if (!made) Tell("mkdir", bare);
    folder.created = true;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      wouldMake_.insert(&folder);
      Note();
    }
    lease = Grant(folder);
    return Success();
  }
  folder.existed = true;
  folder.openOnly = true;  // opened as it stands, never made
  return real_.OpenDest(folder, lease);
}

Error DryRunFileSystem::Lease(Folder& folder, FolderLease& lease) {
  if (!WouldMake(folder)) return real_.Lease(folder, lease);
  lease = Grant(folder);
  return Success();
}

// Nothing is made: the folder's own opening tells it, where one worker
// would, so the lines keep their order whatever the workers.
Error DryRunFileSystem::MakeDest(Folder&) { return Success(); }

void DryRunFileSystem::Close(Folder& folder) {
  if (Quiet()) {
    real_.Close(folder);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  linked_.erase(&folder);
  const bool made = wouldMake_.erase(&folder) != 0;
  lock.unlock();
  if (!made) real_.Close(folder);
}

Error DryRunFileSystem::List(Folder& folder, const Text& mask, Listing& listing) {
  return WouldMake(folder) ? Success() : real_.List(folder, mask, listing);
}

bool DryRunFileSystem::ListIds(Folder& folder, Listing& listing) {
  return !WouldMake(folder) && real_.ListIds(folder, listing);
}

bool DryRunFileSystem::IsGone(const Text& path) const {
  if (Quiet()) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  return gone_.count(path) != 0;
}

bool DryRunFileSystem::Gone(Folder& dest, const Text& name) const {
  return MayBeNoted(dest.length + name.size()) && IsGone(dest.Path() + name);
}

FileId DryRunFileSystem::IdentifyIn(Folder& folder, const Text& name) {
  return WouldMake(folder) || Gone(folder, name) ? FileId() : real_.IdentifyIn(folder, name);
}

bool DryRunFileSystem::HasOtherNames(Folder& dest, const Text& name) {
  return !WouldMake(dest) && !Gone(dest, name) && real_.HasOtherNames(dest, name);
}

// A name that stands already, or that this run has linked (by the file
// system's comparison: "A" stands where "a" was linked on Windows), answers
// "exists" as the real link would, so the linker goes on to compare and
// replace. A name removed before is free again.
Error DryRunFileSystem::Link(Folder&, const Text&, Folder& dest, const Text& destName) {
  if (IsOwnStep(destName)) return Success();
  const Text key = real_.ComparisonKey(destName);
  Error exists;
  exists.kind = ErrorKind::exists;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (linked_[&dest].count(key) != 0) return exists;
  }
  if (IdentifyIn(dest, destName).known) return exists;
  {
    // Two workers on one folder's files: the first to take the name links it.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!linked_[&dest].insert(key).second) return exists;
    Note();
  }
  Tell("link", dest.Path() + destName);
  return Success();
}

RemovalStep DryRunFileSystem::TakeEntry(Folder& folder, const Text& name, bool, Folder&,
                                        FolderLease&, const FailureReporter&) {
  Tell("remove", folder.Path() + name);
  const std::lock_guard<std::mutex> lock(mutex_);
  gone_.insert(folder.Path() + name);
  notedLengths_.insert(folder.length + name.size());
  Note();
  return RemovalStep::deleted;
}

// What the real move would meet first (a read-only file on Windows, a
// folder) fails here too, with the real run's failure line.
Error DryRunFileSystem::MoveOver(Folder& dest, const Text&, const Text& to) {
  if (!WouldMake(dest) && !Gone(dest, to)) {
    Error refused = real_.ReplaceRefused(dest, to);
    if (refused.Failed()) return refused;
  }
  Tell("replace", dest.Path() + to);
  return Success();
}

Error DryRunFileSystem::RemoveFile(Folder& dest, const Text& name) {
  if (IsOwnStep(name)) return Success();
  Tell("remove", dest.Path() + name);
  const std::lock_guard<std::mutex> lock(mutex_);
  gone_.insert(dest.Path() + name);
  notedLengths_.insert(dest.length + name.size());
  Note();
  return Success();
}

}  // namespace hardclone
