#include "tree_removal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace hardclone {

namespace {

enum Mark : std::uint8_t { kRemove, kExcluded, kHolds };

// One folder on the way down: its listing and what becomes of each entry.
struct Level {
  Folder* folder = nullptr;
  std::unique_ptr<Folder> own;  // null for the folder the walk starts from
  Listing listing;
  std::vector<std::uint8_t> marks;
  std::size_t next = 0;
  bool holds = false;  // an excluded name lies in it, at any depth
};

// A walk with a stack of its own, so a chain of any depth costs memory,
// never the process's stack. Only the folder being listed or emptied is
// leased: the others may be parked when descriptors run short.
class KeepingWalk {
 public:
  KeepingWalk(FileSystem& files, RemoveMode mode, const Exclusions& exclusions,
              const FailureReporter& report)
      : files_(files), mode_(mode), exclusions_(exclusions), report_(report) {}

  // Walks the open folder `root` at Source path rel; once a folder's
  // entries are known, one that holds an excluded name is emptied of every
  // entry that holds none. True when root holds one.
  bool Run(Folder& root, const Text& rel) {
    trail_ = root.Path();
    rootLength_ = trail_.size();
    relTrail_ = rel;
    relRoot_ = rel.size();
    levels_.clear();
    auto first = std::make_unique<Level>();
    first->folder = &root;
    if (!Open(*first)) return Unseen();
    levels_.push_back(std::move(first));
    bool holds = false;
    while (!levels_.empty()) {
      Level& level = *levels_.back();
      const DirEntry* entry = NextFolder(level);
      if (entry != nullptr) {
        Enter(level, Text(entry->name));
        continue;
      }
      if (level.holds) Empty(level);
      holds = level.holds;
      if (level.own != nullptr) files_.Close(*level.own);
      levels_.pop_back();
      if (!levels_.empty() && holds) {
        Level& parent = *levels_.back();
        parent.holds = true;
        parent.marks[parent.next - 1] = kHolds;
      }
    }
    return holds;
  }

  bool failed() const { return failed_; }

 private:
  // A folder that could not be opened or listed may hold an excluded name:
  // it is kept, with a failure line, never removed unseen.
  bool Unseen() {
    failed_ = true;
    return true;
  }

  // The level's folder listed, each entry marked; false (reported) when it
  // cannot be.
  bool Open(Level& level) {
    FolderLease lease;
    Error error = files_.Lease(*level.folder, lease);
    if (!error.Failed()) error = files_.List(*level.folder, Text(), level.listing);
    if (error.Failed()) {
      report_(WithoutTrailingDelimiter(files_.Rules(), level.folder->Path()), error);
      return false;
    }
    lease.Reset();
    // The path from the Source root, kept beside the trail: a deep folder
    // copies no path.
    const std::string_view rel(relTrail_.data(), RelLength(*level.folder));
    level.marks.assign(level.listing.entries.size(), kRemove);
    FolderExclusions here = exclusions_.In(rel);
    for (std::size_t i = 0; i < level.listing.entries.size(); ++i) {
      const DirEntry& entry = level.listing.entries[i];
      if (here.Excludes(entry.name, entry.kind == EntryKind::folder)) {
        level.marks[i] = kExcluded;
        level.holds = true;
      }
    }
    return true;
  }

  static const DirEntry* NextFolder(Level& level) {
    while (level.next < level.listing.entries.size()) {
      const std::size_t i = level.next++;
      const DirEntry& entry = level.listing.entries[i];
      if (entry.kind == EntryKind::folder && level.marks[i] == kRemove) return &entry;
    }
    return nullptr;
  }

  // Opens the subfolder as it stands: never made, never through a link,
  // never on another mount. One that cannot be opened or listed (swapped
  // for a link, another mount, no descriptor left) is kept and reported.
  void Enter(Level& level, const Text& name) {
    trail_.resize(level.folder->length);
    trail_ += name;
    trail_ += Delimiter(files_.Rules());
    relTrail_.resize(RelLength(*level.folder));
    relTrail_ += name;
    relTrail_ += Delimiter(files_.Rules());
    auto below = std::make_unique<Level>();
    below->own = std::make_unique<Folder>();
    Folder& folder = *below->own;
    folder.trail = &trail_;
    folder.length = trail_.size();
    folder.parent = level.folder;
    folder.name = name;
    folder.existed = true;
    folder.openOnly = true;
    below->folder = &folder;
    FolderLease lease;
    const Error error = files_.OpenDest(folder, lease);
    lease.Reset();
    if (error.Failed()) report_(WithoutTrailingDelimiter(files_.Rules(), folder.Path()), error);
    if (error.Failed() || !Open(*below)) {
      if (!error.Failed()) files_.Close(folder);
      KeepUnseen(level);
      return;
    }
    levels_.push_back(std::move(below));
  }

