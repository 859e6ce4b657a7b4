#include "check_tree.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "block_pool.h"
#include "check_extras.h"
#include "mirror.h"
#include "name_index.h"
#include "ordered_output.h"
#include "tree_linker.h"
#include "walk_engine.h"

namespace hardclone {

namespace {

struct Check {
  Check(CheckContext& checkContext, const Text& sourceFolder, const Text& destFolder,
        const Text& nameOrMask, const Text& name, bool tree,
        const std::function<void(const Text&)>& lineWriter)
      : context(checkContext),
        line(lineWriter),
        output(checkContext.console),
        mask(tree ? Text() : nameOrMask),
        destName(name),
        recursive(tree),
        rules(checkContext.files.Rules()),
        exclusions(checkContext.files, checkContext.excludes),
        sourceRoot(WithTrailingDelimiter(rules, sourceFolder)),
        destRoot(WithTrailingDelimiter(rules, destFolder)) {}

  bool Stopped() const { return context.stop && context.stop(); }

  // The folder's lines are through: written once those before them are.
  void Close(OutputNode* node) {
    std::lock_guard<std::mutex> lock(mutex);
    output.Close(node);
  }

  void Fail(const Text& path, const Error& error) {
    std::lock_guard<std::mutex> lock(mutex);
    ++failed;
    if (context.fail) context.fail(path, error);
  }

  void Skipped(const Text& path) {
    std::lock_guard<std::mutex> lock(mutex);
    if (context.skipped) context.skipped(path);
  }

  CheckContext& context;
  const std::function<void(const Text&)>& line;
  // Every folder's lines in one worker's order, whatever order the
  // workers took the folders in.
  OrderedOutput output;
  Text mask;  // "" in tree mode: every entry
  Text destName;
  bool recursive;
  PathRules rules;
  Exclusions exclusions;
  Text sourceRoot;  // with their delimiters
  Text destRoot;
  FileId destRootId;  // never entered as a Source folder
  std::mutex mutex;   // a failure line at a time, and the output's writing
  std::atomic<std::uint64_t> linked{0}, split{0}, missing{0}, extra{0}, kind{0}, splitBytes{0},
      failed{0};
};

struct CheckFrame : WalkFrame {
  explicit CheckFrame(FileSystem& fileSystem) : files(fileSystem) {}
  ~CheckFrame() override {
    sourceLease.Reset();
    destLease.Reset();
    files.Close(source);
    files.Close(dest);
    for (Text* text : {&source.name, &dest.name, &sourcePath, &destPath}) SpareTexts::Give(*text);
    // The frames above go one at a time: a deep chain would end the stack.
    std::shared_ptr<CheckFrame> parent = std::move(up);
    while (parent != nullptr && parent.use_count() == 1) {
      std::shared_ptr<CheckFrame> next = std::move(parent->up);
      parent.reset();
      parent = std::move(next);
    }
  }

  FileSystem& files;
  std::shared_ptr<CheckFrame> up;  // its folders are opened through these
  // Its own full paths, with the delimiter, where it has them (the root, a
  // frame handed to another worker); else they are on its worker's trails.
  Text sourcePath;
  Text destPath;
  Folder source;
  Folder dest;
  FolderLease sourceLease;
  FolderLease destLease;
  bool opened = false;
  bool walked = false;
  OutputNode* out = nullptr;       // its lines and its subfolders' places
  std::vector<FramePtr> children;  // one worker: walked one by one, in order
  std::size_t nextChild = 0;
};

// The path from the Dest root, with the delimiter ("" at the root): a view
// of the folder's trail, so a deep folder copies no path.
std::string_view Relative(const Check& check, const CheckFrame& frame) {
  const std::size_t root = check.destRoot.size();
  return std::string_view(*frame.dest.trail).substr(root, frame.dest.length - root);
}

// Both listings of a frame, reused by its worker from folder to folder, and
// the trails that hold the paths of the chain of folders it walks.
struct Space {
  Listing source;
  Listing dest;
  NameIndex names;
  Text sourceTrail;
  Text destTrail;
};

void Enter(const PathRules& rules, Text& path, const Folder& parent, Folder& child) {
  PlaceOnTrail(path, parent.trail == &path, parent, child, Delimiter(rules));
}

class CheckTask : public WalkTask {
 public:
  CheckTask(Check& check, unsigned workers) : check_(check), spaces_(workers) {}

