#include "walk_engine.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "block_pool.h"

namespace hardclone {

// Depth first: the frames on the way down wait on the stack, each at the
// position of the subfolder being walked.
void WalkEngine::WalkInOrder(WalkTask& task, FramePtr root) {
  std::vector<FramePtr> chain;
  task.Open(*root, 0);
  chain.push_back(std::move(root));
  while (!chain.empty()) {
    WalkFrame& frame = *chain.back();
    FramePtr child = task.Next(frame, *this, 0);
    if (child != nullptr) {
      task.Leave(frame, 0);
      task.Open(*child, 0);
      chain.push_back(std::move(child));
      continue;
    }
    task.Finish(frame, 0);
    chain.pop_back();
  }
}

void WalkEngine::Chain(WalkTask& task, FramePtr frame, unsigned worker) {
  while (frame != nullptr) {
    if (task.Stopped()) {
      task.Drop(*frame, worker);
      return;
    }
    task.Open(*frame, worker);
    FramePtr kept = task.Next(*frame, *this, worker);
    task.Finish(*frame, worker);
    frame = std::move(kept);  // the parent goes unless frames below hold it
  }
}

void WalkEngine::Hand(std::vector<FramePtr>& frames) {
  if (frames.empty()) return;
  unsigned first = 0;
  unsigned more = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reversed: the first given is taken first.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) stack_.push_back(std::move(*it));
    // A worker more for each frame waiting, up to the number asked for.
    more = static_cast<unsigned>(std::min<std::size_t>(workers_ - started_, stack_.size()));
    first = started_;
    started_ += more;
  }
  frames.clear();
  changed_.notify_all();
  for (unsigned i = 0; i < more; ++i) Start(first + i);
}

// Workers start once there is work for them: a chain, which hands nothing
// out, runs on one thread. (Once a second thread shares the descriptor
// table, Linux waits for a grace period each time the table grows, a
// few milliseconds each on a deep walk.)
void WalkEngine::Start(unsigned worker) {
  try {
    std::thread thread([this, worker] {
      Work(*task_, worker);
      ReleaseSpares();  // what the thread kept would be lost with it
    });
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.push_back(std::move(thread));
  } catch (const std::system_error&) {
    // The workers there are finish the walk.
  }
}

void WalkEngine::Work(WalkTask& task, unsigned worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !stack_.empty() || busy_ == 0; });
    if (stack_.empty()) return;
    FramePtr frame = std::move(stack_.back());
    stack_.pop_back();
    ++busy_;
    lock.unlock();
    Chain(task, std::move(frame), worker);
    lock.lock();
    if (--busy_ == 0 && stack_.empty()) changed_.notify_all();
  }
}

unsigned WalkEngine::Run(WalkTask& task, FramePtr root, unsigned workers) {
  ordered_ = workers <= 1;
  if (ordered_) {
    WalkInOrder(task, std::move(root));
    return 1;
  }
  task_ = &task;
  workers_ = workers;
  started_ = 1;
  stack_.push_back(std::move(root));
  Work(task, 0);
  // Every worker was started by a busy one, so before the walk could end.
  for (std::thread& thread : threads_) thread.join();
  const auto ran = static_cast<unsigned>(threads_.size()) + 1;
  threads_.clear();
  return ran;
}

}  // namespace hardclone
