/*
 * Implements an in-memory file system for the unit tests. nodes_ maps each path key to a folder
 * flag and a numeric id, and files added with the same id stand for hard links to one file.
 * Changing calls are logged in calls and in sets such as made, linked and removed, and failures
 * are injected through maps keyed by path. Opening a folder records a per-Folder lease count in
 * open_, which Opened, Lease, LetGo and Close keep up to date, while Using counts any use of an
 * open folder that holds no lease. Most members take lock_'s recursive mutex, so one locked call
 * may nest inside another, as OpenDest does when it calls MakeDest.
 */
#include "fake_system.h"

#include <algorithm>

#include "command_words.h"

namespace hardclone {

namespace {

// '*' and '?' over bytes, case-sensitive: enough for the tests' masks.
bool Matches(const char* mask, const char* name) {
  // Recursive backtracking: a star first tries to match nothing, then consumes one name character
  // and tries again. For example, with mask *.t and name a.t the star first matches nothing and
  // fails at '.', then consumes 'a' and matches .t.
  if (*mask == '\0') return *name == '\0';
  if (*mask == '*') return Matches(mask + 1, name) || (*name != '\0' && Matches(mask, name + 1));
  if (*name == '\0') return false;
  return (*mask == '?' || *mask == *name) && Matches(mask + 1, name + 1);
}

// Used for the case-blind comparisons of names and path keys.
Text Upper(Text text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

}  // namespace

// Maps injected error numbers to kinds: kExists and kBusy get kinds of their own so callers can
// branch on them, and every other number is other; the number itself is kept as the system code.
Error FakeSystem::MakeError(int number) {
  Error error;
  error.kind = number == kExists ? ErrorKind::exists
               : number == kBusy ? ErrorKind::busy
                                 : ErrorKind::other;
  error.domain = ErrorDomain::system;
  error.code = number;
  return error;
}

std::vector<Text> FakeSystem::Parameters() {
  // Windows style splits commandLine the way the real program line is split; POSIX style hands
  // arguments over as given.
  if (style == PathStyle::windows) return SplitCommandLine(commandLine);
  return arguments;
}

Error FakeSystem::FinishOutput() {
  Error error;
  // A zero outputFailure leaves the default Error untouched.
  if (outputFailure != 0) {
    error.kind = ErrorKind::other;
    error.domain = ErrorDomain::system;
    error.code = outputFailure;
  }
  return error;
}

// Only Windows style can drop an empty parameter, which is found by splitting commandLine again.
bool FakeSystem::DroppedEmptyParameter() {
  bool dropped = false;
  if (style == PathStyle::windows) {
    SplitCommandLine(commandLine, &dropped);
  }
  return dropped;
}

bool FakeSystem::IsProcessRunning(std::uint64_t id) {
  for (std::uint64_t running : runningProcesses) {
    if (running == id) return true;
  }
  // The fake's own process counts as running even when runningProcesses does not list it.
  return id == ProcessId();
}

Text FakeSystem::Translate(const char* english) {
  auto it = translations.find(english);
  // Falls back to the English text when no translation is set.
  return it != translations.end() ? it->second : Text(english);
}

PathRules FakeSystem::Rules() const {
  // The Windows side hands UTF-8 texts up, as the wide services give them.
  return style == PathStyle::windows ? kWindowsUtf8 : PathRules{style, NoLeadBytes};
}

Text FakeSystem::Key(const Text& path) const { return WithoutTrailingDelimiter(Rules(), path); }

Text FakeSystem::Found(const Text& path) const {
  if (!caseBlind || Has(path)) return Key(path);
  for (const auto& node : nodes_) {
    if (Upper(node.first) == Upper(Key(path))) return node.first;
  }
  return Key(path);
}

// Each folder gets a fresh id from nextId_; adding over an existing path replaces that node and
// its id.
void FakeSystem::AddFolder(const Text& path) { nodes_[Key(path)] = Node{true, nextId_++}; }

void FakeSystem::AddFile(const Text& path, const Text& sameAs) {
  // An empty sameAs gives a new file; otherwise the new name shares the id of sameAs, which is 0
  // when sameAs is absent.
  nodes_[Key(path)] = Node{false, sameAs.empty() ? nextId_++ : IdOf(sameAs)};
}

void FakeSystem::Forget(const Text& path) { nodes_.erase(Key(path)); }

bool FakeSystem::IsFolder(const Text& path) const {
  auto it = nodes_.find(Key(path));
  return it != nodes_.end() && it->second.folder;
}

std::uint64_t FakeSystem::IdOf(const Text& path) const {
  auto it = nodes_.find(Key(path));
  // An id of 0 means there is no such node.
  return it == nodes_.end() ? 0 : it->second.id;
}

std::vector<Text> FakeSystem::Children(const Text& folder) const {
  // Only direct children qualify: a path must start with the folder plus a delimiter and contain
  // no further delimiter, so C:\s\sub is a child of C:\s but C:\s\sub\c is not.
  const Text prefix = WithTrailingDelimiter(Rules(), folder);
  std::vector<Text> names;
  for (const auto& node : nodes_) {
    const Text& path = node.first;
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path.find(Delimiter(Rules()), prefix.size()) == Text::npos) {
      names.push_back(path.substr(prefix.size()));
    }
  }
  return names;
}

bool FakeSystem::ReadChar(char& c) {
  // input is consumed one character at a time, and false marks its end.
  if (input.empty()) return false;
  c = input[0];
  input.erase(0, 1);
  return true;
}

Text FakeSystem::EnvironmentVariable(const char* name) {
  auto it = environment.find(name);
  return it == environment.end() ? Text() : it->second;
}

Text FakeSystem::ExpandEnvironment(const Text& text) {
  Text result = text;
  for (const auto& variable : environment) {
    const Text reference = "%" + variable.first + "%";
    // Every occurrence of %NAME% is replaced, with the name matched exactly, including its case.
    for (size_t at; (at = result.find(reference)) != Text::npos;) {
      result.replace(at, reference.size(), variable.second);
    }
  }
  return result;
}

Text FakeSystem::FullPath(const Text& path) {
  if (path.empty()) return path;
  // POSIX paths are resolved lexically against currentDirectory. A Windows path with a drive and a
  // backslash is already full, a bare drive gives the current directory, and anything else is
  // joined onto the current directory.
  if (style == PathStyle::posix) return LexicalFullPath(path, currentDirectory);
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') return path;
  if (path.size() == 2 && path[1] == ':') return currentDirectory;
  return currentDirectory + "\\" + path;
}

// A path containing wildcards never counts as an existing directory.
bool FakeSystem::DirectoryExists(const Text& path) { return !HasWildcard(path) && IsFolder(path); }

bool FakeSystem::FileExists(const Text& path) { return Has(Key(path)) && !IsFolder(path); }

Error FakeSystem::MakeDirectory(const Text& path, bool ownerOnly) {
  calls.push_back((ownerOnly ? "MakePrivateDirectory " : "MakeDirectory ") + path);
  // The path is recorded in made before the parent check, so a failed attempt is recorded as well.
  made.insert(Key(path));
  if (!IsFolder(DirectoryPart(Rules(), Key(path)))) return MakeError(kPathNotFound);
  AddFolder(path);
  return Success();
}

FileId FakeSystem::Identify(const Text& path) {
  std::uint64_t id = IdOf(path);
  // The fake puts every node on volume 1; an unknown path returns the default FileId, which
  // callers such as Hold treat as not known.
  return id == 0 ? FileId() : FileId{1, id, true};
}

bool FakeSystem::EqualIgnoringCase(const Text& a, const Text& b) { return Upper(a) == Upper(b); }

// Comparison keys are upper-cased and then passed through TrimBlanks.
Text FakeSystem::ComparisonKey(const Text& text) { return TrimBlanks(Upper(text)); }

bool FakeSystem::SameVolume(const Text& sourceDir, const Text& destDir) {
  // Volumes are compared by drive part, ignoring case.
  return EqualIgnoringCase(DrivePart(Rules(), sourceDir), DrivePart(Rules(), destDir));
}

Error FakeSystem::Hold(const Text& path, HeldFolder& held) {
  held = HeldFolder();
  held.path = Key(path);
  // Paths listed in unholdable fail with access denied before their id is looked up.
  for (const Text& refused : unholdable) {
    if (Key(refused) == held.path) return MakeError(kAccessDenied);
  }
  held.id = Identify(path);
  if (!held.id.known) return MakeError(kPathNotFound);
  held.handle = 1;
  return Success();
}

Within FakeSystem::HeldWithin(HeldFolder& held, const FileId& outer) {
  // Walks from the held path up through its parents, comparing each id with outer. It stops with
  // no at the root, where ParentPath returns the path itself, and with unknown at the first level
  // that has no node.
  for (Text path = held.path;; path = ParentPath(Rules(), path)) {
    const FileId id = Identify(path);
    if (!id.known) return Within::unknown;
    if (SameFile(id, outer)) return Within::yes;
    if (ParentPath(Rules(), path) == path) return Within::no;
  }
}

RemovalStep FakeSystem::TakeEntry(Folder& folder, const Text& name, bool deleting, Folder& child,
                                  FolderLease& lease, const FailureReporter& report) {
  // The mutex is recursive because RemovePath and Opened run under this same lock.
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  Using(folder);
  const Text path = Key(folder.Path() + name);
  auto failure = failures.find(path);
  // An injected failure or a missing entry is reported, and the entry is left in place.
  if (failure != failures.end() || !Has(path)) {
    report(path, MakeError(failure != failures.end() ? failure->second : kPathNotFound));
    return RemovalStep::left;
  }
  // A folder is opened as child with a lease so the caller can descend into it; a file is deleted
  // only when deleting is set.
  if (IsFolder(path)) {
    child.id = Identify(path);
    Opened(child, lease);
    return RemovalStep::folder;
  }
  if (!deleting) return RemovalStep::file;
  const Error error = RemovePath(path, RemoveMode::permanent);
  if (error.Failed()) report(path, error);
  return error.Failed() ? RemovalStep::left : RemovalStep::deleted;
}

RemovalStep FakeSystem::OpenHeld(HeldFolder& held, Folder& root, FolderLease& lease,
                                 const FailureReporter& report) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  // A handle of -1, or a path that is no longer a folder, yields left after a report.
  if (held.handle == -1 || !IsFolder(held.path)) {
    report(held.path, MakeError(kPathNotFound));
    return RemovalStep::left;
  }
  root.id = Identify(held.path);
  Opened(root, lease);
  return RemovalStep::folder;
}

