// The seam between the tool and the operating system, in two halves: the
// process (parameters, console, environment) and the file system (what the
// front end's checks and the tree linker need). Everything above it is
// shared by the Windows and POSIX builds, and tests replace both halves with
// a recording fake. No platform types cross it.
#ifndef HARDCLONE_CORE_SYSTEM_H
#define HARDCLONE_CORE_SYSTEM_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"
#include "path_rules.h"
#include "text.h"

namespace hardclone {

// Volume and file id (Windows) or device and inode (POSIX).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool known = false;
  std::uint64_t fileHigh = 0;  // Windows: the upper half of a 128-bit file id (ReFS)
};

inline bool SameFile(const FileId& a, const FileId& b) {
  return a.known && b.known && a.volume == b.volume && a.file == b.file && a.fileHigh == b.fileHigh;
}

enum class EntryKind : std::uint8_t { file, folder };

struct DirEntry {
  std::string_view name;   // kept by the Listing the entry came from
  std::uint64_t file = 0;  // its number on the listing's volume, where the listing gives it
  bool known = false;      // file is known
  EntryKind kind = EntryKind::file;
  // Windows: a cloud placeholder or offline file, whose data is elsewhere;
  // the system makes no hard link of it.
  bool placeholder = false;
};

// A folder's entries. Their names are kept in a few blocks that never move,
// not one allocation each, and an entry holds only its number: every entry
// of a listing lies on one volume. So a folder of 200,000 names costs little
// memory, and an entry's name stays valid as long as its listing.
class Listing {
 public:
  // Entries point into the blocks, and the block cursor with them: a
  // listing stays where it was made.
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // A new entry of that name, the rest left to the caller. Inline: a
  // listing adds every name of every folder it reads.
  DirEntry& Add(std::string_view name) {
    const std::size_t need = name.size() + 1;  // with its NUL, for the system calls
    if (need > left_) NewBlock(need);
    std::memcpy(free_, name.data(), name.size());
    free_[name.size()] = '\0';
    DirEntry& entry = entries.emplace_back();
    entry.name = std::string_view(free_, name.size());
    free_ += need;
    left_ -= need;
    return entry;
  }
  // No entries; the largest block stays for the next folder's names.
  void Clear();
  // An entry's id: known only where the listing gave the entry's number.
  FileId IdOf(const DirEntry& entry) const { return FileId{volume, entry.file, entry.known}; }

  std::vector<DirEntry> entries;
  std::uint64_t volume = 0;

 private:
  void NewBlock(std::size_t need);  // one that holds at least `need` bytes

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockSize_ = 0;  // the last block's
  char* free_ = nullptr;       // in the last block
  std::size_t left_ = 0;
};

// The file system's own record of an open folder (a descriptor and its
// use on Linux). Each side of the seam defines it; nothing above the seam
// looks inside.
struct FolderNode;

// One folder of the walk. Its full path is the first `length` bytes of a
// trail that a single worker shares along its chain of folders, so a deep
// tree costs no path per level (with several workers each folder pair keeps
// its own). A folder stays where it was made: the folders below point to it.
struct Folder {
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const Text* trail = nullptr;
  std::size_t length = 0;    // of the path, with its trailing delimiter
  Folder* parent = nullptr;  // the chain the walk came down
  Text name;                 // name inside the parent
  FileId id;
  bool existed = false;  // Dest: the parent's listing shows this folder
  bool taken = false;    // Dest: the parent's listing shows a file or link under its name
  bool created = false;  // Dest: made by this run, so nothing in it yet
  // Dest: made by an earlier run that was stopped before giving it its
  // Source folder's attributes (it still has the mode the tool makes
  // folders with); this run gives them.
  bool unfinished = false;
  // Dest: opened as it stands and never made, even when it went meanwhile
  // (the dry run, which changes nothing).
  bool openOnly = false;
  // Source: opened on another mount than its parent (set where the file
  // system can tell), where no link to Dest can be made.
  bool otherMount = false;
  // Dest: found where others than the owner of the folder above may make
  // names, and owned by neither that owner nor the process: another user
  // may have made it before its Source folder was. It is taken only where
  // its Source folder's owner owns it (FileSystem::CheckOwner).
  bool ownerInDoubt = false;
  FolderNode* node = nullptr;  // the file system's, from opening to Close

  Text Path() const { return trail->substr(0, length); }  // with its delimiter
};

// Gives child (its name set) its path as its parent's and that name, on
// `trail`, which holds the parent's path already or, unless holdsParent,
// is given it first: whatever the trail held below the parent goes.
inline void PlaceOnTrail(Text& trail, bool holdsParent, const Folder& parent, Folder& child,
                         char delimiter) {
  if (holdsParent) {
    trail.resize(parent.length);
  } else {
    trail.assign(*parent.trail, 0, parent.length);
  }
  trail += child.name;
  trail += delimiter;
  child.trail = &trail;
  child.length = trail.size();
}

