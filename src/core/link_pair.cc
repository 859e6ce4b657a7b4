#include "link_pair.h"

#include <algorithm>
#include <unordered_set>

#include "link_file.h"
#include "tree_removal.h"

namespace hardclone {

namespace {

// The folder's path from the Source root, with its delimiter ("" at the
// root): a view of its trail, so a deep folder copies no path.
std::string_view FromSourceRoot(Walk& walk, const Folder& source) {
  const std::size_t root = walk.sourceRootPath.size();
  return std::string_view(*source.trail).substr(root, source.length - root);
}

// A temporary name left by a run that was killed between its link and its
// move is removed when its process is gone and it is another name of a
// Source file of this very folder, so its data keeps the Source name, which
// the walk never removes. Anything else with such a name is left: another
// Dest folder's leftover (two workers would each take theirs for the spare
// name), or a Source file that happens to be named like one.
void RemoveStaleTemporaries(Walk& walk, PairFrame& pair, const Listing& source,
                            std::vector<DirEntry>& ids) {
  LinkContext& context = walk.context;
  if (!context.processRunning) return;
  std::unordered_set<std::string_view> names;
  std::vector<FileId> files;
  bool indexed = false;
  for (auto it = ids.begin(); it != ids.end();) {
    const std::uint64_t owner = TemporaryNameOwner(context.tempPrefix, it->name);
    if (owner == 0 || it->kind != EntryKind::file || context.processRunning(owner)) {
      ++it;
      continue;
    }
    if (!indexed) {
      // Where the listing gives no ids, the Source files are asked.
      for (const DirEntry& entry : source.entries) {
        names.insert(entry.name);
        if (entry.kind != EntryKind::file) continue;
        files.push_back(entry.known ? source.IdOf(entry)
                                    : context.files.IdentifyIn(pair.source, Text(entry.name)));
      }
      indexed = true;
    }
    const Text name(it->name);
    const FileId id =
        names.count(it->name) != 0 ? FileId() : context.files.IdentifyIn(pair.dest, name);
    const bool spare = std::any_of(files.begin(), files.end(),
                                   [&](const FileId& file) { return SameFile(file, id); });
    if (spare && !context.files.RemoveFile(pair.dest, name).Failed()) {
      it = ids.erase(it);
    } else {
      ++it;
    }
  }
}

// Lists the Dest folder when the listing gives ids and both folders lie on
// one volume; null otherwise. A mirror needs the names even where the
// listing gives no ids.
const NameIndex* ListDest(Walk& walk, PairFrame& pair, const Listing& sourceListing,
                          DestListing& listing) {
  if (pair.dest.created || pair.destError.Failed()) return nullptr;
  FileSystem& files = walk.context.files;
  const FileId& source = pair.source.id;
  const FileId& dest = pair.dest.id;
  const bool sameVolume = source.known && dest.known && source.volume == dest.volume;
  bool listed = sameVolume && files.ListIds(pair.dest, listing.listing);
  if (!listed && walk.context.mirror && walk.recursive) {
    listing.listing.Clear();
    listed = !files.List(pair.dest, Text(), listing.listing).Failed();
  }
  if (!listed) return nullptr;
  RemoveStaleTemporaries(walk, pair, sourceListing, listing.listing.entries);
  listing.byName.Build(listing.listing);
  return &listing.byName;
}

// The mirror's removals in one Dest folder: a trace line each, a failure
// line for each thing that stays. Removed names leave the listing.
void RemoveFromDest(Walk& walk, PairFrame& pair, const std::vector<Text>& names,
                    DestListing& listing) {
  LinkContext& context = walk.context;
  Folder& dest = pair.dest;
  const FailureReporter report = [&](const Text& path, const Error& error) {
    Fail(walk, path, error.step == Step::none ? During(error, Step::remove) : error);
  };
  for (const Text& name : names) {
    if (context.verbose) context.console.Line(Format(context.trace.removed, {name}));
    const DirEntry* entry = listing.byName.Find(name);
    const bool folder = entry != nullptr && entry->kind == EntryKind::folder;
    listing.byName.Drop(name);
    // Each failure is reported through `report`, with its own line.
    if (folder && !walk.exclusions.Empty()) {
      // An excluded name below is kept, with the folders that hold it.
      const RemovalOutcome outcome =
          RemoveFolderKeeping(context.files, dest, name, context.mirrorMode, walk.exclusions,
                              Text(FromSourceRoot(walk, pair.source)), report);
      if (outcome == RemovalOutcome::removed) ++walk.removed;
    } else if (RemoveWhole(context.files, dest, name, context.mirrorMode, report, &walk.exclusions,
                           Text(FromSourceRoot(walk, pair.source))) == RemovalOutcome::removed) {
      // A file now may be a folder swapped in since it was listed: an
      // excluded name in it stays.
      ++walk.removed;
    }
  }
}

// What the mirror plans for a folder whose Source listing is whole; nothing
// for any other.
MirrorPlan PlanFor(Walk& walk, PairFrame& pair, Listed& listed) {
  if (!walk.context.mirror || !walk.recursive || listed.error.Failed() || listed.ids == nullptr) {
    return MirrorPlan();
  }
  return PlanMirror(walk.context.files, walk.exclusions, FromSourceRoot(walk, pair.source),
                    listed.source.entries, listed.dest.listing.entries, walk.context.tempPrefix,
                    listed.ids, &listed.seen, &listed.matches);
}

// A Dest folder the walk made, or an earlier run made and did not finish,
// takes its Source folder's attributes; with a mirror every Dest folder does.
bool GetsAttributes(const Walk& walk, const Folder& dest) {
  return walk.recursive && (dest.created || dest.unfinished || walk.context.mirror ||
                            (dest.parent == nullptr && walk.destMade));
}

// Last, when nothing more changes in the folder: the Source folder's mode,
// owner and times. A folder whose walk was stopped or cut short keeps the
// mode that marks it unfinished, so the next run gives them.
void GiveAttributes(Walk& walk, PairFrame& pair) {
  if (!GetsAttributes(walk, pair.dest) || pair.destError.Failed() || pair.lost ||
      !(pair.sourceListed || pair.skippedMount) || walk.Stopped()) {
    return;
  }
  Error attributes = walk.context.files.CopyFolderAttributes(pair.source, pair.dest);
  if (attributes.Failed()) Fail(walk, Bare(walk, pair.dest), During(attributes, Step::attributes));
}

bool IsDestRoot(Walk& walk, Folder& source, const Listing& listing, const DirEntry& entry) {
  if (!walk.destRoot.known) return false;
  FileId id = listing.IdOf(entry);
  if (!id.known) id = walk.context.files.IdentifyIn(source, Text(entry.name));
  return SameFile(id, walk.destRoot);
}

// The Dest folder of a Source subfolder takes what the Dest listing shows
// under its name.
void TakeListed(const NameIndex* ids, Folder& dest, std::size_t near) {
  const DirEntry* present = Find(ids, dest.name, near);
  if (present != nullptr && present->kind == EntryKind::folder) {
    dest.existed = true;
    dest.id = ids->IdOf(*present);
  }
  dest.taken = present != nullptr && present->kind != EntryKind::folder;
}

// Its path as the trail's next folder: whatever the trail held below the
// parent goes. A name too long to fit in place takes the memory of one that
// went.
void Enter(Walk& walk, Text& trail, Folder& parent, std::string_view name, Folder& child) {
  child.parent = &parent;
  SpareTexts::Assign(child.name, name);
  PlaceOnTrail(trail, true, parent, child, Delimiter(walk.rules));
}

// A path of the subfolder's own, in the memory of a finished pair's path
// where the worker has one.
void EnterOwn(Walk& walk, WorkerSpace& space, Text& path, Folder& parent, std::string_view name,
              Folder& child) {
  if (!space.paths.empty()) {
    path.swap(space.paths.back());
    space.paths.pop_back();
  }
  path.reserve(parent.length + name.size() + 1);
  path.assign(*parent.trail, 0, parent.length);
  Enter(walk, path, parent, name, child);
}

// A finished pair's path goes to its worker for the next pairs; a few are
// kept, so a deep chain still keeps no path per level.
constexpr std::size_t kSparePaths = 64;

void GiveBackPath(WorkerSpace& space, Text& path) {
  if (path.capacity() > Text().capacity() && space.paths.size() < kSparePaths) {
    space.paths.push_back(std::move(path));
  }
  Text().swap(path);  // an assignment would keep the memory
}

void Place(Folder& folder, const Text& path, Folder* parent, const Text& name) {
  folder.trail = &path;
  folder.length = path.size();
  folder.parent = parent;
  folder.name = name;
}

std::unique_ptr<Listed> TakeListing(WorkerSpace& space) {
  if (space.spare.empty()) return std::make_unique<Listed>();
  std::unique_ptr<Listed> listed = std::move(space.spare.back());
  space.spare.pop_back();
  listed->Clear();
  return listed;
}

void GiveBackListing(PairFrame& pair, WorkerSpace& space) {
  if (pair.listed != nullptr) space.spare.push_back(std::move(pair.listed));
}

// A Dest folder that is a Source folder of the run (a Source inside Dest):
// writing there would change the Source files the walk reads.
bool IsSourceRoot(const Walk& walk, const Folder& dest) {
  for (const FileId& root : walk.context.sourceRoots) {
    if (SameFile(root, dest.id)) return true;
  }
  return false;
}

// A Source folder that is Dest, or a Dest folder on the way down to this
// pair (a bind mount of Dest inside the Source): entering it would never end.
// Such a folder lies on another mount, which the file system marks where it
// can tell; elsewhere the Dest folders above are compared at every depth
// that is a power of two, so a loop ends within twice its depth and a deep
// chain costs a climb per doubling, not one per level.
bool IsCycle(const Walk& walk, const PairFrame& pair) {
  if (pair.source.parent == nullptr) return false;
  if (SameFile(pair.source.id, walk.destRoot)) return true;
  if (!pair.source.otherMount && (pair.depth & (pair.depth - 1)) != 0) return false;
  for (const Folder* dest = &pair.dest; dest != nullptr; dest = dest->parent) {
    if (SameFile(pair.source.id, dest->id)) return true;
  }
  return false;
}

// The pair's Dest folder, opened (made first when missing): its failure
// line, unless its parent's line stands for it, and its count.
void OpenDestOf(Walk& walk, PairFrame& pair) {
  Folder& dest = pair.dest;
  LinkContext& context = walk.context;
  // Below a failed folder, destError is its parent's, from the pair's making.
  if (!pair.underFailed && !pair.destError.Failed()) {
    pair.destError = context.files.OpenDest(dest, pair.destLease);
    if (!pair.destError.Failed() && IsSourceRoot(walk, dest)) {
      pair.destError = Refused(Refusal::destIsSource);
    }
  }
  // A folder the tool refused to enter (a link) was never to be made.
  const bool tried = pair.destError.Failed() && pair.destError.domain != ErrorDomain::tool;
  if (context.verbose && (dest.created || tried)) {
    context.console.Line(context.trace.createDirectory + NamePart(walk.rules, Bare(walk, dest)));
  }
  if (pair.destError.Failed()) {
    if (pair.underFailed) {
      FailSilently(walk);
    } else {
      Fail(walk, Bare(walk, dest),
           During(pair.destError, dest.existed ? Step::openFolder : Step::makeFolder));
    }
  }
  if (dest.created) pair.counts.tally->foldersMade.Add(1);
  ReportProgress(walk, pair.dest, *pair.counts.tally, kFolderSteps);
  if (dest.parent == nullptr) walk.destRoot = dest.id;
}

// An existing Dest folder that another user may have made where its Source
// folder was to come: nothing goes in unless the Source folder's owner owns
// it, and everything below fails under its line.
void CheckDestOwner(Walk& walk, PairFrame& pair) {
  if (!pair.dest.ownerInDoubt || !pair.sourceOpened || pair.destError.Failed()) return;
  pair.destError = walk.context.files.CheckOwner(pair.source, pair.dest);
  if (pair.destError.Failed()) {
    Fail(walk, Bare(walk, pair.dest), During(pair.destError, Step::openFolder));
  }
}

// The pair lies below a Dest folder that failed: its Source folder is not
// opened, and every entry below counts as failed without a line of its own.
void ListSource(Walk& walk, PairFrame& pair, Listed& listed) {
  FileSystem& files = walk.context.files;
  listed.error = files.OpenSource(
      pair.source, GetsAttributes(walk, pair.dest) || pair.dest.ownerInDoubt, pair.sourceLease);
  pair.sourceOpened = !listed.error.Failed();
  CheckDestOwner(walk, pair);
  if (pair.sourceOpened && !pair.destError.Failed() && !pair.dest.created &&
      GetsAttributes(walk, pair.dest)) {
    files.Narrow(pair.source, pair.dest);
  }
  if (pair.sourceOpened && IsCycle(walk, pair)) listed.error = Refused(Refusal::folderCycle);
  // Another mount: no file there can be linked into Dest, so the folder
  // fails (or is skipped) as a whole instead of file by file.
  const bool otherMount = pair.sourceOpened && pair.source.otherMount;
  if (otherMount && !listed.error.Failed()) listed.error = Refused(Refusal::otherMount);
  if (!listed.error.Failed()) listed.error = files.List(pair.source, walk.mask, listed.source);
  pair.sourceListed = !listed.error.Failed();
  if (otherMount && walk.context.oneFileSystem) {
    pair.skippedMount = true;
    if (walk.context.skipped) {
      std::lock_guard<std::mutex> lock(walk.reporting);
      walk.context.skipped(Bare(walk, pair.source));
    }
  } else if (listed.error.Failed()) {
    const Text shown = walk.mask.empty() ? Bare(walk, pair.source) : pair.source.Path() + walk.mask;
    // A refusal of the tool (a cycle, another mount) is no failure to read.
    const bool refused = listed.error.domain == ErrorDomain::tool;
    Fail(walk, shown, During(listed.error, refused ? Step::linkFolder : Step::readFolder));
  }
  if (!walk.exclusions.Empty()) {
    DropExcluded(walk.exclusions, FromSourceRoot(walk, pair.source), listed.source.entries);
  }
  // Two Source folders that one Dest folder would take: the later is left.
  if (walk.recursive) {
    DropFolderTwins(files, listed.source.entries, [&](std::string_view name) {
      Fail(walk, pair.dest.Path() + Text(name), Refused(Refusal::caseTwin));
    });
  }
}

// Leased again after a subfolder: a folder that cannot come back is lost,
// and the rest of its entries fail under one line.
bool Resume(Walk& walk, PairFrame& pair) {
  if (pair.lost) return false;
  FileSystem& files = walk.context.files;
  Error error;
  Folder* failed = &pair.source;
  if (pair.sourceOpened && !pair.sourceLease.Held()) {
    error = files.Lease(pair.source, pair.sourceLease);
  }
  if (!error.Failed() && !pair.destError.Failed() && !pair.destLease.Held()) {
    error = files.Lease(pair.dest, pair.destLease);
    failed = &pair.dest;
  }
  if (!error.Failed()) return true;
  pair.lost = true;
  Fail(walk, Bare(walk, *failed),
       During(error, failed == &pair.source ? Step::readFolder : Step::openFolder));
  return false;
}

// The entries left of a pair that was lost: counted, under its line.
void FailRest(Walk& walk, PairFrame& pair) {
  const std::vector<DirEntry>& entries = pair.listed->source.entries;
  for (; pair.position < entries.size(); ++pair.position) {
    if (entries[pair.position].kind == EntryKind::file) FailSilently(walk);
  }
}

}  // namespace

Walk::Walk(LinkContext& linkContext, const Text& sourceFolder, const Text& destFolder,
           const Text& nameOrMask, const Text& name, bool tree, bool made, unsigned workers)
    : context(linkContext),
      rules(linkContext.files.Rules()),
      mask(tree ? Text() : nameOrMask),
      destName(name),
      recursive(tree),
      destMade(made),
      before(linkContext.tally),
      tallies(workers),
      exclusions(linkContext.files, linkContext.excludes),
      sourceRootPath(WithTrailingDelimiter(rules, sourceFolder)),
      destRootPath(WithTrailingDelimiter(rules, destFolder)) {}

void Walk::Publish() {
  WalkTally tally = before;
  for (const WorkerTally& worker : tallies) {
    tally.foldersMade += worker.foldersMade.Get();
    tally.linked += worker.linked.Get();
    tally.alreadyLinked += worker.alreadyLinked.Get();
    tally.replaced += worker.replaced.Get();
    tally.bytesLinked += worker.bytesLinked.Get();
  }
  tally.failed += failed;
  tally.removed += removed;
  context.tally = tally;
}

void Listed::Clear() {
  source.Clear();
  error = Success();
  dest.listing.Clear();
  ids = nullptr;
  plan = MirrorPlan();
  matches.clear();
  twins.Clear();
}

// The leases end before the folders close. A pair's folders that pairs
// below still hold stay, and take no path from this frame with them.
PairFrame::~PairFrame() {
  sourceLease.Reset();
  destLease.Reset();
  static const Text kNoPath;
  for (auto [folder, path] : {std::pair{&source, &sourcePath}, std::pair{&dest, &destPath}}) {
    if (folder->trail != path) continue;
    folder->trail = &kNoPath;
    folder->length = 0;
  }
}

// The pairs above that go with this one (no other pair below holds them)
// close first, from the top down: a folder whose parent stays open would
// bring a parked parent back, only for it to close next. They go one at a
// time, not each from its child's destructor: a chain 100,000 deep would
// end the worker's stack.
PairFolders::~PairFolders() {
  // The pairs above that end with this one: a few in place, so ending a
  // folder allocates nothing unless a long chain ends at once.
  constexpr std::size_t kInPlace = 16;
  PairFolders* few[kInPlace];
  std::size_t count = 0;
  std::vector<PairFolders*> more;
  for (const std::shared_ptr<PairFolders>* above = &up;
       *above != nullptr && above->use_count() == 1; above = &(*above)->up) {
    if (count < kInPlace) {
      few[count++] = above->get();
    } else {
      more.push_back(above->get());
    }
  }
  for (auto it = more.rbegin(); it != more.rend(); ++it) {
    files.Close((*it)->source);
    files.Close((*it)->dest);
  }
  while (count > 0) {
    --count;
    files.Close(few[count]->source);
    files.Close(few[count]->dest);
  }
  files.Close(source);
  files.Close(dest);
  SpareTexts::Give(source.name);
  SpareTexts::Give(dest.name);
  std::shared_ptr<PairFolders> parent = std::move(up);
  while (parent != nullptr && parent.use_count() == 1) {
    std::shared_ptr<PairFolders> next = std::move(parent->up);
    parent.reset();
    parent = std::move(next);
  }
}

namespace {

// Pairs come and go once per folder: their memory is the worker's own.
std::shared_ptr<PairFrame> NewPair(Walk& walk) {
  return std::allocate_shared<PairFrame>(PoolAllocator<PairFrame>(), walk.context.files);
}

}  // namespace

FramePtr RootPair(Walk& walk) {
  auto root = NewPair(walk);
  root->sourcePath = walk.sourceRootPath;
  root->destPath = walk.destRootPath;
  Place(root->source, root->sourcePath, nullptr, Text());
  Place(root->dest, root->destPath, nullptr, Text());
  return root;
}

void OpenPair(Walk& walk, PairFrame& pair, WorkerSpace& space) {
  LinkContext& context = walk.context;
  pair.counts.tally = space.tally;
  if (context.verbose) {
    context.console.Line("");
    context.console.Line(context.trace.from + Bare(walk, pair.source));
    context.console.Line(context.trace.to + Bare(walk, pair.dest));
  }
  OpenDestOf(walk, pair);
  if (context.verbose) context.console.Line("");
  pair.listed = TakeListing(space);
  Listed& listed = *pair.listed;
  ListSource(walk, pair, listed);
  if (!listed.error.Failed()) listed.ids = ListDest(walk, pair, listed.source, listed.dest);
  listed.plan = PlanFor(walk, pair, listed);
  RemoveFromDest(walk, pair, listed.plan.before, listed.dest);
}

// One worker: entries in listing order, until a subfolder to walk first.
FramePtr NextInOrder(Walk& walk, PairFrame& pair, WorkerSpace& space) {
  if (!pair.rest.Empty()) {
    pair.listed = TakeListing(space);
    Listed& listed = *pair.listed;
    if (pair.rest.Restore(listed.source, listed.dest.listing, listed.plan.after)) {
      listed.dest.byName.Build(listed.dest.listing);
      listed.ids = &listed.dest.byName;
    }
    pair.position = 0;
  }
  if (!Resume(walk, pair)) {
    if (pair.listed != nullptr) FailRest(walk, pair);
    return nullptr;
  }
  if (pair.listed == nullptr) return nullptr;  // given back: nothing was left
  const Listed& listed = *pair.listed;
  const std::vector<DirEntry>& entries = listed.source.entries;
  while (pair.position < entries.size() && !walk.Stopped()) {
    const DirEntry& entry = entries[pair.position++];
    if (entry.kind == EntryKind::file) {
      LinkFile(walk, pair, pair.counts, entry);
      continue;
    }
    if (!walk.recursive || IsDestRoot(walk, pair.source, listed.source, entry)) continue;
    // The root's paths are its own: the trails start from them.
    if (pair.source.trail != &space.sourceTrail) {
      space.sourceTrail.assign(*pair.source.trail, 0, pair.source.length);
      space.destTrail.assign(*pair.dest.trail, 0, pair.dest.length);
    }
    auto child = NewPair(walk);
    Enter(walk, space.sourceTrail, pair.source, entry.name, child->source);
    child->source.id = listed.source.IdOf(entry);
    Enter(walk, space.destTrail, pair.dest, entry.name, child->dest);
    TakeListed(listed.ids, child->dest, pair.position - 1);
    child->underFailed = pair.destError.Failed();
    child->depth = pair.depth + 1;
    if (child->underFailed) child->destError = pair.destError;
    AddCounts(walk, pair.counts);
    return child;
  }
  return nullptr;
}

namespace {

// A folder with this many files or more has them linked in parts by
// whichever workers are free; fewer are not worth the handing.
constexpr std::size_t kSplitFrom = 4096;
constexpr std::size_t kPartFiles = 2048;

// The parts of a wide folder after the first, which this worker links.
// Their pair keeps paths of its own, since this worker's trails change as
// it goes down.
std::vector<FramePtr> SplitFiles(Walk& walk, PairFrame& pair, std::size_t files,
                                 std::size_t& firstEnd) {
  std::vector<FramePtr> parts;
  const std::size_t size = pair.listed->source.entries.size();
  firstEnd = size;
  const std::size_t workers = walk.context.workers;
  if (files < kSplitFrom || workers < 2 || pair.destError.Failed()) return parts;
  const std::size_t count = std::min(files / kPartFiles, workers * 4);
  if (pair.source.trail != &pair.sourcePath) {
    pair.sourcePath = pair.source.Path();
    pair.destPath = pair.dest.Path();
    pair.source.trail = &pair.sourcePath;
    pair.dest.trail = &pair.destPath;
  }
  const auto self = std::static_pointer_cast<PairFrame>(pair.shared_from_this());
  firstEnd = size / count;
  for (std::size_t i = 1; i < count; ++i) {
    auto part = std::make_shared<FilePart>();
    part->pair = self;
    part->begin = size * i / count;
    part->end = size * (i + 1) / count;
    parts.push_back(std::move(part));
  }
  pair.pending += static_cast<unsigned>(parts.size());
  return parts;
}

}  // namespace

// Several workers: the subfolders are made and handed out first, so other
// workers can start on them, then the files are linked (a wide folder's in
// parts, by whichever workers are free). The first subfolder stays with
// this worker, which walks it once this pair is done.
FramePtr NextInParallel(Walk& walk, PairFrame& pair, WalkEngine& engine, WorkerSpace& space) {
  const Listed& listed = *pair.listed;
  const std::vector<DirEntry>& entries = listed.source.entries;
  std::vector<FramePtr>& children = space.children;
  children.clear();
  std::size_t files = 0;
  for (std::size_t at = 0; at < entries.size(); ++at) {
    const DirEntry& entry = entries[at];
    if (entry.kind == EntryKind::file) ++files;
    if (entry.kind != EntryKind::folder) continue;
    // Asked at each subfolder only: a file costs nothing here.
    if (walk.Stopped()) break;
    if (IsDestRoot(walk, pair.source, listed.source, entry)) continue;
    auto child = NewPair(walk);
    child->folders->up = pair.folders;
    if (children.empty()) {
      // The first stays with this worker and goes on along its trails, so
      // a chain costs no path per level; the others carry their own.
      if (pair.source.trail != &space.sourceTrail) {
        space.sourceTrail.assign(*pair.source.trail, 0, pair.source.length);
        space.destTrail.assign(*pair.dest.trail, 0, pair.dest.length);
      }
      Enter(walk, space.sourceTrail, pair.source, entry.name, child->source);
      Enter(walk, space.destTrail, pair.dest, entry.name, child->dest);
    } else {
      EnterOwn(walk, space, child->sourcePath, pair.source, entry.name, child->source);
      EnterOwn(walk, space, child->destPath, pair.dest, entry.name, child->dest);
    }
    child->source.id = listed.source.IdOf(entry);
    child->underFailed = pair.destError.Failed();
    child->depth = pair.depth + 1;
    TakeListed(listed.ids, child->dest, at);
    child->destError =
        child->underFailed ? pair.destError : walk.context.files.MakeDest(child->dest);
    if (walk.output != nullptr) {
      auto node = std::make_unique<OutputNode>();
      child->out = node.get();
      pair.slots.emplace_back(at, std::move(node));
    }
    children.push_back(std::move(child));
  }
  FramePtr kept;
  if (!children.empty()) {
    kept = std::move(children.front());
    children.erase(children.begin());
  }
  std::size_t firstEnd = entries.size();
  std::vector<FramePtr> parts = SplitFiles(walk, pair, files, firstEnd);
  std::vector<std::unique_ptr<OutputNode>> partNodes;
  for (FramePtr& frame : parts) {
    if (walk.output == nullptr) break;
    partNodes.push_back(std::make_unique<OutputNode>());
    static_cast<FilePart&>(*frame).out = partNodes.back().get();
  }
  engine.Hand(children);
  engine.Hand(parts);
  LinkRange(walk, pair, 0, firstEnd, pair.counts, pair.out);
  // The parts' lines follow the first part's, in the order of the listing.
  for (auto& node : partNodes) pair.out->Place(std::move(node));
  pair.position = entries.size();
  return kept;
}

namespace {

// Only folders this deep keep their rest apart: above, the listings kept
// cost little memory, and copying the rest out and back would be work for
// nothing. And only a rest this small, so that copying it costs less than
// walking the subfolder; a larger one costs memory in proportion to its
// entries anyway.
constexpr std::size_t kRestFromDepth = 32;
constexpr std::size_t kRestKept = 64;

// Where names are told apart by a key (Windows), a later file whose twin
// came before the subfolder would no longer see it in a listing of the rest.
bool RestHasTwins(Walk& walk, Listed& listed, std::size_t from) {
  if (walk.rules.style == PathStyle::posix) return false;
  const std::vector<DirEntry>& entries = listed.source.entries;
  for (std::size_t at = from; at < entries.size(); ++at) {
    if (entries[at].kind != EntryKind::file) continue;
    if (listed.twins.HasTwin(walk.context.files, entries, entries[at].name)) return true;
  }
  return false;
}

}  // namespace

// One worker, going down into a subfolder: this pair's folders may be
// parked meanwhile. A pair with nothing left to do but its end gives its
// listings back now, and one with a few entries left keeps only those, so
// a deep chain keeps no listing per level.
void LeavePair(Walk& walk, PairFrame& pair, WorkerSpace& space) {
  pair.sourceLease.Reset();
  pair.destLease.Reset();
  Listed& listed = *pair.listed;
  const std::size_t left = listed.source.entries.size() - pair.position;
  if (left == 0 && listed.plan.after.empty()) {
    GiveBackListing(pair, space);
    return;
  }
  if (pair.depth < kRestFromDepth || left + listed.plan.after.size() > kRestKept ||
      RestHasTwins(walk, listed, pair.position)) {
    return;
  }
  pair.rest.Keep(listed.source, pair.position, listed.ids, std::move(listed.plan.after));
  GiveBackListing(pair, space);
}

namespace {

// No more lines go to the node: they are written once those before them are.
void CloseOutput(Walk& walk, OutputNode* out) {
  if (walk.output == nullptr) return;
  std::lock_guard<std::mutex> lock(walk.reporting);
  walk.output->Close(out);
}

// The pair is through, its files all linked: the mirror's removals, the
// attributes, and its listings given back.
void EndPair(Walk& walk, PairFrame& pair, WorkerSpace& space) {
  const OutputTo to(pair.out);
  // The last part's worker may end the pair: the counts go to its tally.
  pair.counts.tally = space.tally;
  AddCounts(walk, pair.counts);
  // A stopped run removes nothing more.
  if (pair.listed != nullptr && !pair.lost && !walk.Stopped()) {
    const std::vector<Text>& after = pair.listed->plan.after;
    // The removals open folders of their own inside the Dest folder: the
    // Source folder may be parked meanwhile, and comes back for the
    // attributes (a pair that cannot have it back is lost, under one line).
    if (!after.empty()) pair.sourceLease.Reset();
    RemoveFromDest(walk, pair, after, pair.listed->dest);
    if (!after.empty()) Resume(walk, pair);
  }
  // Its subfolders were made before: what their workers do in them leaves
  // this folder's time alone.
  GiveAttributes(walk, pair);
  // A stopped run leaves subfolders' nodes unplaced; their workers may still
  // write there once this frame is gone.
  for (auto& slot : pair.slots) {
    if (slot.second != nullptr) pair.out->Place(std::move(slot.second));
  }
  GiveBackListing(pair, space);
  pair.sourceLease.Reset();
  pair.destLease.Reset();
  // The pairs below have paths of their own and reach these folders by
  // name: a deep chain keeps one path for its deepest pair, not one a level.
  GiveBackPath(space, pair.sourcePath);
  GiveBackPath(space, pair.destPath);
  pair.source.length = 0;
  pair.dest.length = 0;
  CloseOutput(walk, pair.out);
}

// The folder that a part of its files needs: one that cannot be leased
// again fails for that part, under one line.
bool LeaseForPart(Walk& walk, FilePart& part) {
  PairFrame& pair = *part.pair;
  FileSystem& files = walk.context.files;
  Error error = files.Lease(pair.source, part.sourceLease);
  Folder* failed = &pair.source;
  if (!error.Failed()) {
    error = files.Lease(pair.dest, part.destLease);
    failed = &pair.dest;
  }
  if (!error.Failed()) return true;
  Fail(walk, Bare(walk, *failed),
       During(error, failed == &pair.source ? Step::readFolder : Step::openFolder));
  const std::vector<DirEntry>& entries = pair.listed->source.entries;
  for (std::size_t at = part.begin; at < part.end; ++at) {
    if (entries[at].kind == EntryKind::file) FailSilently(walk);
  }
  return false;
}

}  // namespace

void FinishPair(Walk& walk, PairFrame& pair, WorkerSpace& space) {
  // No part left (none can be added now): nobody else touches the pair.
  if (pair.pending.load() == 1) {
    pair.pending.fetch_sub(1);
    EndPair(walk, pair, space);
    return;
  }
  // The leases go before this share does: the last part's worker, which
  // ends the pair, leases its folders again and must find them let go.
  pair.sourceLease.Reset();
  pair.destLease.Reset();
  if (pair.pending.fetch_sub(1) != 1) return;
  // The parts ended meanwhile: this worker is the last after all.
  if (!Resume(walk, pair)) pair.lost = true;
  EndPair(walk, pair, space);
}

void LinkPart(Walk& walk, FilePart& part, WorkerSpace& space) {
  PairFrame& pair = *part.pair;
  part.counts.tally = space.tally;
  {
    const OutputTo to(part.out);
    if (LeaseForPart(walk, part)) {
      LinkRange(walk, pair, part.begin, part.end, part.counts, part.out);
    }
    AddCounts(walk, part.counts);
    part.sourceLease.Reset();
    part.destLease.Reset();
    CloseOutput(walk, part.out);
  }
  if (pair.pending.fetch_sub(1) != 1) return;
  // The pair's own worker has gone on: its folders are leased again here,
  // and one that cannot come back is lost, under one line.
  if (!Resume(walk, pair)) pair.lost = true;
  EndPair(walk, pair, space);
}

// Nothing is leased again: a stopped pair's end changes nothing on disk.
void DropPart(Walk& walk, FilePart& part, WorkerSpace& space) {
  PairFrame& pair = *part.pair;
  CloseOutput(walk, part.out);
  if (pair.pending.fetch_sub(1) == 1) EndPair(walk, pair, space);
}

}  // namespace hardclone
