// A recording fake of the system seam: an in-memory tree, with Windows paths
// unless told otherwise. It records the effects of a run (folders made,
// links made, names removed, attributes given, folders left open or
// leased), and keeps an ordered log of calls for the tests where order is
// the point (the trace, the replace). Every step takes a lock, so a walk
// with several workers can run on it too.
#ifndef HARDCLONE_TESTS_FAKE_SYSTEM_H
#define HARDCLONE_TESTS_FAKE_SYSTEM_H

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "system.h"

namespace hardclone {

class FakeSystem : public Process, public FileSystem {
 public:
  // --- the fixture ---
  void AddFolder(const Text& path);
  // A new file; with `sameAs` another name of that file.
  void AddFile(const Text& path, const Text& sameAs = Text());
  void Forget(const Text& path);  // the entry is gone, without a call logged
  bool Has(const Text& path) const { return nodes_.count(path) != 0; }
  bool IsFolder(const Text& path) const;
  std::uint64_t IdOf(const Text& path) const;

  PathStyle style = PathStyle::windows;
  Text commandLine;             // Windows
  std::vector<Text> arguments;  // POSIX
  Text currentDirectory = "C:\\work";
  std::map<Text, Text> environment;
  Text input;                         // standard input, consumed as it is read
  Text output;                        // everything written
  Text errors;                        // everything written to standard error
  std::map<Text, Text> translations;  // the catalogue: English => the user's language
  bool outputTerminal = false;
  bool errorTerminal = false;
  bool inputTerminal = false;
  int outputFailure = 0;  // the error number standard output fails with at its close
  std::size_t terminalWidth = 80;
  std::uint64_t clock = 0;  // milliseconds, advanced by each reading
  std::uint64_t clockStep = 0;
  bool windowsNT = true;
  bool ntfs = true;
  bool listsIds = false;  // ListIds gives ids, as on POSIX
  // Links, moves and look-ups in a folder find a name in any letter case
  // (NTFS), while listings still hold names that differ only in case.
  bool caseBlind = false;
  std::map<Text, int> failures;                 // path => error number for links, moves and folders
  std::map<Text, int> leaseFailures;            // folder path => error number when leased again
  std::map<Text, int> openFailuresOnce;         // Dest folder => error number, next opening only
  std::map<Text, int> moveFailures;             // target path => error number for moves over it
  std::vector<std::uint64_t> runningProcesses;  // for temporary names of other runs
  std::vector<Text> unholdable;                 // folders that cannot be held for removal
  std::vector<Text> vanishing;                  // removed right after their folder is listed
  unsigned processors = 1;
  std::map<Text, int> busyMoves;        // target path => moves refused as busy before one works
  int interruptAfterCalls = -1;         // Ctrl-C once calls holds this many entries
  std::vector<Text> placeholders;       // files listed as cloud placeholders
  std::set<Text> unfinished;            // Dest folders an earlier run made and did not finish
  std::vector<Text> otherMounts;        // Source folders opened as on another mount
  std::map<Text, std::uint64_t> sizes;  // file path => its size (0 when not given)
  std::vector<Text> calls;              // "CreateDirectory X", "Link D <- S", ...
  // Effects, by path without a trailing delimiter.
  std::set<Text> made;        // folders the walk made
  std::set<Text> linked;      // names given by Link, temporary ones too
  std::set<Text> removed;     // names removed (files, folders, entries)
  std::set<Text> attributed;  // folders given their Source folder's attributes
  std::size_t openFileLimit = 0;
  bool catchingInterrupts = false;  // stop signals only ask, for now
  // Folders opened by the walk and not closed, and leases not ended: both
  // none once a walk is done.
  std::size_t OpenFolders() const;
  std::size_t Leases() const;
  int closedWhileLeased = 0;  // Close of a folder a lease still held
  int usedUnleased = 0;       // a step on an open folder that no lease held

  Platform AsPlatform() { return Platform{*this, *this}; }

