#include "tree_linker.h"

#include <memory>
#include <mutex>

#include "link_pair.h"
#include "walk_engine.h"

namespace hardclone {

namespace {

// Linking as a task of the walk engine: a frame is a folder pair.
class LinkTask : public WalkTask {
 public:
  LinkTask(Walk& walk, unsigned workers) : walk_(walk), spaces_(workers) {
    for (unsigned i = 0; i < workers; ++i) spaces_[i].tally = &walk.tallies[i];
  }

  // A part of a wide folder's files is linked whole at its first visit.
  void Open(WalkFrame& frame, unsigned worker) override {
    if (IsPart(frame)) {
      LinkPart(walk_, static_cast<FilePart&>(frame), spaces_[worker]);
      return;
    }
    auto& pair = Pair(frame);
    const OutputTo to(pair.out);
    OpenPair(walk_, pair, spaces_[worker]);
  }
  FramePtr Next(WalkFrame& frame, WalkEngine& engine, unsigned worker) override {
    if (IsPart(frame)) return nullptr;
    auto& pair = Pair(frame);
    if (engine.Ordered()) return NextInOrder(walk_, pair, spaces_[worker]);
    const OutputTo to(pair.out);
    return NextInParallel(walk_, pair, engine, spaces_[worker]);
  }
  void Leave(WalkFrame& frame, unsigned worker) override {
    LeavePair(walk_, Pair(frame), spaces_[worker]);
  }
  void Finish(WalkFrame& frame, unsigned worker) override {
    if (IsPart(frame)) return;
    FinishPair(walk_, Pair(frame), spaces_[worker]);
  }
  void Drop(WalkFrame& frame, unsigned worker) override {
    if (IsPart(frame)) DropPart(walk_, static_cast<FilePart&>(frame), spaces_[worker]);
  }
  bool Stopped() override { return walk_.Stopped(); }

 private:
  static bool IsPart(WalkFrame& frame) { return static_cast<LinkFrame&>(frame).part; }
  static PairFrame& Pair(WalkFrame& frame) { return static_cast<PairFrame&>(frame); }

  Walk& walk_;
  std::vector<WorkerSpace> spaces_;
};

}  // namespace

int LinkTree(LinkContext& context, const Text& sourceFolder, const Text& destFolder,
             const Text& nameOrMask, const Text& destName, bool recursive, bool destMade) {
  const unsigned workers = recursive ? std::max(1u, context.workers) : 1u;
  Walk walk(context, sourceFolder, destFolder, nameOrMask, destName, recursive, destMade, workers);
  LinkTask task(walk, workers);
  WalkEngine engine;
  FramePtr root = RootPair(walk);
  // Several workers keep one worker's order of the output by gathering it.
  std::unique_ptr<OrderedOutput> output;
  if (workers > 1 && (context.ordered || context.verbose)) {
    output = std::make_unique<OrderedOutput>(context.console);
    walk.output = output.get();
    static_cast<PairFrame&>(*root).out = output->Root();
  }
  engine.Run(task, std::move(root), workers);
  // A stopped walk leaves folders it never took: what the others gathered
  // is written all the same.
  if (output != nullptr) output->CloseAll();
  walk.Publish();
  return static_cast<int>(walk.failed.load());
}

}  // namespace hardclone