Error FakeSystem::RemoveEmptied(Folder& folder) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  return RemovePath(Key(folder.Path()), RemoveMode::permanent);
}

Error FakeSystem::RemoveHeldFolder(HeldFolder& held, Folder&) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  return RemovePath(Key(held.path), RemoveMode::permanent);
}

Error FakeSystem::Trash(Folder& folder, const Text& name) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  Using(folder);
  return RemovePath(Key(folder.Path() + name), RemoveMode::recycleBin);
}

Error FakeSystem::TrashHeld(HeldFolder& held) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  return RemovePath(Key(held.path), RemoveMode::recycleBin);
}

// Logs Recycle or Delete according to mode, fails for an injected path before changing anything,
// and otherwise erases the node and every node beneath it.
Error FakeSystem::RemovePath(const Text& path, RemoveMode mode) {
  calls.push_back(Text(mode == RemoveMode::recycleBin ? "Recycle " : "Delete ") + path);
  auto failure = failures.find(path);
  if (failure != failures.end()) return MakeError(failure->second);
  removed.insert(Key(path));
  // The prefix ends in a delimiter, so removing C:\d\a leaves C:\d\ab in place.
  const Text prefix = Key(path) + Delimiter(Rules());
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    bool inside = it->first == Key(path) || it->first.compare(0, prefix.size(), prefix) == 0;
    it = inside ? nodes_.erase(it) : std::next(it);
  }
  return Success();
}

