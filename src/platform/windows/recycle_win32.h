// The recycle bin on Windows (internal to the Windows build): one folder or
// file moved into it by the shell's file operation, with a progress sink
// that refuses any deletion for good and hears how the item ended.
#ifndef HARDCLONE_PLATFORM_RECYCLE_WIN32_H
#define HARDCLONE_PLATFORM_RECYCLE_WIN32_H

#include "error.h"

namespace hardclone {

// Moves the path (as the user writes it, no \\?\ form) into the recycle
// bin of its volume; success only when it went there whole.
Error RecycleItem(const Text& path);

}  // namespace hardclone

#endif
