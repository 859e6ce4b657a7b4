// The decisions of a removal that works through handles (the Windows build),
// as pure rules over what the handles report, so they are tested on any host
// against fakes: what to do with each listed entry once it is open, how one
// open entry is deleted, and when a folder may go into the recycle bin.
#ifndef HARDCLONE_CORE_HANDLE_REMOVAL_H
#define HARDCLONE_CORE_HANDLE_REMOVAL_H

#include <cstdint>

#include "error.h"

namespace hardclone {

constexpr std::uint32_t kAttributeReadOnly = 0x01;  // FILE_ATTRIBUTE_READONLY
constexpr std::uint32_t kAttributeFolder = 0x10;    // FILE_ATTRIBUTE_DIRECTORY
constexpr std::uint32_t kAttributeReparse = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT

// What the parent's listing said of an entry, and what the handle opened on
// that name without following a reparse point says of itself.
struct EntryFacts {
  std::uint32_t listedAttributes = 0;
  std::uint32_t openedAttributes = 0;
  std::uint64_t listedId = 0;  // 0: the listing gave none
  std::uint64_t openedId = 0;  // 0: the handle gave none
  std::uint64_t parentVolume = 0;
  std::uint64_t openedVolume = 0;
  // The reparse data names a volume: a volume mounted in a folder, not a
  // junction or a symbolic link.
  bool volumeMount = false;
};

enum class EntryAction : std::uint8_t {
  remove,      // a file, or a link itself: deleted through its handle
  enter,       // a folder: emptied, then deleted through its handle
  leaveMount,  // another volume mounted here: reported and left
  leaveLink,   // listed as a link, but the handle is not the link itself
  changed,     // not what the listing showed: swapped meanwhile
};

// Another volume is never entered, whatever the entry looks like. A link is
// deleted only through a handle that is the link itself: a system that
// opens what a link leads to (Wine opens a Linux link's target) would
// otherwise delete the target's name.
EntryAction DecideEntry(const EntryFacts& facts);

// The steps that delete one open entry, each through that entry's handle.
class EntryDeletion {
 public:
  virtual ~EntryDeletion() = default;
  // Deletes with POSIX semantics, ignoring the read-only attribute. Sets
  // unsupported (and fails) where the system or the file system lacks that.
  virtual Error DeleteIgnoringReadOnly(bool& unsupported) = 0;
  // The older disposition: deleted when the last handle closes; false takes
  // a deletion back.
  virtual Error SetDeleted(bool deleted) = 0;
  virtual Error ReadAttributes(std::uint32_t& attributes, std::uint32_t& links) = 0;
  virtual Error WriteAttributes(std::uint32_t attributes) = 0;
};

// Deletes the entry: the newer disposition where it exists, else the older
// one with the read-only attribute cleared first. Attributes belong to the
// file, not to the name: a file that keeps another name gets its read-only
// attribute back, and when that fails it is not deleted at all.
Error DeleteOpenEntry(EntryDeletion& steps);

// -c: the recycle bin keeps a folder whole only on a fixed drive (type 3,
// DRIVE_FIXED) whose bin answers, and only when nothing inside is a link or
// another volume, which the shell would follow. Every other case is refused
// before anything goes.
Error RecycleVerdict(bool treeClean, unsigned driveType, bool binAnswers);

}  // namespace hardclone

#endif
