// One folder pair of the tree linker, as a frame of the walk engine: its
// opening and listing, the linking of its entries, and its end.
#ifndef HARDCLONE_CORE_LINK_PAIR_H
#define HARDCLONE_CORE_LINK_PAIR_H

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "block_pool.h"
#include "case_twins.h"
#include "listing_rest.h"
#include "mirror.h"
#include "name_index.h"
#include "ordered_output.h"
#include "tree_linker.h"
#include "walk_engine.h"

namespace hardclone {

// A count that one worker writes and the others only read: a load and a
// store, with no locked instruction and no line shared with another writer.
class OwnCount {
 public:
  void Add(std::uint64_t n) {
    value_.store(value_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  }
  std::uint64_t Get() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

// One worker's counts, on a cache line of its own; Walk::Publish sums them.
struct alignas(64) WorkerTally {
  OwnCount foldersMade;
  OwnCount linked;
  OwnCount alreadyLinked;
  OwnCount replaced;
  OwnCount bytesLinked;
  std::uint64_t untilReport = 0;  // steps before its next progress report: the first reports
};

// One call of LinkTree: what every worker shares.
struct Walk {
  Walk(LinkContext& linkContext, const Text& sourceFolder, const Text& destFolder,
       const Text& nameOrMask, const Text& name, bool tree, bool made, unsigned workers);

  bool Stopped() const { return context.stop && context.stop(); }
  void Publish();  // with reporting held, or after the workers are done

  LinkContext& context;
  PathRules rules;
  Text mask;  // "" in tree mode: every entry
  Text destName;
  bool recursive;
  bool destMade;         // the Dest root was made for this run
  FileId destRoot;       // never descended into; known before a second worker starts
  std::mutex reporting;  // a failure line or a progress report at a time
  // This walk's counts: each worker's own, and the shared ones that come
  // with a failure line or a removal. context.tally is brought up to date
  // from them, with reporting held.
  WalkTally before;                  // what the run had counted before this walk
  std::vector<WorkerTally> tallies;  // one a worker
  std::atomic<std::uint64_t> failed{0};
  std::atomic<std::uint64_t> removed{0};
  Exclusions exclusions;
  Text sourceRootPath;  // full paths of the roots, each with its delimiter
  Text destRootPath;
  // Several workers keeping one worker's order of the output; null else.
  OrderedOutput* output = nullptr;
};

// One folder's files, added to the walk's counts when the folder is done or
// a progress report is due: the workers share no counter per file.
struct FileCounts {
  WorkerTally* tally = nullptr;  // the worker's that walks the folder
  std::uint64_t linked = 0;
  std::uint64_t alreadyLinked = 0;
  std::uint64_t replaced = 0;  // of linked
  std::uint64_t bytes = 0;     // sizes of the files linked
};

// An existing Dest folder listed once: its names with their ids and kinds.
struct DestListing {
  Listing listing;
  NameIndex byName;  // positions in listing.entries, by name
};

// A folder pair opened and listed: the Source entries the walk takes, the
// Dest listing, and what the mirror removes once linking is done (the Dest
// entries of the other kind are gone already).
struct Listed {
  Listing source;
  Error error;  // the Source folder's
  DestListing dest;
  const NameIndex* ids = nullptr;  // null: no Dest listing to use
  MirrorPlan plan;
  std::vector<std::uint8_t> seen;  // the mirror plan's marks, memory kept
  // The mirror plan's look-ups of the Source names, which linking takes
  // instead of its own (empty: none were made).
  std::vector<std::uint32_t> matches;
  CaseTwins twins;  // of the Source listing

  void Clear();  // ready for another folder, keeping the memory it has
};

// What a worker keeps from one frame to the next: listings to reuse, and
// with one worker the trails that hold the paths of its chain of folders.
struct WorkerSpace {
  WorkerTally* tally = nullptr;
  std::vector<std::unique_ptr<Listed>> spare;
  std::vector<FramePtr> children;
  std::vector<Text> paths;  // the memory of finished pairs' paths, for new pairs
  Text sourceTrail;
  Text destTrail;
};

// The folders of a pair, which the pairs below need for as long as they
// last: with several workers they are opened through them and climb them
// for cycles. The rest of a pair goes once the pair is through, so a deep
// chain keeps only these a level (memory first touched is dear).
struct PairFolders {
  explicit PairFolders(FileSystem& fileSystem) : files(fileSystem) {}
  ~PairFolders();
  PairFolders(const PairFolders&) = delete;
  PairFolders& operator=(const PairFolders&) = delete;

  FileSystem& files;
  std::shared_ptr<PairFolders> up;  // several workers: the parent pair's
  Folder source;
  Folder dest;
};

// A frame of the linking walk: a folder pair, or a part of a wide folder's
// files. The kind is a field, not a type query, as it is asked three times
// for every folder.
struct LinkFrame : WalkFrame {
  explicit LinkFrame(bool filePart) : part(filePart) {}
  const bool part;
};

// A Source folder and its Dest folder. With several workers a pair's
// folders keep its parent's alive, and a pair handed to another worker
// keeps paths of its own; with one worker the paths are on the trails.
struct PairFrame : LinkFrame {
  explicit PairFrame(FileSystem& fileSystem)
      : LinkFrame(false),
        folders(std::allocate_shared<PairFolders>(PoolAllocator<PairFolders>(), fileSystem)),
        source(folders->source),
        dest(folders->dest) {}
  ~PairFrame() override;

  std::shared_ptr<PairFolders> folders;
  Folder& source;
  Folder& dest;
  Text sourcePath;  // several workers: the full paths, with their delimiters
  Text destPath;
  FolderLease sourceLease;
  FolderLease destLease;
  // The Dest folder could not be made or opened, or was lost on the way:
  // nothing more is made in it.
  Error destError;
  bool underFailed = false;  // the parent's failure line stands for this pair
  std::size_t depth = 0;     // levels below the Source folder the walk started from
  bool lost = false;         // a folder of the pair could not come back
  bool sourceOpened = false;
  bool sourceListed = false;  // the Source listing is whole
  // --one-file-system: the Source folder is another mount, left out. Its
  // Dest folder stays empty but is finished all the same.
  bool skippedMount = false;
  std::unique_ptr<Listed> listed;
  std::size_t position = 0;  // the next Source entry to take
  // One worker, while a subfolder is walked: what is left of the listings,
  // which went on to the folders below.
  ListingRest rest;
  FileCounts counts;
  // Where this pair's lines go while output is gathered; null else.
  OutputNode* out = nullptr;
  // Gathered output: the nodes of the subfolders, by the position of their
  // entries, until the part of the listing that holds them places them.
  std::vector<std::pair<std::size_t, std::unique_ptr<OutputNode>>> slots;
  // The pair's own walk and the parts of its files that other workers
  // link: whichever ends last ends the pair.
  std::atomic<unsigned> pending{1};
};

// A part of a wide folder's files, linked by another worker: the entries
// from `begin` to `end` of the pair's listing.
struct FilePart : LinkFrame {
  FilePart() : LinkFrame(true) {}

  std::shared_ptr<PairFrame> pair;
  std::size_t begin = 0;
  std::size_t end = 0;
  FileCounts counts;
  OutputNode* out = nullptr;
  FolderLease sourceLease;
  FolderLease destLease;
};

FramePtr RootPair(Walk& walk);
void OpenPair(Walk& walk, PairFrame& pair, WorkerSpace& space);
FramePtr NextInOrder(Walk& walk, PairFrame& pair, WorkerSpace& space);
FramePtr NextInParallel(Walk& walk, PairFrame& pair, WalkEngine& engine, WorkerSpace& space);
void LeavePair(Walk& walk, PairFrame& pair, WorkerSpace& space);
// The pair's own walk is through: it ends unless parts of its files are
// still being linked, in which case the last of them ends it.
void FinishPair(Walk& walk, PairFrame& pair, WorkerSpace& space);
void LinkPart(Walk& walk, FilePart& part, WorkerSpace& space);
// A part that the stopped walk never started: the last of the pair's
// shares still ends the pair, which places its subfolders' output.
void DropPart(Walk& walk, FilePart& part, WorkerSpace& space);

}  // namespace hardclone

#endif