  // The subfolder just tried stays, and so does every folder above it.
  void KeepUnseen(Level& level) {
    failed_ = true;
    level.holds = true;
    level.marks[level.next - 1] = kHolds;
  }

  // Every entry that holds no excluded name goes, each whole.
  void Empty(Level& level) {
    FolderLease lease;
    Error error = files_.Lease(*level.folder, lease);
    if (error.Failed()) {
      report_(WithoutTrailingDelimiter(files_.Rules(), level.folder->Path()), error);
      failed_ = true;
      return;
    }
    const Text rel(relTrail_.data(), RelLength(*level.folder));
    for (std::size_t i = 0; i < level.listing.entries.size(); ++i) {
      if (level.marks[i] != kRemove) continue;
      if (RemoveWhole(files_, *level.folder, Text(level.listing.entries[i].name), mode_, report_,
                      &exclusions_, rel) == RemovalOutcome::failed) {
        failed_ = true;
      }
    }
  }

  FileSystem& files_;
  RemoveMode mode_;
  const Exclusions& exclusions_;
  const FailureReporter& report_;
  // The length of the folder's path from the Source root on relTrail_.
  std::size_t RelLength(const Folder& folder) const {
    return relRoot_ + folder.length - rootLength_;
  }

  Text trail_;  // the path of the folder being walked; each level knows its length
  std::size_t rootLength_ = 0;
  Text relTrail_;  // the same from the Source root: rel, then trail_ below the root
  std::size_t relRoot_ = 0;
  std::vector<std::unique_ptr<Level>> levels_;
  bool failed_ = false;
};

// The removal of one entry and everything below it. A folder is listed
// whole before anything in it goes, then emptied entry by entry and removed
// on the way up; with `deleting` false the walk only looks for what the
// recycle bin would have to follow or cross. A stack of its own, so a
// chain of any depth costs memory, never the process's stack; only the
// folder being worked on is leased, so the others may be parked.
class WholeWalk {
 public:
  // exclusions: names below that are left where they are; rel is the
  // Source path of the folder the walk empties.
  WholeWalk(FileSystem& files, bool deleting, const FailureReporter& report,
            const Exclusions* exclusions = nullptr)
      : files_(files),
        deleting_(deleting),
        report_([this, &report](const Text& path, const Error& error) {
          clean_ = false;
          report(path, error);
        }),
        exclusions_(exclusions != nullptr && !exclusions->Empty() ? exclusions : nullptr) {}

  const FailureReporter& reporter() const { return report_; }
  bool clean() const { return clean_; }
  bool kept() const { return kept_; }  // an excluded name was left

  // What became of an entry the walk went through, top included.
  RemovalOutcome Outcome(bool gone) const {
    if (gone) return RemovalOutcome::removed;
    return clean_ && kept_ ? RemovalOutcome::kept : RemovalOutcome::failed;
  }

  // Goes through the open folder `top`, which no lease holds; true when
  // everything in it went (or, only looking, nothing in it stands in the
  // way). The folders below are removed; top is left to the caller.
  bool Empty(Folder& top, const Text& rel = Text()) {
    trail_ = top.Path();
    top_ = &top;
    relTop_ = rel;
    frames_.clear();
    auto first = std::make_unique<Frame>();
    first->folder = &top;
    if (!List(*first)) return false;
    frames_.push_back(std::move(first));
    while (true) {
      Frame& frame = *frames_.back();
      if (frame.next == frame.listing.entries.size()) {
        if (frames_.size() == 1) break;
        Up();
        continue;
      }
      FolderLease lease;
      const Error error = files_.Lease(*frame.folder, lease);
      if (error.Failed()) {
        // Moved under the removal: nothing more of it is reached.
        report_(Bare(*frame.folder), error);
        frame.emptied = false;
        frame.next = frame.listing.entries.size();
        continue;
      }
      if (!frame.excluded.empty() && frame.excluded[frame.next]) {
        // Made or swapped in since the folders were looked through.
        ++frame.next;
        frame.emptied = false;
        kept_ = true;
        continue;
      }
      const Text name(frame.listing.entries[frame.next++].name);
      auto below = std::make_unique<Frame>();
      below->own = MakeChild(*frame.folder, name);
      below->folder = below->own.get();
      FolderLease childLease;
      const RemovalStep step =
          files_.TakeEntry(*frame.folder, name, deleting_, *below->folder, childLease, report_);
      lease.Reset();
      if (step == RemovalStep::left) frame.emptied = false;
      if (step != RemovalStep::folder) continue;
      childLease.Reset();
      if (!List(*below)) {
        files_.Close(*below->folder);
        frame.emptied = false;
        continue;
      }
      frames_.push_back(std::move(below));
    }
    const bool emptied = frames_.front()->emptied;
    frames_.clear();
    return emptied;
  }