// Whether one folder lies within another, as far as the file system tells.
enum class Within { no, yes, unknown };

class FileSystem;

// A folder in use. While a lease lasts, the file system keeps the folder
// open; a folder that no lease holds may be closed for a while when
// descriptors run short, and is opened again by name, as the same folder,
// when it is leased again. Ending the lease (or letting it go out of scope)
// is all a caller does: no bookkeeping of its own.
class FolderLease {
 public:
  FolderLease() = default;
  ~FolderLease() { Reset(); }
  FolderLease(FolderLease&& other) noexcept;
  FolderLease& operator=(FolderLease&& other) noexcept;
  FolderLease(const FolderLease&) = delete;
  FolderLease& operator=(const FolderLease&) = delete;

  void Reset();
  bool Held() const { return folder_ != nullptr; }

 private:
  friend class FileSystem;
  FolderLease(FileSystem& files, Folder& folder) : files_(&files), folder_(&folder) {}

  FileSystem* files_ = nullptr;
  Folder* folder_ = nullptr;
};

enum class RemoveMode { recycleBin, permanent };

// What a removal found an entry to be once it was opened as itself.
enum class RemovalStep : std::uint8_t {
  deleted,  // gone (or, in the dry run, told)
  file,     // only looking: not a folder, nothing below it
  folder,   // a folder to go into: opened and leased
  left,     // reported and left
};

// Writes one failure line for path.
using FailureReporter = std::function<void(const Text& path, const Error& error)>;

// An existing folder held open from its checks to its removal, so that the
// removal reaches the folder that was checked whatever is renamed or
// swapped for a link meanwhile. The handles belong to the file system.
struct HeldFolder {
  HeldFolder() = default;
  HeldFolder(HeldFolder&& other) noexcept { *this = std::move(other); }
  HeldFolder& operator=(HeldFolder&& other) noexcept {
    path = std::move(other.path);
    id = other.id;
    handle = std::exchange(other.handle, -1);
    parentHandle = std::exchange(other.parentHandle, -1);
    name = std::move(other.name);
    checkedPath = std::move(other.checkedPath);
    return *this;
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  Text path;
  FileId id;
  std::intptr_t handle = -1;        // the folder itself
  std::intptr_t parentHandle = -1;  // the folder holding its name, when known
  Text name;                        // its name there
  Text checkedPath;                 // Windows: the final path when it was checked
};

// How the tool meets its user. The Windows tool keeps its own rules: its
// switches, its Japanese texts, everything on standard output. The POSIX
// tool follows GNU conventions: getopt_long options, texts from the message
// catalogue in the user's language, errors on standard error.
enum class Conventions { windows, gnu };

enum class Stream { output, error, input };

// The process: its parameters, console and environment.
class Process {
 public:
  virtual ~Process() = default;

  // The parameters after the program's own name: argv as given on POSIX,
  // the command line split by the tool's rules on Windows, where an empty
  // parameter does not count.
  virtual std::vector<Text> Parameters() = 0;
  // Windows: the command line held an empty parameter that Parameters()
  // left out.
  virtual bool DroppedEmptyParameter() = 0;
  virtual Text ProgramPath() = 0;
  virtual void Write(const char* bytes, std::size_t size) = 0;  // standard output
  // Standard output closed at the end of the run: the first failure of any
  // write to it, or of the close (a full disk, a closed pipe).
  virtual Error FinishOutput() { return Success(); }
  // One character of standard input; false at end of input or on failure.
  virtual bool ReadChar(char& c) = 0;
  virtual Text LineEnd() const = 0;
  // A UTF-8 text of the tool turned into the console's encoding.
  virtual Text Localize(const Text& utf8) = 0;
  virtual Text Reason(const Error& error) = 0;  // the system's wording
  virtual bool IsSupportedSystem() = 0;
  virtual Text CurrentDirectory() = 0;
  // Windows: %NAME% references expanded. POSIX: the text itself; the shell
  // has expanded $NAME, and a '%' is an ordinary character.
  virtual Text ExpandEnvironment(const Text& text) = 0;
  // The value of one environment variable; "" when it is not set.
  virtual Text EnvironmentVariable(const char* name) = 0;
  // Under the user's locale: the switch letters.
  virtual bool EqualIgnoringCase(const Text& a, const Text& b) = 0;
  virtual std::uint64_t ProcessId() = 0;
  // A process with that id runs now (perhaps another that took the number).
  virtual bool IsProcessRunning(std::uint64_t id) = 0;

