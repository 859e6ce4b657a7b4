// Removing from Dest: one walk with a stack of its own, through the file
// system's removal steps, never following a link and never entering
// another mount. When names are excluded, an excluded name is never
// removed at any depth, and a folder that holds one is emptied of
// everything else and kept.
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

// Removes the entry `name` of the Dest folder `dest`, which the caller
// leases, whatever it is, with everything below it: into the recycle bin
// or for good. Every failure is reported. With `exclusions` (rel: the
// Source path of dest), a name below that they take, made or swapped in
// since the caller looked, is left with the folders that hold it (kept).
RemovalOutcome RemoveWhole(FileSystem& files, Folder& dest, const Text& name, RemoveMode mode,
                           const FailureReporter& report, const Exclusions* exclusions = nullptr,
                           const Text& rel = Text());

// Removes the held folder (whose Source path is "") with everything in it,
// as RemoveWhole does.
RemovalOutcome RemoveHeldWhole(FileSystem& files, HeldFolder& held, RemoveMode mode,
                               const FailureReporter& report,
                               const Exclusions* exclusions = nullptr);

// Removes the folder `name` of the open Dest folder `dest` (which the
// caller does not lease), keeping every excluded name below it. rel: the
// Source path of dest ("" or with its delimiter).
RemovalOutcome RemoveFolderKeeping(FileSystem& files, Folder& dest, const Text& name,
                                   RemoveMode mode, const Exclusions& exclusions, const Text& rel,
                                   const FailureReporter& report);

// Removes a held Dest (whose Source path is "") as RemoveHeldWhole does, but
// when it holds an excluded name it is emptied of everything else and kept.
RemovalOutcome RemoveHeldKeeping(FileSystem& files, HeldFolder& held, RemoveMode mode,
                                 const Exclusions& exclusions, const FailureReporter& report);

}  // namespace hardclone

#endif