  // A folder for the entry `name` of `parent`, on the walk's trail.
  std::unique_ptr<Folder> MakeChild(Folder& parent, const Text& name) {
    auto folder = MakeUnplaced(parent, name);
    OnTrail(*folder);
    return folder;
  }

  // The same without its path yet, so that a file removed at once costs no
  // copy of a deep parent's path.
  static std::unique_ptr<Folder> MakeUnplaced(Folder& parent, const Text& name) {
    auto folder = std::make_unique<Folder>();
    folder->parent = &parent;
    folder->name = name;
    folder->existed = true;
    folder->openOnly = true;
    return folder;
  }

  // The folder's path after its parent's, on the walk's trail.
  void OnTrail(Folder& folder) {
    const Folder& parent = *folder.parent;
    PlaceOnTrail(trail_, parent.trail == &trail_ || &parent == top_, parent, folder,
                 Delimiter(files_.Rules()));
  }

  Text Bare(const Folder& folder) const {
    return WithoutTrailingDelimiter(files_.Rules(), folder.Path());
  }

 private:
  struct Frame {
    Folder* folder = nullptr;
    std::unique_ptr<Folder> own;  // null for the folder the walk starts from
    Listing listing;
    std::vector<bool> excluded;  // by entry, where names are excluded
    std::size_t next = 0;
    bool emptied = true;
  };

  // The frame's folder listed whole, so that deletions do not disturb it,
  // and its excluded names marked.
  bool List(Frame& frame) {
    FolderLease lease;
    Error error = files_.Lease(*frame.folder, lease);
    if (!error.Failed()) error = files_.List(*frame.folder, Text(), frame.listing);
    if (error.Failed()) report_(Bare(*frame.folder), error);
    if (error.Failed() || exclusions_ == nullptr) return !error.Failed();
    // The folder is the last on the trail: its path below the top follows
    // the top's Source path.
    const Text rel = relTop_ + trail_.substr(top_->length, frame.folder->length - top_->length);
    FolderExclusions here = exclusions_->In(rel);
    frame.excluded.assign(frame.listing.entries.size(), false);
    for (std::size_t i = 0; i < frame.listing.entries.size(); ++i) {
      const DirEntry& entry = frame.listing.entries[i];
      frame.excluded[i] = here.Excludes(entry.name, entry.kind == EntryKind::folder);
    }
    return true;
  }

  // The top frame is done: its folder goes when everything in it went.
  void Up() {
    std::unique_ptr<Frame> done = std::move(frames_.back());
    frames_.pop_back();
    bool gone = done->emptied;
    if (deleting_ && gone) {
      const Error error = files_.RemoveEmptied(*done->folder);
      if (error.Failed()) report_(Bare(*done->folder), error);
      gone = !error.Failed();
    }
    files_.Close(*done->folder);
    if (!gone) frames_.back()->emptied = false;
  }

  FileSystem& files_;
  bool deleting_;
  FailureReporter report_;
  const Exclusions* exclusions_;
  bool clean_ = true;
  bool kept_ = false;
  Text trail_;  // the path of the folder being walked; each folder knows its length
  const Folder* top_ = nullptr;  // whose path trail_ starts with
  Text relTop_;                  // its Source path
  std::vector<std::unique_ptr<Frame>> frames_;
};

}  // namespace

RemovalOutcome RemoveWhole(FileSystem& files, Folder& dest, const Text& name, RemoveMode mode,
                           const FailureReporter& report, const Exclusions* exclusions,
                           const Text& rel) {
  const bool deleting = mode == RemoveMode::permanent;
  WholeWalk walk(files, deleting, report, exclusions);
  std::unique_ptr<Folder> folder = WholeWalk::MakeUnplaced(dest, name);
  FolderLease lease;
  const RemovalStep step = files.TakeEntry(dest, name, deleting, *folder, lease, walk.reporter());
  if (step == RemovalStep::deleted) return RemovalOutcome::removed;
  if (step == RemovalStep::left) return RemovalOutcome::failed;
  if (step == RemovalStep::folder) {
    walk.OnTrail(*folder);
    lease.Reset();
    const bool emptied = walk.Empty(*folder, rel + name + Delimiter(files.Rules()));
    if (deleting) {
      Error error = emptied ? files.RemoveEmptied(*folder) : Success();
      files.Close(*folder);
      if (error.Failed()) report(dest.Path() + name, error);
      return error.Failed() ? RemovalOutcome::failed : walk.Outcome(emptied);
    }
    files.Close(*folder);
    // Only looking: an excluded name found keeps the folder out of the
    // recycle bin.
    if (!walk.clean() || walk.kept()) return walk.Outcome(false);
  }
  const Error error = files.Trash(dest, name);
  if (error.Failed()) report(dest.Path() + name, error);
  return error.Failed() ? RemovalOutcome::failed : RemovalOutcome::removed;
}

