// Validation of a job before any work is done.
#ifndef HARDCLONE_APP_CHECKS_H
#define HARDCLONE_APP_CHECKS_H

#include "app/operands.h"

namespace hardclone {

// Same place: equal comparison keys, or one folder or file by identity
// whatever the spelling (links, junctions, aliases of a drive or share).
bool SamePlace(FileSystem& files, const Text& a, const Text& b);

// inner is outer or lies somewhere below it, by real location.
bool LiesWithin(FileSystem& files, const Text& inner, const Text& outer);

// The checks in order: drives (differentVolumes), a volume that holds links
// (noLinkVolume), the same folder or file, and with a clearing switch a
// Dest whose removal would reach the Source (removesSource). done when the
// job may run.
ExitCode CheckJob(FileSystem& files, const Job& job, bool clearing);

}  // namespace hardclone

#endif