  virtual Conventions UserConventions() const = 0;
  // An English text of the tool in the user's language, as UTF-8 (the
  // message catalogue); the text itself where there is no translation.
  virtual Text Translate(const char* english) = 0;
  // The same for a text with a count: one, else many, as the language counts.
  virtual Text TranslateCount(const char* one, const char* many, std::uint64_t n) = 0;
  virtual void WriteError(const char* bytes, std::size_t size) = 0;  // standard error
  // The stream is a terminal (a console on Windows).
  virtual bool IsTerminal(Stream stream) = 0;
  // Columns of the terminal of standard error; 0 when unknown.
  virtual std::size_t TerminalWidth() = 0;
  virtual std::uint64_t Milliseconds() = 0;  // a steady clock
  // The processors this process may run on: online ones, less any it is
  // kept from (an affinity mask, `taskset`). One at least.
  virtual unsigned Processors() = 0;
  virtual void Pause(unsigned milliseconds) = 0;
  // The user asked the run to stop (Ctrl-C on Windows; SIGINT, SIGTERM or
  // SIGHUP while interrupts are caught on POSIX); the walk ends between two
  // steps, so a replace is never cut between its link and its move.
  virtual bool Interrupted() = 0;
  // POSIX: from now on the stop signals only ask (Interrupted() answers
  // true); with false, their dispositions come back and a signal that came
  // meanwhile is raised again, so the run ends as the signal would have
  // ended it. Called by the main thread, around the walk, with no worker
  // running. Windows: Ctrl-C always only asks.
  virtual void CatchInterrupts(bool catching) = 0;
  // How many files the process may hold open at once; 0 for no known limit.
  virtual std::size_t OpenFileLimit() = 0;
};

// The file system: names, identities and the steps of the walk.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual PathRules Rules() const = 0;
  virtual Text FullPath(const Text& path) = 0;  // "" when it cannot be made
  virtual Text RealPath(const Text& path) = 0;  // links and aliases resolved; "" on failure
  virtual bool DirectoryExists(const Text& path) = 0;
  virtual bool FileExists(const Text& path) = 0;
  // One level; ownerOnly: no permission for anyone else yet (the walk gives
  // it the Source folder's later).
  virtual Error MakeDirectory(const Text& path, bool ownerOnly) = 0;
  virtual FileId Identify(const Text& path) = 0;  // unknown when missing
  // Windows: locale upper case, then blanks and controls trimmed.
  // POSIX: names are case-sensitive; the text itself.
  virtual Text ComparisonKey(const Text& text) = 0;
  // Source and Dest can hold links to each other (same drive / mount).
  virtual bool SameVolume(const Text& sourceDir, const Text& destDir) = 0;
  // The volume of the path can hold hard links (reports NTFS on Windows).
  virtual bool CanHoldLinks(const Text& path) = 0;

  // --- removing an existing Dest ---
  virtual Error Hold(const Text& path, HeldFolder& held) = 0;
  virtual void Release(HeldFolder& held) = 0;
  // Whether the held folder is the folder `outer` or lies somewhere below
  // it, found by climbing from the folder itself to the root; unknown where
  // a folder on the way cannot be opened or identified (descriptors short,
  // no access), which the caller takes for the worst.
  virtual Within HeldWithin(HeldFolder& held, const FileId& outer) = 0;
  // Listings can mark files as placeholders (DirEntry::placeholder), so a
  // Source is searched for them before Dest is removed.
  virtual bool HasPlaceholders() const = 0;

