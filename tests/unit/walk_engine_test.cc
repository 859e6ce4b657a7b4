#include "walk_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace hardclone {
namespace {

// A tree of `fanOut` subfolders a level down to `depth`; every frame counts
// its visit. With several workers all subfolders but the first are handed.
struct Node : WalkFrame {
  int depth = 0;
  int next = 0;
};

class CountingTask : public WalkTask {
 public:
  CountingTask(int depth, int fanOut) : depth_(depth), fanOut_(fanOut) {}

  void Open(WalkFrame&, unsigned) override { ++opened; }
  FramePtr Next(WalkFrame& frame, WalkEngine& engine, unsigned) override {
    auto& node = static_cast<Node&>(frame);
    if (node.depth == depth_) return nullptr;
    if (engine.Ordered()) return node.next < fanOut_ ? Child(node, node.next++) : nullptr;
    std::vector<FramePtr> others;
    for (int i = 1; i < fanOut_; ++i) others.push_back(Child(node, i));
    engine.Hand(others);
    return Child(node, 0);
  }
  void Finish(WalkFrame&, unsigned) override { ++finished; }
  bool Stopped() override { return false; }

  std::atomic<long> opened{0};
  std::atomic<long> finished{0};

 private:
  static FramePtr Child(const Node& parent, int) {
    auto child = std::make_shared<Node>();
    child->depth = parent.depth + 1;
    return child;
  }
  int depth_;
  int fanOut_;
};

TEST(WalkEngineTest, EveryFrameOnceAndWorkersOnlyWhereFramesAreHanded) {
  struct Case {
    int depth;
    int fanOut;
    long frames;
  };
  // A chain far deeper than any stack, and a wide tree.
  const Case cases[] = {{100000, 1, 100001}, {6, 4, 5461}};
  for (const Case& c : cases) {
    for (unsigned workers : {1u, 2u, 4u}) {
      CountingTask task(c.depth, c.fanOut);
      WalkEngine engine;
      const unsigned ran = engine.Run(task, std::make_shared<Node>(), workers);
      EXPECT_EQ(task.opened.load(), c.frames) << c.fanOut << " " << workers;
      EXPECT_EQ(task.finished.load(), c.frames) << c.fanOut << " " << workers;
      // A chain hands nothing: no thread is started for it.
      if (c.fanOut == 1 || workers == 1) {
        EXPECT_EQ(ran, 1u) << workers;
      } else {
        EXPECT_GE(ran, 2u) << workers;
        EXPECT_LE(ran, workers);
      }
    }
  }
}

}  // namespace
}  // namespace hardclone
