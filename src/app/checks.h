// Validation of the jobs before any work is done.
#ifndef HARDCLONE_APP_CHECKS_H
#define HARDCLONE_APP_CHECKS_H

#include <vector>

#include "operands.h"

namespace hardclone {

// Same place: equal comparison keys, or one folder or file by identity
// whatever the spelling (links, junctions, aliases of a drive or share).
bool SamePlace(FileSystem& files, const Text& a, const Text& b);

// The checks of one job in order: drives (differentVolumes), a volume that
// holds links (noLinkVolume), the same folder (sameFolder), and a Dest that
// is the Source file's own entry (sameFile). done when the job may run.
ExitCode CheckJob(FileSystem& files, const Job& job);

// The existing Dest folders that a clearing switch removes, each held open
// from its check to its removal.
struct Removals {
  std::vector<HeldFolder> held;
  // A Source or Dest folder whose final path or identity could not be read,
  // when that was the reason for removesSource.
  Text unchecked;
};

// Holds the Dest of every folder job whose Dest exists, and refuses
// (removesSource) when one is a root and the run clears, when removing any
// of them (clearing), or anything in them (a mirror), would reach the
// Source of any job, or when that cannot be known. Only a clearing run
// keeps them held; nothing after a refusal.
ExitCode PlanRemovals(FileSystem& files, const std::vector<Job>& jobs, bool clearing,
                      Removals& removals);

}  // namespace hardclone

#endif
