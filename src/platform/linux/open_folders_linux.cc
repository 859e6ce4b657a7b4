// The walk's open folders within the descriptor budget: each is pinned
// (never parked) while there is room for it, or tracked from oldest to
// newest; when the tracked ones pass the budget, the shallowest one nobody
// holds is parked (closed) and comes back by name when it is used again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "file_system_linux.h"
#include "process_posix.h"

namespace hardclone {

namespace {
using NodeBlocks = SpareBlocks<sizeof(FolderNode), alignof(FolderNode)>;
}  // namespace

void* FolderNode::operator new(std::size_t) { return NodeBlocks::Take(); }

void FolderNode::operator delete(void* node) { NodeBlocks::Give(node); }

std::unique_ptr<FolderNode> NewNode() { return std::make_unique<FolderNode>(); }

void LinuxFileSystem::Track(FolderNode& node) {
  if (node.tracked) return;
  node.tracked = true;
  node.older = newest_;
  node.newer = nullptr;
  (newest_ != nullptr ? newest_->newer : oldest_) = &node;
  newest_ = &node;
  if (++openFolders_ <= maxOpenFolders_ - maxPinned_) return;
  ParkOne(&node);
}

// Parks the shallowest folder that is not a root, that nobody holds and
// that is not `keep`; it comes back when a folder below it closes or it is
// leased again. False when there is none.
bool LinuxFileSystem::ParkOne(const FolderNode* keep) {
  for (FolderNode* open = oldest_; open != nullptr; open = open->newer) {
    if (open->folder->parent == nullptr || open->holds > 0 || open == keep) continue;
    // An id known only from a listing is read now: the folder comes back
    // only as the one that was open.
    struct stat st;
    if (!open->idRead && fstat(open->fd, &st) == 0) {
      open->id = IdOf(st);
      open->idRead = true;
    }
    close(open->fd);
    open->fd = -1;
    Untrack(*open);
    return true;
  }
  return false;
}

void LinuxFileSystem::Untrack(FolderNode& node) {
  if (!node.tracked) return;
  node.tracked = false;
  (node.older != nullptr ? node.older->newer : oldest_) = node.newer;
  (node.newer != nullptr ? node.newer->older : newest_) = node.older;
  node.older = nullptr;
  node.newer = nullptr;
  --openFolders_;
}

// Parked folders come back from their nearest open ancestor, downwards, by
// name and without following links, and only as the folders they were.
// Only the folder opened through is held on the way: the levels above it
// may be parked again, so a long parked chain comes back within the budget.
Error LinuxFileSystem::Reopen(Folder& folder) {
  std::vector<Folder*> parked;
  Folder* at = &folder;
  for (; at->node != nullptr && at->node->fd < 0; at = at->parent) {
    if (at->node->lost || at->parent == nullptr) return PosixError(ESTALE);
    parked.push_back(at);
  }
  if (at->node == nullptr) return PosixError(EBADF);
  if (parked.empty()) return Success();
  FolderNode* holding = at->node;
  ++holding->holds;
  Error error;
  for (auto it = parked.rbegin(); it != parked.rend(); ++it) {
    Folder& next = **it;
    const int fd = OpenParked(next);
    struct stat st;
    if (fd < 0 && IsShortOfResources(errno)) {
      // Not the folder's fault: it stays parked, to come back later.
      error = PosixError(errno);
      break;
    }
    if (fd < 0 || fstat(fd, &st) != 0 || !SameFile(IdOf(st), next.node->id)) {
      if (fd >= 0) close(fd);
      next.node->lost = true;
      error = PosixError(ESTALE);
      break;
    }
    next.node->fd = fd;
    next.node->idRead = true;
    ++next.node->holds;
    --holding->holds;
    holding = next.node;
    Track(*next.node);
  }
  --holding->holds;
  return error;
}

// A parked folder opened through its open parent; when descriptors run
// short, once more after parking another folder (the caller holds mutex_).
int LinuxFileSystem::OpenParked(Folder& folder) {
  const int parent = folder.parent->node->fd;
  return OpenTwice(
      [&] { return openat(parent, folder.name.c_str(), kDirFlags | O_NOFOLLOW); },
      [&](int number) { return IsShortOfResources(number) && ParkOne(folder.parent->node); });
}

// An opening refused for want of descriptors: the budget counts only the
// walk's folders, so a few more may be open than it allows for. A folder
// nobody holds is parked to make room; true when the opening is worth
// trying again.
bool LinuxFileSystem::MadeRoom(int number) {
  if (!IsShortOfResources(number)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return ParkOne(nullptr);
}

void LinuxFileSystem::SetFolderBudget(std::size_t folders) {
  constexpr std::size_t kPinFrom = 64;
  maxOpenFolders_ = folders < 5 ? 5 : folders;
  maxPinned_ = maxOpenFolders_ >= kPinFrom ? maxOpenFolders_ / 2 : 0;
}

bool LinuxFileSystem::Pin() {
  std::size_t now = pinned_.load(std::memory_order_relaxed);
  while (now < maxPinned_) {
    if (pinned_.compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

Error LinuxFileSystem::Borrow(Folder& folder, int& fd) {
  if (folder.node != nullptr && folder.node->pinned) {
    ++folder.node->holds;
    fd = folder.node->fd;
    return Success();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Error error = Reopen(folder);
  if (error.Failed()) return error;
  ++folder.node->holds;
  fd = folder.node->fd;
  return Success();
}

// The parent given back, the folder taken on: a pinned folder without the
// mutex, a tracked one with it.
Error LinuxFileSystem::Adopt(Folder& folder, int fd, FolderLease& lease) {
  const int number = errno;
  if (fd >= 0) {
    folder.node->parentPinned = folder.parent == nullptr || folder.parent->node->pinned;
  }
  if (folder.parent != nullptr) LetGo(*folder.parent);
  if (fd < 0) return PosixError(number);
  folder.node->fd = fd;
  folder.node->holds = 1;
  if (Pin()) {
    folder.node->pinned = true;
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    Track(*folder.node);
  }
  lease = Grant(folder);
  return Success();
}

Error LinuxFileSystem::Lease(Folder& folder, FolderLease& lease) {
  int fd = -1;
  Error error = Borrow(folder, fd);
  if (!error.Failed()) lease = Grant(folder);
  return error;
}

// A lease, or a borrowed parent, given back without the mutex: a folder is
// parked, with the mutex held, only once nobody holds it.
void LinuxFileSystem::LetGo(Folder& folder) {
  if (folder.node == nullptr) return;
  int held = folder.node->holds.load();
  while (held > 0 && !folder.node->holds.compare_exchange_weak(held, held - 1)) {
  }
}

void LinuxFileSystem::Close(Folder& folder) {
  if (folder.node == nullptr) return;
  // Whatever other workers did through the folder came before they gave
  // it back: read with acquire, their last hold orders it before the close.
  folder.node->holds.load(std::memory_order_acquire);
  // Neither it nor its parent can be parked: nothing to lock for.
  if (folder.node->pinned && folder.node->parentPinned) {
    std::unique_ptr<FolderNode> node(folder.node);
    folder.node = nullptr;
    pinned_.fetch_sub(1, std::memory_order_relaxed);
    close(node->fd);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  std::unique_ptr<FolderNode> node(folder.node);
  folder.node = nullptr;
  if (node->pinned) pinned_.fetch_sub(1, std::memory_order_relaxed);
  if (node->fd < 0) return;
  // A pinned parent is never parked, and its record is not read: it may be
  // closing on another worker.
  FolderNode* up = folder.parent != nullptr && !node->parentPinned ? folder.parent->node : nullptr;
  const bool parked = up != nullptr && up->fd < 0 && !up->lost;
  // The parent comes back through "..", which costs no path: checked
  // against the id it had, or left parked, to be opened by name when used.
  const int upFd = parked ? openat(node->fd, "..", kDirFlags | O_NOFOLLOW) : -1;
  // The folder goes before its parent comes back, so the parent takes its
  // place in the budget and parks nothing that the walk still needs.
  Untrack(*node);
  const int fd = node->fd;
  if (!parked) {
    lock.unlock();  // the other workers need not wait for the close
    close(fd);
    return;
  }
  close(fd);
  TakeBack(*up, upFd);
}

void LinuxFileSystem::TakeBack(FolderNode& up, int upFd) {
  if (upFd < 0) return;
  struct stat st;
  if (fstat(upFd, &st) == 0 && SameFile(IdOf(st), up.id)) {
    up.fd = upFd;
    up.idRead = true;
    Track(up);
  } else {
    close(upFd);
  }
}

}  // namespace hardclone
