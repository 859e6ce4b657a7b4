// The Windows command line cut into parameters. Pure text rules, so the
// Windows side of the seam and the tests use the same function.
#ifndef HARDCLONE_CORE_COMMAND_WORDS_H
#define HARDCLONE_CORE_COMMAND_WORDS_H

#include <vector>

#include "text.h"

namespace hardclone {

// Splits a whole command line: characters up to 0x20 separate parameters,
// double quotes switch grouping on and off anywhere and are removed, empty
// parameters do not count. Parameter 0 (the program) is left out.
// droppedEmpty, when given, tells whether a parameter written as quotes
// alone ("") was left out.
// prog "a b"c d => [a bc, d]    prog "" d => [d], droppedEmpty
std::vector<Text> SplitCommandLine(const Text& commandLine, bool* droppedEmpty = nullptr);

}  // namespace hardclone

#endif
