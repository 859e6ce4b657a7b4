#include "worker_count.h"

#include <algorithm>

namespace hardclone {

std::size_t FolderBudget(std::size_t openFileLimit) {
  // A chain parks a folder per level once the budget is spent, so the walk
  // takes what the limit allows, less a reserve for the removals' own
  // folders (a few dozen per worker), attributes and the trash.
  constexpr std::size_t kMost = 65536;
  if (openFileLimit == 0) return kMost;
  if (openFileLimit > 280) {
    const std::size_t reserve = 64 + openFileLimit / 4;
    return std::clamp<std::size_t>(openFileLimit - reserve, 256, kMost);
  }
  // Under a small limit the standard streams and the held Dest take their
  // share first; five folders is the least the walk can go on with. A
  // larger limit never gives a smaller budget.
  if (openFileLimit > 32) return openFileLimit - 24;
  return openFileLimit > 12 ? std::min<std::size_t>(openFileLimit - 7, 9) : 5;
}

unsigned WorkerCount(unsigned processors, const Text& forced, std::size_t openFileLimit) {
  unsigned workers = std::clamp(processors, 1u, 8u);
  if (!forced.empty() && forced.size() <= 3 &&
      std::all_of(forced.begin(), forced.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    workers = std::max(1u, static_cast<unsigned>(std::stoul(forced)));
  }
  const std::size_t budget = FolderBudget(openFileLimit);
  const std::size_t room = budget < 8 ? 1 : (budget - 2) / 3;
  return static_cast<unsigned>(std::min<std::size_t>(workers, room));
}

}  // namespace hardclone