void FakeSystem::Pause(unsigned milliseconds) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  calls.push_back("Pause " + std::to_string(milliseconds));
}

bool FakeSystem::Interrupted() {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  // A negative interruptAfterCalls never interrupts; otherwise the run counts as interrupted once
  // calls holds at least that many entries.
  return interruptAfterCalls >= 0 && calls.size() >= static_cast<std::size_t>(interruptAfterCalls);
}

void FakeSystem::CatchInterrupts(bool catching) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  catchingInterrupts = catching;
}

std::size_t FakeSystem::OpenFolders() const { return open_.size(); }

std::size_t FakeSystem::Leases() const {
  std::size_t leases = 0;
  // Sums the lease counts of all open folders; a folder open with a count of 0 adds nothing.
  for (const auto& open : open_) leases += static_cast<std::size_t>(open.second);
  return leases;
}

void FakeSystem::Opened(Folder& folder, FolderLease& lease) {
  // open_ is keyed by the Folder's address, so the Folder object must not move while it is open.
  ++open_[&folder];
  lease = Grant(folder);
}

void FakeSystem::Using(const Folder& folder) {
  auto it = open_.find(&folder);
  // Counts a use of a folder that is open but holds no lease; folders that were never opened are
  // not counted.
  if (it != open_.end() && it->second == 0) ++usedUnleased;
}