  void Open(WalkFrame& walkFrame, unsigned) override {
    CheckFrame& frame = Frame(walkFrame);
    const OutputTo to(frame.out);
    FileSystem& files = check_.context.files;
    Error error = files.OpenSource(frame.source, false, frame.sourceLease);
    if (error.Failed()) {
      check_.Fail(WithoutTrailingDelimiter(check_.rules, frame.source.Path()), error);
      return;
    }
    // Left out as the linking walk leaves it: nothing in it is compared.
    if (check_.context.oneFileSystem && frame.source.otherMount) {
      check_.Skipped(WithoutTrailingDelimiter(check_.rules, frame.source.Path()));
      return;
    }
    error = files.OpenDest(frame.dest, frame.destLease);
    if (error.Failed()) {
      check_.Fail(WithoutTrailingDelimiter(check_.rules, frame.dest.Path()), error);
      return;
    }
    if (frame.dest.parent == nullptr) check_.destRootId = frame.dest.id;
    frame.opened = true;
  }

  FramePtr Next(WalkFrame& walkFrame, WalkEngine& engine, unsigned worker) override {
    CheckFrame& frame = Frame(walkFrame);
    const OutputTo to(frame.out);
    if (!frame.walked) {
      frame.walked = true;
      if (frame.opened && !check_.Stopped()) Compare(frame, spaces_[worker]);
      // The folder says no more: its subfolders have their places.
      check_.Close(frame.out);
      if (!engine.Ordered()) {
        // Those handed out take paths of their own; the first stays with
        // this worker, on its trails, so a chain copies no path per level.
        for (std::size_t i = 1; i < frame.children.size(); ++i) {
          auto& child = static_cast<CheckFrame&>(*frame.children[i]);
          SpareTexts::Take(child.sourcePath);
          SpareTexts::Take(child.destPath);
          Enter(check_.rules, child.sourcePath, frame.source, child.source);
          Enter(check_.rules, child.destPath, frame.dest, child.dest);
        }
        FramePtr kept;
        if (!frame.children.empty()) {
          kept = std::move(frame.children.front());
          frame.children.erase(frame.children.begin());
          OnTrails(frame, static_cast<CheckFrame&>(*kept), spaces_[worker]);
        }
        engine.Hand(frame.children);
        return kept;
      }
    }
    if (frame.nextChild < frame.children.size() && !check_.Stopped()) {
      FramePtr next = std::move(frame.children[frame.nextChild++]);
      OnTrails(frame, static_cast<CheckFrame&>(*next), spaces_[worker]);
      return next;
    }
    return nullptr;
  }

  void Leave(WalkFrame& walkFrame, unsigned) override {
    CheckFrame& frame = Frame(walkFrame);
    frame.sourceLease.Reset();
    frame.destLease.Reset();
  }

  void Finish(WalkFrame& walkFrame, unsigned) override {
    CheckFrame& frame = Frame(walkFrame);
    frame.sourceLease.Reset();
    frame.destLease.Reset();
  }

  bool Stopped() override { return check_.Stopped(); }

 private:
  static CheckFrame& Frame(WalkFrame& frame) { return static_cast<CheckFrame&>(frame); }

  // The subfolder this worker walks next: its paths go on the trails.
  void OnTrails(CheckFrame& frame, CheckFrame& child, Space& space) {
    Enter(check_.rules, space.sourceTrail, frame.source, child.source);
    Enter(check_.rules, space.destTrail, frame.dest, child.dest);
  }

  void Say(const char* word, std::string_view rel, std::string_view name, bool folder) {
    Text line = word;
    line += ' ';
    line += rel;
    line += name;
    if (folder) line += Delimiter(check_.rules);
    check_.line(line);
  }

