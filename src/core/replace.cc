// The replace of a name in Dest, and the temporary names it uses.
#include <string>

#include "tree_linker.h"

namespace hardclone {

namespace {

constexpr int kBusyTries = 5;  // with the pause between, about a second in all

}  // namespace

// No signal cuts this between its link and its move: the stop signals only
// ask, and the walk ends between two steps.
Error ReplaceWithLink(LinkContext& context, Folder& source, const Text& name, Folder& dest,
                      const Text& destName) {
  FileSystem& files = context.files;
  Text temp;
  Error error;
  for (int tries = 0; tries < 100; ++tries) {
    temp = context.tempStem + std::to_string(context.tempCounter++);
    error = files.Link(source, name, dest, temp);
    if (!error.IsExists()) break;
  }
  if (error.Failed()) return error;
  error = files.MoveOver(dest, temp, destName);
  // Antivirus programs and indexers hold a file open for a moment.
  for (int tries = 1; error.IsBusy() && context.pause && tries < kBusyTries; ++tries) {
    context.pause();
    error = files.MoveOver(dest, temp, destName);
  }
  // Also after success: a move onto another name of the same file changes
  // nothing, and the temporary name must not stay behind. Its own failure
  // leaves a name that the next run removes; the move's outcome is what
  // the user needs to hear.
  (void)files.RemoveFile(dest, temp);
  return error;
}

std::uint64_t TemporaryNameOwnerAfterFirst(const Text& prefix, std::string_view name) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::uint64_t id = 0;
  std::size_t at = prefix.size();
  const std::size_t idStart = at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - idStart < 19) {
    id = id * 10 + static_cast<std::uint64_t>(name[at++] - '0');
  }
  if (at == idStart || at >= name.size() || name[at] != '-') return 0;
  const std::size_t numberStart = ++at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  return at == numberStart || at != name.size() ? 0 : id;
}

}  // namespace hardclone
