#include "handle_removal.h"

#include "shell_removal.h"

namespace hardclone {

EntryAction DecideEntry(const EntryFacts& facts) {
  const bool listedFolder = (facts.listedAttributes & kAttributeFolder) != 0;
  const bool openedFolder = (facts.openedAttributes & kAttributeFolder) != 0;
  if (listedFolder != openedFolder) return EntryAction::changed;
  if (facts.listedId != 0 && facts.openedId != 0 && facts.listedId != facts.openedId) {
    return EntryAction::changed;
  }
  if (facts.volumeMount || facts.openedVolume != facts.parentVolume) {
    return EntryAction::leaveMount;
  }
  const bool listedLink = (facts.listedAttributes & kAttributeReparse) != 0;
  const bool openedLink = (facts.openedAttributes & kAttributeReparse) != 0;
  if (openedLink) return EntryAction::remove;
  if (listedLink) return EntryAction::leaveLink;
  return openedFolder ? EntryAction::enter : EntryAction::remove;
}

Error DeleteOpenEntry(EntryDeletion& steps) {
  bool unsupported = false;
  Error newer = steps.DeleteIgnoringReadOnly(unsupported);
  if (!unsupported) return newer;
  std::uint32_t attributes = 0;
  std::uint32_t links = 0;
  Error error = steps.ReadAttributes(attributes, links);
  if (error.Failed()) return error;
  const bool readOnly = (attributes & kAttributeReadOnly) != 0;
  if (!readOnly) return steps.SetDeleted(true);
  error = steps.WriteAttributes(attributes & ~kAttributeReadOnly);
  if (error.Failed()) return error;
  error = steps.SetDeleted(true);
  if (!error.Failed() && links <= 1) return error;  // gone with its only name
  // Not deleted, or deleted under one of several names: the file stays.
  Error restored = steps.WriteAttributes(attributes);
  if (error.Failed()) return error;
  if (!restored.Failed()) return Success();
  // The attribute could not be given back while the file was marked for
  // deletion: take the mark back, try once more, and report the first
  // failure whatever these two give.
  (void)steps.SetDeleted(false);
  (void)steps.WriteAttributes(attributes);
  return restored;
}

Error RecycleVerdict(bool treeClean, unsigned driveType, bool binAnswers) {
  if (!treeClean) return Refused(Refusal::linkInRecycle);
  if (!CanRecycle(driveType, binAnswers)) return Refused(Refusal::noRecycleBin);
  return Success();
}

}  // namespace hardclone
