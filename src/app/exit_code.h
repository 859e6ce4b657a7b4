// The exit codes of the tool, as the README's table lists them.
#ifndef HARDCLONE_APP_EXIT_CODE_H
#define HARDCLONE_APP_EXIT_CODE_H

namespace hardclone {

enum class ExitCode : int {
  done = 0,
  noParameters = 1,  // never leaves the tool: it becomes `usage`
  checkDiffers = 1,  // the check found an entry not linked (or, with -m, an extra)
  noSource = 2,
  unknownOption = 2,  // POSIX: an option the tool does not know, or without its value
  badPattern = 2,     // an exclude pattern that could never match, or outside the Source
  noMaskFolder = 3,
  noSourceFile = 4,
  differentVolumes = 5,
  noLinkVolume = 6,
  unsupportedSystem = 7,
  sameFolder = 8,
  sameFile = 9,
  removesSource = 10,
  failures = 11,
  destNotNamed = 12,
  usage = 99,
  cancelled = -1,
};

inline int ToInt(ExitCode code) { return static_cast<int>(code); }

}  // namespace hardclone

#endif
