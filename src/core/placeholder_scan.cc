// The search of a Source tree for files that cannot be linked where they
// lie (cloud placeholders on Windows), made before Dest is removed.
#include "tree_linker.h"
#include "walk_engine.h"

namespace hardclone {

namespace {

struct ScanFrame : WalkFrame {
  ScanFrame(FileSystem& fileSystem) : files(fileSystem) {}
  // The lease is given up before the folder is closed.
  ~ScanFrame() override {
    lease.Reset();
    files.Close(folder);
  }

  FileSystem& files;
  Folder folder;
  FolderLease lease;
  Listing listing;
  std::size_t position = 0;
};

// One worker, depth first: a frame keeps its listing while the folders
// below it are searched.
class ScanTask : public WalkTask {
 public:
  ScanTask(LinkContext& context, const Text& root)
      : context_(context),
        rules_(context.files.Rules()),
        trail_(WithTrailingDelimiter(rules_, root)) {}

  void Open(WalkFrame& frame, unsigned) override {
    auto& scan = Frame(frame);
    // The false is passed for every folder, so each one is opened as it stands.
    Error error = context_.files.OpenSource(scan.folder, false, scan.lease);
    if (!error.Failed()) error = context_.files.List(scan.folder, Text(), scan.listing);
    if (error.Failed()) Fail(WithoutTrailingDelimiter(rules_, scan.folder.Path()), error);
  }

  FramePtr Next(WalkFrame& frame, WalkEngine&, unsigned) override {
    auto& scan = Frame(frame);
    const std::vector<DirEntry>& entries = scan.listing.entries;
    // position stays in the frame, so after a returned child's subtree is done, Next resumes at
    // the entry after it. Returning one child at a time keeps the search depth first.
    while (scan.position < entries.size()) {
      const DirEntry& entry = entries[scan.position++];
      if (entry.kind == EntryKind::folder) {
        auto child = std::make_shared<ScanFrame>(context_.files);
        Folder& folder = child->folder;
        folder.parent = &scan.folder;
        folder.name = entry.name;
        PlaceOnTrail(trail_, true, scan.folder, folder, Delimiter(rules_));
        folder.id = scan.listing.IdOf(entry);
        return child;
      }
      // Only entries that are not folders are tested. Each placeholder is reported and counted,
      // and the scan goes on.
      if (entry.placeholder)
        Fail(scan.folder.Path() + Text(entry.name), Refused(Refusal::placeholder));
    }
    return nullptr;
  }

  void Leave(WalkFrame& frame, unsigned) override { Frame(frame).lease.Reset(); }
  void Finish(WalkFrame&, unsigned) override {}
  // The scan never stops early, so every folder it can open is searched.
  bool Stopped() override { return false; }

  FramePtr Root() {
    auto root = std::make_shared<ScanFrame>(context_.files);
    // The root's path is the whole trail, which ends in a delimiter.
    root->folder.trail = &trail_;
    root->folder.length = trail_.size();
    return root;
  }
  int failed() const { return failed_; }

 private:
  static ScanFrame& Frame(WalkFrame& frame) { return static_cast<ScanFrame&>(frame); }
  void Fail(const Text& path, const Error& error) {
    ++failed_;
    context_.fail(path, error);
  }

  LinkContext& context_;
  PathRules rules_;
  Text trail_;
  int failed_ = 0;
};

}  // namespace

int ReportUnlinkable(LinkContext& context, const Text& sourceFolder) {
  ScanTask task(context, sourceFolder);
  WalkEngine engine;
  // The last argument runs the walk with one worker.
  engine.Run(task, task.Root(), 1);
  // The count includes folders that could not be opened or listed, as well as placeholders.
  return task.failed();
}

}  // namespace hardclone