  // --- the process ---
  std::vector<Text> Parameters() override;
  bool DroppedEmptyParameter() override;
  Text ProgramPath() override {
    return style == PathStyle::windows ? "C:\\tools\\hardclone.exe" : "/usr/bin/hardclone";
  }
  void Write(const char* bytes, std::size_t size) override { output.append(bytes, size); }
  Error FinishOutput() override;
  bool ReadChar(char& c) override;
  Text LineEnd() const override { return "\r\n"; }
  Text Localize(const Text& utf8) override { return utf8; }
  Text Reason(const Error& error) override { return "reason " + std::to_string(error.code); }
  bool IsSupportedSystem() override { return windowsNT; }
  Text CurrentDirectory() override { return currentDirectory; }
  Text ExpandEnvironment(const Text& text) override;
  Text EnvironmentVariable(const char* name) override;
  bool EqualIgnoringCase(const Text& a, const Text& b) override;
  std::uint64_t ProcessId() override { return 7; }
  bool IsProcessRunning(std::uint64_t id) override;
  Conventions UserConventions() const override {
    return style == PathStyle::windows ? Conventions::windows : Conventions::gnu;
  }
  Text Translate(const char* english) override;
  Text TranslateCount(const char* one, const char* many, std::uint64_t n) override {
    return Translate(n == 1 ? one : many);
  }
  void WriteError(const char* bytes, std::size_t size) override { errors.append(bytes, size); }
  bool IsTerminal(Stream stream) override {
    return stream == Stream::output  ? outputTerminal
           : stream == Stream::input ? inputTerminal
                                     : errorTerminal;
  }
  std::size_t TerminalWidth() override { return terminalWidth; }
  std::uint64_t Milliseconds() override { return clock += clockStep; }
  unsigned Processors() override { return processors; }
  void Pause(unsigned milliseconds) override;
  bool Interrupted() override;
  void CatchInterrupts(bool catching) override;
  std::size_t OpenFileLimit() override { return openFileLimit; }

  // --- the file system ---
  PathRules Rules() const override;
  Text FullPath(const Text& path) override;
  Text RealPath(const Text& path) override { return FullPath(path); }
  bool DirectoryExists(const Text& path) override;
  bool FileExists(const Text& path) override;
  Error MakeDirectory(const Text& path, bool ownerOnly) override;
  FileId Identify(const Text& path) override;
  Text ComparisonKey(const Text& text) override;
  bool SameVolume(const Text& sourceDir, const Text& destDir) override;
  bool CanHoldLinks(const Text&) override { return ntfs; }
  bool HasPlaceholders() const override { return true; }
  Error Hold(const Text& path, HeldFolder& held) override;
  void Release(HeldFolder& held) override { held.handle = -1; }
  Within HeldWithin(HeldFolder& held, const FileId& outer) override;

  Error OpenSource(Folder& folder, bool attributes, FolderLease& lease) override;
  Error OpenDest(Folder& folder, FolderLease& lease) override;
  Error MakeDest(Folder& folder) override;
  Error Lease(Folder& folder, FolderLease& lease) override;
  void Close(Folder& folder) override;
  Error List(Folder& folder, const Text& mask, Listing& listing) override;
  bool ListIds(Folder& folder, Listing& listing) override;
  std::uint64_t SizeIn(Folder& folder, const Text& name) override;
  FileId IdentifyIn(Folder& folder, const Text& name) override;
  Error Link(Folder& source, const Text& name, Folder& dest, const Text& destName) override;
  Error CopyFolderAttributes(Folder& source, Folder& dest) override;
  bool HasOtherNames(Folder& dest, const Text& name) override;
  // A failure set for an entry fails its opening; anything else is
  // removed, logged as "Delete X" or "Recycle X".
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

  static constexpr int kExists = 183;
  static constexpr int kPathNotFound = 3;
  static constexpr int kAccessDenied = 5;
  static constexpr int kBusy = 32;
  // The error number as the fake's errors carry it: 183 means "exists".
  static Error MakeError(int number);

 private:
  void LetGo(Folder& folder) override;
  void Opened(Folder& folder, FolderLease& lease);
  void Using(const Folder& folder);  // a step inside the folder: it must be leased

  struct Node {
    bool folder = false;
    std::uint64_t id = 0;
  };
  Text Key(const Text& path) const;  // without a trailing backslash
  // The path of the entry a case-blind look-up finds: its own spelling.
  Text Found(const Text& path) const;
  Error RemovePath(const Text& path, RemoveMode mode);
  std::vector<Text> Children(const Text& folder) const;

  // The walk's steps, one at a time; a copy of the fake has a lock of its own.
  struct Lock {
    Lock() = default;
    Lock(const Lock&) {}
    Lock& operator=(const Lock&) { return *this; }  // NOLINT(cert-oop54-cpp): no state to copy
    std::recursive_mutex mutex;
  };
  Lock lock_;
  std::map<Text, Node> nodes_;
  std::map<const Folder*, int> open_;  // open folders of the walk => leases held
  std::uint64_t nextId_ = 1;
};

}  // namespace hardclone

#endif
