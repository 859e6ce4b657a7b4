// The exclude patterns, checked before anything is done.
#ifndef HARDCLONE_APP_EXCLUDE_PATTERNS_H
#define HARDCLONE_APP_EXCLUDE_PATTERNS_H

#include <vector>

#include "command_line.h"
#include "operands.h"
#include "wildcard.h"

namespace hardclone {

struct PatternRefusal {
  Text pattern;  // as the user wrote it
  PatternFault fault = PatternFault::none;
  bool outsideSource = false;  // Windows: a full path that does not lie inside the Source
};

// Windows: a full path inside the Source folder is taken relative to it,
// anchored: with Source C:\src, C:\src\cache\ => \cache\ (/ works as \).
// False, with the refusal, for the first pattern that could never match or
// a full path outside the Source. A Source that cannot be resolved leaves
// full paths to the operand checks, which refuse the run anyway.
bool CheckExcludes(const Platform& platform, const Operands& operands, std::vector<Text>& patterns,
                   PatternRefusal& refusal);

}  // namespace hardclone

#endif