  // --- the walk ---
  // These steps may come from several workers at once, each on a folder
  // pair of its own; a parent folder is shared by the workers below it, and
  // is leased by none of them while they open their folders through it.
  // Opens a Source folder (parent null: its path is a root) and leases it.
  // attributes: its Dest folder takes its mode, owner, times and
  // attributes, so they are read now.
  virtual Error OpenSource(Folder& folder, bool attributes, FolderLease& lease) = 0;
  // Makes the Dest folder when it is missing, opens and leases it. Sets
  // created when it made it, unfinished when an earlier run made it and
  // did not finish it.
  virtual Error OpenDest(Folder& folder, FolderLease& lease) = 0;
  // A Dest folder whose owner is in doubt, once its Source folder is open
  // with its attributes: a failure unless that folder's owner owns it. A
  // side that never puts an owner in doubt has nothing to check.
  virtual Error CheckOwner(const Folder& /*source*/, const Folder& /*dest*/) { return Success(); }
  // A Dest folder that was found, not made, and is to take its Source
  // folder's attributes, once that folder is open with them and before
  // anything goes in: the permission bits it gives its group or others
  // that the Source folder does not give go now, so nothing is linked into
  // a folder more open than its Source folder, even by a run killed before
  // the end. A side that gives no such bits has nothing to take away.
  virtual void Narrow(const Folder& /*source*/, Folder& /*dest*/) {}
  // Makes the Dest folder inside its parent, which the caller leases, when
  // it is missing, without opening it: a walk with several workers makes a
  // folder's subfolders while it walks that folder. Sets created.
  virtual Error MakeDest(Folder& folder) = 0;
  // Leases an open folder again; one that was closed meanwhile is opened
  // again by name, and fails (ESTALE) when it is no longer the same folder.
  virtual Error Lease(Folder& folder, FolderLease& lease) {
    lease = Grant(folder);
    return Success();
  }
  // Ends the folder's record; no lease may hold it any longer.
  virtual void Close(Folder& folder) = 0;
  // Entries matching the mask ("" = every entry), "." and ".." left out,
  // in the platform's order; system entries are filtered out on Windows.
  virtual Error List(Folder& folder, const Text& mask, Listing& listing) = 0;
  // The names in an existing Dest folder with their ids and kinds; false
  // when the listing does not give ids (the linker then tries each link).
  virtual bool ListIds(Folder& folder, Listing& listing) = 0;
  virtual FileId IdentifyIn(Folder& folder, const Text& name) = 0;
  // The size in bytes of the file `name` in the folder; 0 when unknown.
  virtual std::uint64_t SizeIn(Folder&, const Text&) { return 0; }
  // New name destName in dest for the existing source entry; an existing
  // destName is an `exists` error.
  virtual Error Link(Folder& source, const Text& name, Folder& dest, const Text& destName) = 0;
  // Gives a Dest folder the Source folder's mode, owner, times and extended
  // attributes, once its own entries are made: a folder the walk made or
  // found unfinished, and with a mirror every one. The mode comes last, so
  // a folder stays unfinished until the end.
  virtual Error CopyFolderAttributes(Folder& source, Folder& dest) = 0;
  // The name in dest is a file that has other names as well.
  virtual bool HasOtherNames(Folder& dest, const Text& name) = 0;
  // --- the steps of a removal (the walk over a tree is above the seam) ---
  // Opens the entry `name` of the leased folder as itself, never through a
  // link. A folder on the same mount is opened as `child` (its trail,
  // length, parent and name set by the caller) and leased. When deleting,
  // anything else is deleted; when only looking, a link that the recycle
  // bin would follow is reported. Another mount, an entry swapped since it
  // was listed and every failure are reported and left.
  virtual RemovalStep TakeEntry(Folder& folder, const Text& name, bool deleting, Folder& child,
                                FolderLease& lease, const FailureReporter& report) = 0;
  // The held folder opened as `root` (trail and length set by the caller)
  // and leased; a failure is reported.
  virtual RemovalStep OpenHeld(HeldFolder& held, Folder& root, FolderLease& lease,
                               const FailureReporter& report) = 0;
  // Removes a folder that TakeEntry opened and the walk emptied; no lease
  // holds it or its parent. The caller closes it after.
  virtual Error RemoveEmptied(Folder& folder) = 0;
  // Removes the emptied held folder under its name, while that name is
  // still the folder (a folder reached through a link keeps its name).
  virtual Error RemoveHeldFolder(HeldFolder& held, Folder& root) = 0;
  // Moves the entry `name` of the leased folder, whole, into the recycle
  // bin, by path while the path still leads to that entry.
  virtual Error Trash(Folder& folder, const Text& name) = 0;
  // The same for the held folder; the caller has closed its root.
  virtual Error TrashHeld(HeldFolder& held) = 0;
  // Moves from over to inside dest in one step, replacing what is there.
  virtual Error MoveOver(Folder& dest, const Text& from, const Text& to) = 0;
  // What MoveOver onto `to` would fail with before anything moves (a folder
  // there; on Windows a read-only file, which the tool keeps); success when
  // nothing stands in its way. The dry run tells what the real run does.
  virtual Error ReplaceRefused(Folder&, const Text&) { return Success(); }
  // Removes the file name inside dest.
  virtual Error RemoveFile(Folder& dest, const Text& name) = 0;

 protected:
  friend class FolderLease;
  // A lease of this file system on the folder, for its Open and Lease steps.
  FolderLease Grant(Folder& folder) { return FolderLease(*this, folder); }
  // The lease ended: the folder may be closed for a while.
  virtual void LetGo(Folder&) {}
};

inline FolderLease::FolderLease(FolderLease&& other) noexcept
    : files_(other.files_), folder_(std::exchange(other.folder_, nullptr)) {}

inline FolderLease& FolderLease::operator=(FolderLease&& other) noexcept {
  if (this != &other) {
    Reset();
    files_ = other.files_;
    folder_ = std::exchange(other.folder_, nullptr);
  }
  return *this;
}

inline void FolderLease::Reset() {
  if (folder_ != nullptr) files_->LetGo(*std::exchange(folder_, nullptr));
}

// The running platform's two halves, made on first use.
struct Platform {
  Process& process;
  FileSystem& files;
};
Platform PlatformSystem(int argc, char** argv);

}  // namespace hardclone

#endif