  // Lists both folders and judges every entry; subfolders present on both
  // sides become frames of their own.
  void Compare(CheckFrame& frame, Space& space) {
    FileSystem& files = check_.context.files;
    space.source.Clear();
    space.dest.Clear();
    Error error = files.List(frame.source, check_.mask, space.source);
    if (error.Failed()) {
      check_.Fail(WithoutTrailingDelimiter(check_.rules, frame.source.Path()), error);
      return;
    }
    if (!files.ListIds(frame.dest, space.dest)) {
      space.dest.Clear();
      error = files.List(frame.dest, Text(), space.dest);
      if (error.Failed()) {
        check_.Fail(WithoutTrailingDelimiter(check_.rules, frame.dest.Path()), error);
        return;
      }
    }
    const std::string_view rel = Relative(check_, frame);
    if (!check_.exclusions.Empty()) DropExcluded(check_.exclusions, rel, space.source.entries);
    space.names.Build(space.dest);
    std::uint64_t linked = 0, split = 0, missing = 0, kind = 0, bytes = 0, extra = 0;
    const bool verbose = check_.context.verbose;
    for (const DirEntry& source : space.source.entries) {
      const bool folder = source.kind == EntryKind::folder;
      if (folder && !check_.recursive) continue;
      // The entry as Dest should hold it: its id, and its name there.
      DirEntry entry = source;
      if (!check_.destName.empty()) entry.name = check_.destName;
      FileId sourceId = space.source.IdOf(entry);
      if (folder && check_.destRootId.known) {
        if (!sourceId.known) sourceId = files.IdentifyIn(frame.source, Text(source.name));
        if (SameFile(sourceId, check_.destRootId)) continue;  // Dest inside Source
      }
      const auto place = static_cast<std::size_t>(&source - space.source.entries.data());
      const DirEntry* present = space.names.Find(entry.name, place);
      if (present == nullptr) {
        ++missing;
        Say("missing", rel, entry.name, folder);
        continue;
      }
      space.names.Drop(*present);
      if ((present->kind == EntryKind::folder) != folder) {
        ++kind;
        Say("kind", rel, entry.name, folder);
        continue;
      }
      if (folder) {
        AddChild(frame, entry.name, sourceId, space.names.IdOf(*present));
        continue;
      }
      FileId destId = space.dest.IdOf(*present);
      if (!sourceId.known) sourceId = files.IdentifyIn(frame.source, Text(source.name));
      if (!destId.known) destId = files.IdentifyIn(frame.dest, Text(entry.name));
      if (SameFile(sourceId, destId)) {
        ++linked;
        if (verbose) Say("linked", rel, entry.name, false);
      } else {
        ++split;
        bytes += files.SizeIn(frame.dest, Text(entry.name));
        Say("split", rel, entry.name, false);
      }
    }
    // What the Source lacks: the names the loop above left in the index.
    FolderExclusions here = check_.exclusions.In(rel);
    for (const DirEntry& entry : space.dest.entries) {
      if (!check_.recursive) break;
      if (space.names.Dropped(entry)) continue;
      const bool folder = entry.kind == EntryKind::folder;
      if (here.Excludes(entry.name, folder)) continue;
      if (TemporaryNameOwner(check_.context.tempPrefix, entry.name) != 0) continue;
      if (!folder || check_.exclusions.Empty()) {
        ++extra;
        Say("extra", rel, entry.name, folder);
        continue;
      }
      // A mirror keeps what such a folder holds of the excluded names.
      for (const Text& path : ExtraPaths(files, check_.exclusions, frame.dest, rel, entry.name,
                                         check_.context.tempPrefix)) {
        ++extra;
        Say("extra", path, "", false);
      }
    }
    check_.linked += linked;
    check_.split += split;
    check_.missing += missing;
    check_.kind += kind;
    check_.splitBytes += bytes;
    check_.extra += extra;
  }

  void AddChild(CheckFrame& frame, std::string_view entryName, const FileId& sourceId,
                const FileId& destId) {
    // Its paths are made when a worker takes it.
    auto child =
        std::allocate_shared<CheckFrame>(PoolAllocator<CheckFrame>(), check_.context.files);
    child->up = std::static_pointer_cast<CheckFrame>(frame.shared_from_this());
    child->source.parent = &frame.source;
    child->dest.parent = &frame.dest;
    for (Folder* folder : {&child->source, &child->dest})
      SpareTexts::Assign(folder->name, entryName);
    child->source.id = sourceId;
    child->dest.id = destId;
    child->dest.existed = true;
    auto node = std::make_unique<OutputNode>();
    child->out = node.get();
    frame.out->Place(std::move(node));
    frame.children.push_back(std::move(child));
  }

  Check& check_;
  std::vector<Space> spaces_;
};

}  // namespace

CheckCounts CheckTree(CheckContext& context, const Text& sourceFolder, const Text& destFolder,
                      const Text& nameOrMask, const Text& destName, bool recursive,
                      const std::function<void(const Text&)>& line) {
  Check check(context, sourceFolder, destFolder, nameOrMask, destName, recursive, line);
  const unsigned workers = recursive ? std::max(1u, context.workers) : 1u;
  {
    auto root = std::make_shared<CheckFrame>(context.files);
    root->sourcePath = check.sourceRoot;
    root->destPath = check.destRoot;
    for (auto [folder, path] :
         {std::pair{&root->source, &root->sourcePath}, std::pair{&root->dest, &root->destPath}}) {
      folder->trail = path;
      folder->length = path->size();
    }
    root->out = check.output.Root();
    CheckTask task(check, workers);
    WalkEngine engine;
    engine.Run(task, std::move(root), workers);
  }
  // A stopped walk leaves folders it never took.
  check.output.CloseAll();
  CheckCounts counts;
  counts.linked = check.linked;
  counts.split = check.split;
  counts.missing = check.missing;
  counts.extra = check.extra;
  counts.kind = check.kind;
  counts.splitBytes = check.splitBytes;
  counts.failed = check.failed;
  return counts;
}

}  // namespace hardclone
