// One run of the tool, from the parameter list to the exit code.
#ifndef HARDCLONE_APP_RUN_H
#define HARDCLONE_APP_RUN_H

#include "system.h"

namespace hardclone {

// The process's exit code.
int Run(const Platform& platform);

}  // namespace hardclone

#endif
