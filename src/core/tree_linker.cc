#include "tree_linker.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "mirror.h"
#include "name_index.h"

namespace hardclone {

namespace {

constexpr int kBusyTries = 5;  // with the pause below, about a second in all

struct Listed;

struct Walk {
  Walk(LinkContext& linkContext, const Text& sourceFolder, const Text& destFolder,
       const Text& nameOrMask, const Text& name, bool tree, bool made)
      : context(linkContext),
        rules(linkContext.files.Rules()),
        mask(tree ? Text() : nameOrMask),
        destName(name),
        recursive(tree),
        destMade(made),
        before(linkContext.tally),
        exclusions(linkContext.files, linkContext.excludes),
        sourceTrail(WithTrailingDelimiter(rules, sourceFolder)),
        destTrail(WithTrailingDelimiter(rules, destFolder)),
        sourceRootLength(sourceTrail.size()) {}

  LinkContext& context;
  PathRules rules;
  Text mask;  // "" in tree mode: every entry
  Text destName;
  bool recursive;
  bool destMade;    // the Dest root was made for this run
  FileId destRoot;  // never descended into; known before a second worker starts
  std::mutex reporting;  // a failure line or a progress report at a time
  // This walk's counts, kept by every worker; context.tally is brought up
  // to date from them, with reporting held.
  WalkTally before;  // what the run had counted before this walk
  std::atomic<std::uint64_t> foldersMade{0};
  std::atomic<std::uint64_t> linked{0};
  std::atomic<std::uint64_t> alreadyLinked{0};
  std::atomic<std::uint64_t> failed{0};
  Exclusions exclusions;
  Text sourceTrail;  // one worker: full paths of the current chain of folders
  Text destTrail;
  // One worker: the listings of finished folders, kept for the next ones.
  std::vector<std::unique_ptr<Listed>> spare;
  std::size_t sourceRootLength;  // where a folder's path from the Source root begins
};

// Files between two progress reports within one folder.
constexpr std::uint64_t kProgressEvery = 256;

// With reporting held, or after the workers are done.
void Publish(Walk& walk) {
  WalkTally& tally = walk.context.tally;
  tally.foldersMade = walk.before.foldersMade + walk.foldersMade;
  tally.linked = walk.before.linked + walk.linked;
  tally.alreadyLinked = walk.before.alreadyLinked + walk.alreadyLinked;
  tally.failed = walk.before.failed + walk.failed;
}

void ReportProgress(Walk& walk, const Folder& dest) {
  if (!walk.context.progress) return;
  std::lock_guard<std::mutex> lock(walk.reporting);
  Publish(walk);
  walk.context.progress(walk.context.tally, dest.Path());
}

// The user asked the run to end: no item is started after this.
bool Stopped(Walk& walk) { return walk.context.stop && walk.context.stop(); }

void Fail(Walk& walk, const Text& path, const Error& error) {
  std::lock_guard<std::mutex> lock(walk.reporting);
  ++walk.failed;
  walk.context.fail(path, error);
}

// An item below a Dest folder that could not be made: counted, while the
// folder's own failure line stands for it, so a folder of 10,000 files
// gives one line and not 10,001.
void FailSilently(Walk& walk) { ++walk.failed; }

// One folder's files, added to the walk's counts when the folder is done or
// a progress report is due: the workers share no counter per file.
struct FileCounts {
  std::uint64_t linked = 0;
  std::uint64_t alreadyLinked = 0;
};

void AddCounts(Walk& walk, FileCounts& counts) {
  walk.linked += counts.linked;
  walk.alreadyLinked += counts.alreadyLinked;
  counts = FileCounts();
}

void Linked(Walk& walk, Folder& dest, FileCounts& counts) {
  if ((++counts.linked + counts.alreadyLinked) % kProgressEvery == 0) {
    AddCounts(walk, counts);
    ReportProgress(walk, dest);
  }
}

Text Bare(Walk& walk, const Folder& folder) {
  return WithoutTrailingDelimiter(walk.rules, folder.Path());
}

// An existing Dest folder listed once: its names with their ids and kinds,
// looked up by name for each Source entry.
using DestNames = NameIndex;

struct DestListing {
  Listing listing;
  DestNames byName;  // positions in listing.entries, by name
};

void RemoveStaleTemporaries(Walk& walk, Folder& dest, std::vector<DirEntry>& ids);

// Lists the Dest folder when the listing gives ids and both folders lie on
// one volume; null otherwise.
// A mirror needs the names even where the listing gives no ids.
const DestNames* ListDest(Walk& walk, Folder& source, Folder& dest, DestListing& listing) {
  if (dest.created || dest.error.Failed()) return nullptr;
  FileSystem& files = walk.context.files;
  const bool sameVolume =
      source.id.known && dest.id.known && source.id.volume == dest.id.volume;
  bool listed = sameVolume && files.ListIds(dest, listing.listing);
  if (!listed && walk.context.mirror && walk.recursive) {
    listing.listing.Clear();
    listed = !files.List(dest, Text(), listing.listing).Failed();
  }
  if (!listed) return nullptr;
  RemoveStaleTemporaries(walk, dest, listing.listing.entries);
  listing.byName.Build(listing.listing);
  return &listing.byName;
}

const DirEntry* Find(const DestNames* names, std::string_view name) {
  return names == nullptr ? nullptr : names->Find(name);
}

// The folder's path from the Source root, with its delimiter ("" at the root).
Text FromSourceRoot(Walk& walk, const Folder& source) {
  return source.Path().substr(walk.sourceRootLength);
}

// The mirror's removals in one Dest folder: a trace line each, a failure
// line for each thing that stays. Removed names leave the listing.
void RemoveFromDest(Walk& walk, Folder& dest, const std::vector<Text>& names,
                    DestListing& listing) {
  LinkContext& context = walk.context;
  const FailureReporter report = [&](const Text& path, const Error& error) {
    Fail(walk, path, error);
  };
  for (const Text& name : names) {
    if (context.verbose) context.console.Line(Format(context.trace.removed, {name}));
    listing.byName.Drop(name);
    context.files.RemoveEntry(dest, name, context.mirrorMode, report);
  }
}

// What the mirror plans for a folder whose Source listing is whole; nothing
// for any other.
MirrorPlan PlanFor(Walk& walk, Folder& source, const Error& sourceError,
                   const std::vector<DirEntry>& entries, const DestNames* ids,
                   const DestListing& listing) {
  if (!walk.context.mirror || !walk.recursive || sourceError.Failed() || ids == nullptr) {
    return MirrorPlan();
  }
  return PlanMirror(walk.context.files, walk.exclusions, FromSourceRoot(walk, source), entries,
                    listing.listing.entries, walk.context.tempPrefix);
}

// The name exists: leave it when it already is the Source file, else
// replace it without ever removing it first. listed: the Dest listing has
// already shown a different file under the name, so it is not asked again.
void Replace(Walk& walk, Folder& source, const FileId& sourceId, const Text& sourceName,
             Folder& dest, const Text& name, bool listed, FileCounts& counts) {
  FileSystem& files = walk.context.files;
  if (!listed) {
    FileId from = sourceId.known ? sourceId : files.IdentifyIn(source, sourceName);
    if (SameFile(from, files.IdentifyIn(dest, name))) {
      ++counts.alreadyLinked;
      return;
    }
  }
  Error error = ReplaceWithLink(walk.context, source, sourceName, dest, name);
  if (error.Failed()) {
    Fail(walk, dest.Path() + name, error);
  } else {
    Linked(walk, dest, counts);
  }
}

// ids: the existing Dest folder's listing, null when there is none to use.
void LinkFile(Walk& walk, Folder& source, const Listing& listing, const DirEntry& entry,
              Folder& dest, const DestNames* ids, FileCounts& counts) {
  const std::string_view name = walk.destName.empty() ? entry.name : walk.destName;
  if (walk.context.verbose) walk.context.console.Line("  " + Text(name));
  if (entry.placeholder) {
    Fail(walk, dest.Path() + Text(name), Refused(Refusal::placeholder));
    return;
  }
  if (dest.error.Failed()) {
    FailSilently(walk);
    return;
  }
  // A name found the same file in the Dest listing needs no system call,
  // and no text of its own.
  const DirEntry* present = Find(ids, name);
  const FileId id = listing.IdOf(entry);
  if (present != nullptr && SameFile(ids->IdOf(*present), id)) {
    ++counts.alreadyLinked;
    return;
  }
  const Text sourceName(entry.name);
  const Text& destName = walk.destName.empty() ? sourceName : walk.destName;
  if (present != nullptr) {
    // Both ids known: the listing has shown another file there.
    const bool listed = present->known && id.known;
    Replace(walk, source, id, sourceName, dest, destName, listed, counts);
    return;
  }
  Error error = walk.context.files.Link(source, sourceName, dest, destName);
  if (!error.Failed()) {
    Linked(walk, dest, counts);
    return;
  }
  if (error.IsExists()) {
    Replace(walk, source, id, sourceName, dest, destName, false, counts);
  } else {
    Fail(walk, dest.Path() + destName, error);
  }
}

// A temporary name left by a run that was killed between its link and its
// move is removed, when its process is gone and it is only another name of
// a file (so nothing is lost). Anything else with such a name is left.
void RemoveStaleTemporaries(Walk& walk, Folder& dest, std::vector<DirEntry>& ids) {
  LinkContext& context = walk.context;
  if (!context.processRunning) return;
  for (auto it = ids.begin(); it != ids.end();) {
    const std::uint64_t owner = TemporaryNameOwner(context.tempPrefix, it->name);
    if (owner != 0 && it->kind == EntryKind::file && !context.processRunning(owner) &&
        context.files.HasOtherNames(dest, Text(it->name)) &&
        !context.files.RemoveFile(dest, Text(it->name)).Failed()) {
      it = ids.erase(it);
    } else {
      ++it;
    }
  }
}

// A Dest folder the walk made takes its Source folder's attributes.
bool GetsAttributes(const Walk& walk, const Folder& dest) {
  return walk.recursive && (dest.created || (dest.parent == nullptr && walk.destMade));
}

// Last, when nothing more changes in a folder the walk made: the Source
// folder's mode may forbid writing, and its time must not move again.
void GiveAttributes(Walk& walk, Folder& source, Folder& dest, const Error& sourceError) {
  if (GetsAttributes(walk, dest) && !dest.error.Failed() && !sourceError.Failed()) {
    Error attributes = walk.context.files.CopyFolderAttributes(source, dest);
    if (attributes.Failed()) Fail(walk, Bare(walk, dest), attributes);
  }
}

bool IsDestRoot(Walk& walk, Folder& source, const Listing& listing, const DirEntry& entry) {
  if (!walk.destRoot.known) return false;
  FileId id = listing.IdOf(entry);
  if (!id.known) id = walk.context.files.IdentifyIn(source, Text(entry.name));
  return SameFile(id, walk.destRoot);
}

// The next folder down the chain: its path replaces whatever the trail held
// below the parent.
void Enter(Walk& walk, Text& trail, Folder& parent, std::string_view name, Folder& child) {
  trail.resize(parent.length);
  trail += name;
  trail += Delimiter(walk.rules);
  child.trail = &trail;
  child.length = trail.size();
  child.parent = &parent;
  child.name = name;
}

// The Dest folder of a Source subfolder takes what the Dest listing shows
// under its name.
void TakeListed(const DestNames* ids, Folder& dest) {
  const DirEntry* present = Find(ids, dest.name);
  if (present != nullptr && present->kind == EntryKind::folder) {
    dest.existed = true;
    dest.id = ids->IdOf(*present);
  }
}

// After the Dest folder was opened (or made): its failure line, unless its
// parent's line stands for it, and its count. underFailed: the parent failed.
void Opened(Walk& walk, Folder& dest, const Error& destError, bool underFailed) {
  if (destError.Failed()) {
    if (underFailed) {
      FailSilently(walk);
    } else {
      Fail(walk, Bare(walk, dest), destError);
    }
  }
  if (dest.created) ++walk.foldersMade;
  ReportProgress(walk, dest);
  if (dest.parent == nullptr) walk.destRoot = dest.id;
}

// A folder pair opened and listed: the Source entries the walk takes, the
// Dest listing, and what the mirror removes once linking is done (the Dest
// entries of the other kind are gone already).
struct Listed {
  Listing source;
  Error error;  // the Source folder's
  DestListing listing;
  const DestNames* ids = nullptr;
  MirrorPlan plan;