Error FakeSystem::Lease(Folder& folder, FolderLease& lease) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  auto it = open_.find(&folder);
  // Only a folder already in open_ can be leased again.
  if (it == open_.end()) return MakeError(kPathNotFound);
  auto refused = leaseFailures.find(WithoutTrailingDelimiter(Rules(), folder.Path()));
  if (refused != leaseFailures.end()) return MakeError(refused->second);  // parked, and stale
  if (!IsFolder(folder.Path()) || Identify(folder.Path()).file != folder.id.file) {
    return MakeError(kPathNotFound);  // gone, or another folder now: it cannot come back
  }
  ++it->second;
  lease = Grant(folder);
  return Success();
}

void FakeSystem::LetGo(Folder& folder) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  auto it = open_.find(&folder);
  // The count never drops below zero, and the entry stays in open_ until Close.
  if (it != open_.end() && it->second > 0) --it->second;
}

void FakeSystem::Close(Folder& folder) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  auto it = open_.find(&folder);
  if (it == open_.end()) return;
  // Closing while leases are still out is counted in closedWhileLeased, and the entry is removed
  // anyway.
  if (it->second > 0) ++closedWhileLeased;
  open_.erase(it);
}

Error FakeSystem::OpenSource(Folder& folder, bool, FolderLease& lease) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  folder.id = Identify(folder.Path());
  if (!folder.id.known) return MakeError(kPathNotFound);
  const Text path = Key(folder.Path());
  // otherMount is set when the exact key appears in otherMounts.
  folder.otherMount = std::find(otherMounts.begin(), otherMounts.end(), path) != otherMounts.end();
  Opened(folder, lease);
  return Success();
}

std::uint64_t FakeSystem::SizeIn(Folder& folder, const Text& name) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  Using(folder);
  const auto size = sizes.find(Key(folder.Path() + name));
  // A size missing from sizes reads as 0.
  return size == sizes.end() ? 0 : size->second;
}

Error FakeSystem::MakeDest(Folder& folder) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  const Text path = Key(folder.Path());
  // An existing folder succeeds with no CreateDirectory call, so created stays as it was.
  if (IsFolder(path)) return Success();
  // A folder marked openOnly is never made.
  if (folder.openOnly) return MakeError(kPathNotFound);
  auto failure = failures.find(path);
  if (failure != failures.end()) return MakeError(failure->second);
  // A non-folder already under the name, or a missing parent, gives path not found.
  if (Has(path) || !IsFolder(DirectoryPart(Rules(), path))) return MakeError(kPathNotFound);
  calls.push_back("CreateDirectory " + path);
  AddFolder(path);
  made.insert(path);
  folder.created = true;
  return Success();
}

Error FakeSystem::OpenDest(Folder& folder, FolderLease& lease) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  // A failure from openFailuresOnce is used once and then erased, so the next open of that path
  // goes ahead.
  auto once = openFailuresOnce.find(Key(folder.Path()));
  if (once != openFailuresOnce.end()) {
    const int number = once->second;
    openFailuresOnce.erase(once);
    return MakeError(number);
  }
  Error error = MakeDest(folder);
  if (error.Failed()) return error;
  // unfinished is reported only for folders that this open did not just create.
  folder.unfinished = !folder.created && unfinished.count(Key(folder.Path())) != 0;
  folder.id = Identify(folder.Path());
  Opened(folder, lease);
  return Success();
}

namespace {

// The fake keeps every file on one volume, as one real listing does.
void Number(Listing& listing, DirEntry& entry, const FileId& id) {
  // listing.volume is set again for each entry; with a single volume every entry gives the same
  // value.
  listing.volume = id.volume;
  entry.file = id.file;
  entry.known = id.known;
}

}  // namespace

Error FakeSystem::List(Folder& folder, const Text& mask, Listing& listing) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  // An empty mask is logged as *.*.
  calls.push_back("List " + folder.Path() + (mask.empty() ? "*.*" : mask));
  Using(folder);
  if (!IsFolder(folder.Path())) return MakeError(kPathNotFound);
  for (const Text& name : Children(folder.Path())) {
    // Masks are matched case-sensitively, byte by byte, by Matches.
    if (!mask.empty() && !Matches(mask.c_str(), name.c_str())) continue;
    const Text path = folder.Path() + name;
    DirEntry& entry = listing.Add(name);
    entry.kind = IsFolder(path) ? EntryKind::folder : EntryKind::file;
    if (listsIds) Number(listing, entry, Identify(path));
    // An entry is a placeholder when its key equals any key listed in placeholders.
    for (const Text& p : placeholders) entry.placeholder = entry.placeholder || Key(p) == Key(path);
  }
  // Nodes in vanishing whose directory part equals this folder's path are erased after listing, so
  // the listing names entries that are no longer there.
  for (const Text& path : vanishing) {
    if (DirectoryPart(Rules(), Key(path)) == folder.Path()) nodes_.erase(Key(path));
  }
  return Success();
}

