// A command line read the GNU way: short options that may be combined
// (-vd), long options (--verbose, --exclude=x), options anywhere, and "--"
// ending them, as getopt_long reads it (POSIXLY_CORRECT aside). The Windows
// tool keeps its own switch rules and never uses this.
#ifndef HARDCLONE_CORE_GNU_OPTIONS_H
#define HARDCLONE_CORE_GNU_OPTIONS_H

#include <utility>
#include <vector>

#include "text.h"

namespace hardclone {

struct GnuOption {
  const char* name;  // the long form without "--"; nullptr for a short one only
  int key;           // the short letter, or a value above 255 for a long one only
  bool argument;     // takes a value: -x VALUE, -xVALUE, --name=VALUE, --name VALUE
};

struct GnuCommandLine {
  std::vector<std::pair<int, Text>> options;  // key and value, in the order given
  std::vector<Text> operands;                 // the rest, in order
  Text refused;                               // the option as written that stopped the reading
  bool missingArgument = false;               // refused lacks its value (else it is unknown)
  // A long option written as the start of several: their names, "--" first.
  std::vector<Text> candidates;
};

// Reads parameters (without the program's own name) against table.
// [-vd, src, --, -x, dst] => options v, d; operands src, -x, dst
// [--frob, src] => refused "--frob"    [-vz] => refused "-z"
// [--ver] with verbose and version => refused "--ver", candidates both
GnuCommandLine ReadGnuCommandLine(const std::vector<Text>& parameters,
                                  const std::vector<GnuOption>& table);

}  // namespace hardclone

#endif
