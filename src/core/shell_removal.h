// How a removal through the Windows shell ends, by pure rules over the
// numbers the shell gives, so they are tested on any host.
#ifndef HARDCLONE_CORE_SHELL_REMOVAL_H
#define HARDCLONE_CORE_SHELL_REMOVAL_H

#include "error.h"

namespace hardclone {

// The recycle bin keeps what it is given only on a fixed drive (type 3,
// DRIVE_FIXED) whose bin answers; elsewhere (network shares, removable
// drives) the shell would delete for good and still report success.
bool CanRecycle(unsigned driveType, bool binAnswers);

// result: what the shell's file operation returned (its own values, not
// system error codes); aborted: its fAnyOperationsAborted; gone: the folder
// no longer exists afterwards. A removal that left anything says so.
Error ShellRemovalOutcome(int result, bool aborted, bool gone);

}  // namespace hardclone

#endif
