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

  void Open(WalkFrame& frame, unsigned worker) override {
    OpenPair(walk_, Pair(frame), spaces_[worker]);
  }
  FramePtr Next(WalkFrame& frame, WalkEngine& engine, unsigned worker) override {
    auto& pair = Pair(frame);
    if (engine.Ordered()) return NextInOrder(walk_, pair, spaces_[worker]);
    return NextInParallel(walk_, pair, engine, spaces_[worker]);
  }
  void Leave(WalkFrame& frame, unsigned worker) override {
    LeavePair(walk_, Pair(frame), spaces_[worker]);
  }
  void Finish(WalkFrame& frame, unsigned worker) override {
    FinishPair(walk_, Pair(frame), spaces_[worker]);
  }
  bool Stopped() override { return walk_.Stopped(); }

 private:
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
  engine.Run(task, RootPair(walk), workers);
  walk.Publish();
  return static_cast<int>(walk.failed.load());
}

}  // namespace hardclone
