// The one walk of the tool: linking, the dry run, the placeholder scan and
// the check all go through it. It keeps its own stack, so nothing recurses
// per folder level and a chain of 100,000 folders costs memory, not stack.
//
// A frame is one folder (or folder pair) and the position in its listing.
// With one worker the walk is depth first in listing order: a frame that
// meets a subfolder is left where it stands, the subfolder is walked, and
// the frame goes on after it, so the trace keeps today's order. With
// several workers a frame hands its subfolders to the shared stack and
// keeps one for its own worker, which goes on with it once the frame is
// through, so a chain stays with one worker; the other workers start once
// frames wait for them.
#ifndef HARDCLONE_CORE_WALK_ENGINE_H
#define HARDCLONE_CORE_WALK_ENGINE_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hardclone {

class WalkFrame : public std::enable_shared_from_this<WalkFrame> {
 public:
  virtual ~WalkFrame() = default;
};
using FramePtr = std::shared_ptr<WalkFrame>;

class WalkEngine;

// What a walk does at each frame. Calls for one frame come from one worker
// at a time; `worker` numbers the worker (0 .. workers-1) for state it keeps.
class WalkTask {
 public:
  virtual ~WalkTask() = default;
  // The frame's first visit: open and list.
  virtual void Open(WalkFrame& frame, unsigned worker) = 0;
  // Goes on through the frame's entries. Returns the subfolder to walk
  // next with this worker (one worker: before the frame goes on; several:
  // once the frame is through), or null. With several workers the other
  // subfolders go to engine.Hand().
  virtual FramePtr Next(WalkFrame& frame, WalkEngine& engine, unsigned worker) = 0;
  // Called when Next gave a subfolder: with one worker the frame waits for
  // it and is left unleased meanwhile, so deep chains can park it.
  virtual void Leave(WalkFrame&, unsigned) {}
  // The frame is through.
  virtual void Finish(WalkFrame& frame, unsigned worker) = 0;
  // Several workers: a frame handed out and taken once the walk was to
  // end, so never opened. What waits for it is let go here.
  virtual void Drop(WalkFrame&, unsigned) {}
  // True once the walk is to end: no frame is started after that.
  virtual bool Stopped() = 0;
};

class WalkEngine {
 public:
  // Walks from root with that many workers (the calling thread is one).
  // Returns how many ran: fewer when the system gives no more threads.
  unsigned Run(WalkTask& task, FramePtr root, unsigned workers);

  // Frames for other workers, taken in the order given.
  void Hand(std::vector<FramePtr>& frames);
  bool Ordered() const { return ordered_; }

 private:
  void WalkInOrder(WalkTask& task, FramePtr root);
  void Work(WalkTask& task, unsigned worker);
  // One frame and the subfolders it keeps for this worker.
  void Chain(WalkTask& task, FramePtr frame, unsigned worker);
  void Start(unsigned worker);

  bool ordered_ = true;
  WalkTask* task_ = nullptr;
  unsigned workers_ = 1;  // asked for
  unsigned started_ = 1;  // so far, the calling thread with them
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FramePtr> stack_;  // last in, first out: the walk stays deep
  unsigned busy_ = 0;            // workers on a frame; none and no frames: done
};

}  // namespace hardclone

#endif
