// How a move into the recycle bin ends, by pure rules over what the shell's
// file operation and its progress sink reported for the one item, so they
// are tested on any host. The bin is the only outcome allowed: an item the
// shell would delete for good is refused before it goes, and one it deleted
// for good all the same is told as a failure.
#ifndef HARDCLONE_CORE_RECYCLE_OUTCOME_H
#define HARDCLONE_CORE_RECYCLE_OUTCOME_H

#include <cstdint>

#include "error.h"

namespace hardclone {

// The shell's results are HRESULTs, kept as their 32 bits.
struct RecycleReport {
  // The first failure of the steps that set the operation up (making it,
  // its flags, the item, queueing the deletion); 0 when all went.
  std::uint32_t setup = 0;
  // The shell's item names another path than the one asked for: the shell
  // reads names its own way (it drops a trailing dot or blank).
  bool otherItem = false;
  std::uint32_t perform = 0;  // what running the operation returned
  bool announced = false;     // the sink heard of the item before its deletion
  // Its flags then asked for the bin (TSF_DELETE_RECYCLE_IF_POSSIBLE);
  // without it the shell meant to delete for good, and the sink refused.
  bool binOffered = false;
  bool finished = false;     // the sink heard how the deletion ended
  std::uint32_t result = 0;  // that deletion's own result
  bool recycled = false;     // the shell named the item's new place in the bin
  bool gone = false;         // the path no longer exists afterwards
};

// Success only when the item went into the bin whole.
Error RecycleOutcome(const RecycleReport& report);

// An HRESULT as an error: a system error number where it carries one.
Error ResultError(std::uint32_t result);

}  // namespace hardclone

#endif
