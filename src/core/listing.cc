#include <algorithm>
#include <cstring>

#include "system.h"

namespace hardclone {

namespace {

// The first block suits a folder of a dozen names; each next one is twice
// as large, up to a size where one more block costs nothing.
constexpr std::size_t kFirstBlock = 256;
constexpr std::size_t kLargestBlock = 1024 * 1024;

}  // namespace

void Listing::NewBlock(std::size_t need) {
  const std::size_t next = blockSize_ == 0 ? kFirstBlock : std::min(2 * blockSize_, kLargestBlock);
  blockSize_ = std::max(need, next);
  blocks_.push_back(std::unique_ptr<char[]>(new char[blockSize_]));
  free_ = blocks_.back().get();
  left_ = blockSize_;
}

void Listing::Clear() {
  entries.clear();
  volume = 0;
  if (blocks_.empty()) return;
  if (blocks_.size() > 1) {
    blocks_.front() = std::move(blocks_.back());
    blocks_.resize(1);
  }
  free_ = blocks_.front().get();
  left_ = blockSize_;
}

}  // namespace hardclone