bool FakeSystem::ListIds(Folder& folder, Listing& listing) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  // Without listsIds the caller gets false and no call is logged.
  if (!listsIds) return false;
  calls.push_back("ListIds " + folder.Path());
  Using(folder);
  for (const Text& name : Children(folder.Path())) {
    const Text path = folder.Path() + name;
    DirEntry& entry = listing.Add(name);
    entry.kind = IsFolder(path) ? EntryKind::folder : EntryKind::file;
    Number(listing, entry, Identify(path));
  }
  return true;
}

FileId FakeSystem::IdentifyIn(Folder& folder, const Text& name) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  // Found lets a case-blind lookup reach a twin stored under another spelling.
  return Identify(Found(folder.Path() + name));
}

Error FakeSystem::Link(Folder& source, const Text& name, Folder& dest, const Text& destName) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  const Text target = dest.Path() + destName;
  calls.push_back("Link " + target + " <- " + source.Path() + name);
  Using(source);
  Using(dest);
  // An injected failure is keyed by the exact target and is checked before any existence check.
  auto failure = failures.find(target);
  if (failure != failures.end()) return MakeError(failure->second);
  // Through Found, a case twin already in Dest counts as existing and gives kExists.
  if (Has(Found(target))) return MakeError(kExists);
  if (!Has(source.Path() + name)) return MakeError(kPathNotFound);
  // The target shares the source's id, which models a hard link; linked records the new name.
  AddFile(target, source.Path() + name);
  linked.insert(Key(target));
  return Success();
}

Error FakeSystem::CopyFolderAttributes(Folder& source, Folder& dest) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  calls.push_back("Attributes " + Key(dest.Path()) + " <- " + Key(source.Path()));
  Using(dest);
  attributed.insert(Key(dest.Path()));
  return Success();
}

bool FakeSystem::HasOtherNames(Folder& dest, const Text& name) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  const std::uint64_t id = IdOf(dest.Path() + name);
  int names = 0;
  // Counts the file nodes that share this id; folders are skipped.
  for (const auto& node : nodes_) names += !node.second.folder && node.second.id == id;
  // An id of 0 means the name is absent, so it has no other names.
  return id != 0 && names > 1;
}

Error FakeSystem::MoveOver(Folder& dest, const Text& from, const Text& to) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  // The target is resolved case-blind, so the entry being replaced keeps its stored spelling.
  const Text target = Found(dest.Path() + to);
  calls.push_back("Move " + dest.Path() + from + " -> " + target);
  auto failure = moveFailures.find(target);
  if (failure != moveFailures.end()) return MakeError(failure->second);
  auto busy = busyMoves.find(target);
  // busyMoves holds how many kBusy failures a target gives before moves to it go through.
  if (busy != busyMoves.end() && busy->second > 0) {
    --busy->second;
    return MakeError(kBusy);
  }
  if (!Has(dest.Path() + from)) return MakeError(kPathNotFound);
  // A folder at the target refuses the move with access denied, as ReplaceRefused reports.
  if (IsFolder(target)) return MakeError(kAccessDenied);
  // The moved node keeps its id, so the target takes on the identity of from and the from name
  // disappears.
  nodes_[Key(target)] = nodes_[Key(dest.Path() + from)];
  nodes_.erase(Key(dest.Path() + from));
  return Success();
}

// The moves that fail for good, and a folder: what a move meets first.
Error FakeSystem::ReplaceRefused(Folder& dest, const Text& name) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  const Text target = dest.Path() + name;
  auto failure = moveFailures.find(target);
  if (failure != moveFailures.end()) return MakeError(failure->second);
  // busyMoves and a missing from name are not checked here.
  return IsFolder(target) ? MakeError(kAccessDenied) : Success();
}

Error FakeSystem::RemoveFile(Folder& dest, const Text& name) {
  std::lock_guard<std::recursive_mutex> lock(lock_.mutex);
  const Text path = dest.Path() + name;
  calls.push_back("Remove " + path);
  Using(dest);
  // There is no failure injection here; only a missing name fails.
  if (!Has(path)) return MakeError(kPathNotFound);
  nodes_.erase(Key(path));
  removed.insert(Key(path));
  return Success();
}

}  // namespace hardclone