RemovalOutcome RemoveHeldWhole(FileSystem& files, HeldFolder& held, RemoveMode mode,
                               const FailureReporter& report, const Exclusions* exclusions) {
  const bool deleting = mode == RemoveMode::permanent;
  const Text path = WithoutTrailingDelimiter(files.Rules(), held.path);
  Text trail = path + Delimiter(files.Rules());
  Folder root;
  root.trail = &trail;
  root.length = trail.size();
  root.existed = true;
  root.openOnly = true;
  WholeWalk walk(files, deleting, report, exclusions);
  FolderLease lease;
  const RemovalStep step = files.OpenHeld(held, root, lease, walk.reporter());
  if (step == RemovalStep::deleted) return RemovalOutcome::removed;
  if (step != RemovalStep::folder) return RemovalOutcome::failed;
  lease.Reset();
  const bool emptied = walk.Empty(root);
  Error error;
  if (deleting && emptied) error = files.RemoveHeldFolder(held, root);
  files.Close(root);
  if (deleting) {
    if (error.Failed()) report(path, error);
    return error.Failed() ? RemovalOutcome::failed : walk.Outcome(emptied);
  }
  if (!walk.clean() || walk.kept()) return walk.Outcome(false);
  error = files.TrashHeld(held);
  if (error.Failed()) report(path, error);
  return error.Failed() ? RemovalOutcome::failed : RemovalOutcome::removed;
}

RemovalOutcome RemoveFolderKeeping(FileSystem& files, Folder& dest, const Text& name,
                                   RemoveMode mode, const Exclusions& exclusions, const Text& rel,
                                   const FailureReporter& report) {
  Text trail = dest.Path() + name + Delimiter(files.Rules());
  Folder folder;
  folder.trail = &trail;
  folder.length = trail.size();
  folder.parent = &dest;
  folder.name = name;
  folder.existed = true;
  folder.openOnly = true;
  bool holds = false;
  bool failed = false;
  FolderLease lease;
  const Error opened = files.OpenDest(folder, lease);
  lease.Reset();
  if (opened.Failed()) {
    // Never removed unseen: it may hold an excluded name.
    report(WithoutTrailingDelimiter(files.Rules(), folder.Path()), opened);
    return RemovalOutcome::failed;
  }
  {
    KeepingWalk walk(files, mode, exclusions, report);
    holds = walk.Run(folder, rel + name + Delimiter(files.Rules()));
    failed = walk.failed();
    files.Close(folder);
  }
  if (holds) return failed ? RemovalOutcome::failed : RemovalOutcome::kept;
  // Nothing excluded below: removed whole, as without exclusions, but for
  // a name made or swapped in since.
  FolderLease parent;
  Error error = files.Lease(dest, parent);
  if (error.Failed()) {
    report(dest.Path() + name, error);
    return RemovalOutcome::failed;
  }
  return RemoveWhole(files, dest, name, mode, report, &exclusions, rel);
}

RemovalOutcome RemoveHeldKeeping(FileSystem& files, HeldFolder& held, RemoveMode mode,
                                 const Exclusions& exclusions, const FailureReporter& report) {
  bool holds = false;
  bool failed = false;
  if (!exclusions.Empty()) {
    Text trail = WithTrailingDelimiter(files.Rules(), held.path);
    Folder root;
    root.trail = &trail;
    root.length = trail.size();
    root.existed = true;
    root.openOnly = true;
    FolderLease lease;
    // Only the folder that was checked: one swapped in meanwhile is left to
    // the held removal, which refuses it.
    if (!files.OpenDest(root, lease).Failed()) {
      lease.Reset();
      if (!root.id.known || !held.id.known || SameFile(root.id, held.id)) {
        KeepingWalk walk(files, mode, exclusions, report);
        holds = walk.Run(root, Text());
        failed = walk.failed();
      }
      files.Close(root);
    }
  }
  if (holds) return failed ? RemovalOutcome::failed : RemovalOutcome::kept;
  return RemoveHeldWhole(files, held, mode, report, &exclusions);
}

}  // namespace hardclone
