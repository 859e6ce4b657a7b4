// Paths shown as the user wrote the operands: a failure below a Dest written
// "out" names out/c1/f, not /home/user/out/c1/f.
#ifndef HARDCLONE_APP_SPELLING_H
#define HARDCLONE_APP_SPELLING_H

#include <vector>

#include "operands.h"

namespace hardclone {

// A full folder and the way the user wrote it ("" or "." for the current
// folder, whose entries then show bare).
struct Spelling {
  Text full;
  Text written;
};

// The Dest and Source folders of job i, each with its spelling, kept so
// that the most specific folder comes first (a Dest inside its Source).
void AddSpellings(const PathRules& rules, const Operands& operands, const std::vector<Job>& jobs,
                  std::size_t i, std::vector<Spelling>& spellings);

// The path in the spelling of the first folder that holds it; other paths
// stay full. [/w/out => out] /w/out/c1/f => out/c1/f    [/w => .] /w/f => f
Text AsWritten(const PathRules& rules, const std::vector<Spelling>& spellings, const Text& path);

}  // namespace hardclone

#endif
