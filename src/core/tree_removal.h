// Removing from Dest when names are excluded: an excluded name is never
// removed at any depth, and a folder that holds one is emptied of
// everything else and kept. Where nothing excluded lies below, the file
// system removes the entry whole, as it does without exclusions.
#ifndef HARDCLONE_CORE_TREE_REMOVAL_H
#define HARDCLONE_CORE_TREE_REMOVAL_H

#include "mirror.h"
#include "system.h"

namespace hardclone {

enum class RemovalOutcome {
  removed,  // the entry is gone
  kept,     // it holds an excluded name: emptied of everything else
  failed,   // something stays that should have gone; each failure reported
};

// Removes the folder `name` of the open Dest folder `dest` (which the
// caller does not lease), keeping every excluded name below it. rel: the
// Source path of dest ("" or with its delimiter).
RemovalOutcome RemoveFolderKeeping(FileSystem& files, Folder& dest, const Text& name,
                                   RemoveMode mode, const Exclusions& exclusions, const Text& rel,
                                   const FailureReporter& report);

// Removes a held Dest (whose Source path is "") as RemoveHeld does, but
// when it holds an excluded name it is emptied of everything else and kept.
RemovalOutcome RemoveHeldKeeping(FileSystem& files, HeldFolder& held, RemoveMode mode,
                                 const Exclusions& exclusions, const FailureReporter& report);

}  // namespace hardclone

#endif