  // Ready for another folder, keeping the memory it has.
  void Clear() {
    source.Clear();
    error = Success();
    listing.listing.Clear();
    ids = nullptr;
    plan = MirrorPlan();
  }
};

void ListPair(Walk& walk, Folder& source, Folder& dest, Listed& listed) {
  FileSystem& files = walk.context.files;
  source.attributesWanted = GetsAttributes(walk, dest);
  listed.error = files.OpenSource(source);
  if (!listed.error.Failed()) listed.error = files.List(source, walk.mask, listed.source);
  if (listed.error.Failed()) {
    Fail(walk, walk.mask.empty() ? Bare(walk, source) : source.Path() + walk.mask, listed.error);
  }
  if (!walk.exclusions.Empty()) {
    DropExcluded(walk.exclusions, FromSourceRoot(walk, source), listed.source.entries);
  }
  if (!listed.error.Failed()) listed.ids = ListDest(walk, source, dest, listed.listing);
  listed.plan =
      PlanFor(walk, source, listed.error, listed.source.entries, listed.ids, listed.listing);
  RemoveFromDest(walk, dest, listed.plan.before, listed.listing);
}

// --- one worker: depth first, in listing order, as the trace shows it ---

void LinkFolder(Walk& walk, Folder& source, Folder& dest);

void Descend(Walk& walk, Folder& source, Folder& dest, const FileId& id, const DirEntry& entry,
             const DestNames* ids) {
  Folder subSource;
  Enter(walk, walk.sourceTrail, source, entry.name, subSource);
  subSource.id = id;
  Folder subDest;
  Enter(walk, walk.destTrail, dest, entry.name, subDest);
  TakeListed(ids, subDest);
  FileSystem& files = walk.context.files;
  files.Park(source);
  files.Park(dest);
  LinkFolder(walk, subSource, subDest);
  // A folder that cannot come back keeps its error: what is left in it fails.
  files.Resume(source);
  files.Resume(dest);
}

void LinkFolder(Walk& walk, Folder& source, Folder& dest) {
  FileSystem& files = walk.context.files;
  Console& console = walk.context.console;
  const bool verbose = walk.context.verbose;
  const TraceTexts& trace = walk.context.trace;
  if (verbose) {
    console.Line("");
    console.Line(trace.from + Bare(walk, source));
    console.Line(trace.to + Bare(walk, dest));
  }
  Error destError = files.OpenDest(dest);
  // A folder the tool refused to enter (a link) was never to be made.
  const bool tried = destError.Failed() && destError.domain != ErrorDomain::tool;
  if (verbose && (dest.created || tried)) {
    console.Line(trace.createDirectory + NamePart(walk.rules, Bare(walk, dest)));
  }
  Opened(walk, dest, destError, dest.parent != nullptr && dest.parent->error.Failed());
  if (verbose) console.Line("");

  std::unique_ptr<Listed> kept;
  if (walk.spare.empty()) {
    kept = std::make_unique<Listed>();
  } else {
    kept = std::move(walk.spare.back());
    walk.spare.pop_back();
    kept->Clear();
  }
  Listed& listed = *kept;
  ListPair(walk, source, dest, listed);
  FileCounts counts;
  for (const DirEntry& entry : listed.source.entries) {
    if (Stopped(walk)) break;
    if (entry.kind == EntryKind::folder) {
      if (walk.recursive && !IsDestRoot(walk, source, listed.source, entry)) {
        AddCounts(walk, counts);
        Descend(walk, source, dest, listed.source.IdOf(entry), entry, listed.ids);
      }
    } else {
      LinkFile(walk, source, listed.source, entry, dest, listed.ids, counts);
    }
  }
  AddCounts(walk, counts);
  RemoveFromDest(walk, dest, listed.plan.after, listed.listing);
  GiveAttributes(walk, source, dest, listed.error);
  files.Close(source);
  files.Close(dest);
  walk.spare.push_back(std::move(kept));
}

// --- several workers: folders as work items ---

// A Source folder and its Dest folder, walked whole by one worker. A pair
// keeps its parent alive: the folders below are opened through its own.
struct Pair {
  explicit Pair(FileSystem& fileSystem) : files(fileSystem) {}
  ~Pair() {
    files.Close(source);
    files.Close(dest);
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;

  FileSystem& files;
  std::shared_ptr<Pair> up;
  bool underFailed = false;  // the parent's Dest folder had failed: its line stands for this one
  Text sourcePath;  // full paths, each with its delimiter
  Text destPath;
  Folder source;
  Folder dest;
};
using PairPtr = std::shared_ptr<Pair>;

// The pairs waiting for a worker. Last in, first out: the walk stays deep,
// so few folders wait open for the pairs below them.
struct WorkStack {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<PairPtr> pairs;
  unsigned busy = 0;  // workers walking a pair; none and no pairs: done
};

void Place(Folder& folder, const Text& path, Folder* parent, const Text& name) {
  folder.trail = &path;
  folder.length = path.size();
  folder.parent = parent;
  folder.name = name;
}

PairPtr RootPair(Walk& walk) {
  auto root = std::make_shared<Pair>(walk.context.files);
  root->sourcePath = walk.sourceTrail;
  root->destPath = walk.destTrail;
  Place(root->source, root->sourcePath, nullptr, Text());
  Place(root->dest, root->destPath, nullptr, Text());
  return root;
}

// The pair of a Source subfolder, its Dest folder made here: the parent's
// entries are all made by the parent's worker.
PairPtr ChildPair(Walk& walk, const PairPtr& pair, const FileId& id, const DirEntry& entry,
                  const DestNames* ids) {
  auto child = std::make_shared<Pair>(walk.context.files);
  child->up = pair;
  const char delimiter = Delimiter(walk.rules);
  const Text name(entry.name);
  child->sourcePath = pair->sourcePath + name + delimiter;
  child->destPath = pair->destPath + name + delimiter;
  Place(child->source, child->sourcePath, &pair->source, name);
  child->source.id = id;
  Place(child->dest, child->destPath, &pair->dest, name);
  child->underFailed = pair->dest.error.Failed();
  TakeListed(ids, child->dest);
  walk.context.files.MakeDest(child->dest);
  return child;
}

void Push(WorkStack& stack, std::vector<PairPtr>& pairs) {
  if (pairs.empty()) return;
  {
    std::lock_guard<std::mutex> lock(stack.mutex);
    // Reversed: the first listed is taken first.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) stack.pairs.push_back(std::move(*it));
  }
  stack.changed.notify_all();
}

// What a worker keeps from one pair to the next, so that its listings reuse
// their memory.
struct WorkerSpace {
  Listed listed;
  std::vector<PairPtr> children;
};

// One pair: its subfolders are made and handed out first, so other workers
// can start on them, then its files are linked.
void LinkPair(Walk& walk, const PairPtr& pair, WorkStack& stack, WorkerSpace& space) {
  if (Stopped(walk)) return;
  FileSystem& files = walk.context.files;
  Folder& source = pair->source;
  Folder& dest = pair->dest;
  Opened(walk, dest, files.OpenDest(dest), pair->underFailed);

  Listed& listed = space.listed;
  listed.Clear();
  ListPair(walk, source, dest, listed);
  std::vector<PairPtr>& children = space.children;
  children.clear();
  for (const DirEntry& entry : listed.source.entries) {
    if (Stopped(walk)) break;
    if (entry.kind == EntryKind::folder && !IsDestRoot(walk, source, listed.source, entry)) {
      children.push_back(ChildPair(walk, pair, listed.source.IdOf(entry), entry, listed.ids));
    }
  }
  const bool parentOfOthers = !children.empty();
  Push(stack, children);
  FileCounts counts;
  for (const DirEntry& entry : listed.source.entries) {
    if (Stopped(walk)) break;
    if (entry.kind == EntryKind::file) {
      LinkFile(walk, source, listed.source, entry, dest, listed.ids, counts);
    }
  }
  AddCounts(walk, counts);
  // Extras are names the Source lacks: never a folder the workers below use.
  RemoveFromDest(walk, dest, listed.plan.after, listed.listing);
  // Its subfolders were made above: what their workers do in them leaves
  // this folder's time alone.
  GiveAttributes(walk, source, dest, listed.error);
  // Without pairs below, the folders close when the caller lets the pair go.
  if (parentOfOthers) {
    files.Park(source);
    files.Park(dest);
  }
  // The pairs below have their own paths and reach these folders by name:
  // a chain 3,000 deep keeps one path for its deepest pair, not one a level.
  Text().swap(pair->sourcePath);  // an assignment would keep the memory
  Text().swap(pair->destPath);
  source.length = 0;
  dest.length = 0;
}

void Work(Walk& walk, WorkStack& stack) {
  WorkerSpace space;
  std::unique_lock<std::mutex> lock(stack.mutex);
  for (;;) {
    stack.changed.wait(lock, [&] { return !stack.pairs.empty() || stack.busy == 0; });
    if (stack.pairs.empty()) return;
    PairPtr pair = std::move(stack.pairs.back());
    stack.pairs.pop_back();
    ++stack.busy;
    lock.unlock();
    LinkPair(walk, pair, stack, space);
    pair.reset();  // closes its folders unless pairs below still need them
    lock.lock();
    if (--stack.busy == 0 && stack.pairs.empty()) stack.changed.notify_all();
  }
}

void WalkInParallel(Walk& walk, unsigned workers) {
  WorkStack stack;
  stack.pairs.push_back(RootPair(walk));
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < workers; ++i) {
    try {
      threads.emplace_back([&walk, &stack] { Work(walk, stack); });
    } catch (const std::system_error&) {
      break;  // the workers there are finish the walk
    }
  }
  Work(walk, stack);
  for (std::thread& thread : threads) thread.join();
}

// Reports each file below folder that cannot be linked, and each folder
// that cannot be listed, since it could hold one.
void Scan(Walk& walk, Folder& folder) {
  FileSystem& files = walk.context.files;
  Listing listing;
  Error error = files.OpenSource(folder);
  if (!error.Failed()) error = files.List(folder, Text(), listing);
  if (error.Failed()) Fail(walk, Bare(walk, folder), error);
  for (const DirEntry& entry : listing.entries) {
    if (entry.kind == EntryKind::folder) {
      Folder child;
      Enter(walk, walk.sourceTrail, folder, entry.name, child);
      child.id = listing.IdOf(entry);
      Scan(walk, child);
    } else if (entry.placeholder) {
      Fail(walk, folder.Path() + Text(entry.name), Refused(Refusal::placeholder));
    }
  }
  files.Close(folder);
}

}  // namespace

int ReportUnlinkable(LinkContext& context, const Text& sourceFolder) {
  Walk walk(context, sourceFolder, Text(), Text(), Text(), true, false);
  Folder source;
  source.trail = &walk.sourceTrail;
  source.length = walk.sourceTrail.size();
  Scan(walk, source);
  return static_cast<int>(walk.failed.load());
}

Error ReplaceWithLink(LinkContext& context, Folder& source, const Text& name, Folder& dest,
                      const Text& destName) {
  FileSystem& files = context.files;
  Text temp;
  Error error;
  // Held interrupts: a run stopped by a signal never leaves the temporary
  // name behind.
  files.HoldInterrupts(true);
  for (int tries = 0; tries < 100; ++tries) {
    temp = context.tempStem + std::to_string(context.tempCounter++);
    error = files.Link(source, name, dest, temp);
    if (!error.IsExists()) break;
  }
  if (!error.Failed()) {
    error = files.MoveOver(dest, temp, destName);
    // Antivirus programs and indexers hold a file open for a moment.
    for (int tries = 1; error.IsBusy() && context.pause && tries < kBusyTries; ++tries) {
      context.pause();
      error = files.MoveOver(dest, temp, destName);
    }
    // Also after success: a move onto another name of the same file changes
    // nothing, and the temporary name must not stay behind.
    files.RemoveFile(dest, temp);
  }
  files.HoldInterrupts(false);
  return error;
}

std::uint64_t TemporaryNameOwner(const Text& prefix, std::string_view name) {
  if (prefix.empty() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::uint64_t id = 0;
  std::size_t at = prefix.size();
  const std::size_t idStart = at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - idStart < 19) {
    id = id * 10 + static_cast<std::uint64_t>(name[at++] - '0');
  }
  if (at == idStart || at >= name.size() || name[at] != '-') return 0;
  const std::size_t numberStart = ++at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  return at == numberStart || at != name.size() ? 0 : id;
}

int LinkTree(LinkContext& context, const Text& sourceFolder, const Text& destFolder,
             const Text& nameOrMask, const Text& destName, bool recursive, bool destMade) {
  Walk walk(context, sourceFolder, destFolder, nameOrMask, destName, recursive, destMade);
  const unsigned workers = std::min(context.workers, context.files.MaxWorkers());
  if (recursive && workers > 1 && !context.verbose) {
    WalkInParallel(walk, workers);
  } else {
    Folder source;
    source.trail = &walk.sourceTrail;
    source.length = walk.sourceTrail.size();
    Folder dest;
    dest.trail = &walk.destTrail;
    dest.length = walk.destTrail.size();
    LinkFolder(walk, source, dest);
  }
  Publish(walk);
  return static_cast<int>(walk.failed.load());
}

}  // namespace hardclone
