// The parameter list read once: the options and the operands.
#ifndef HARDCLONE_APP_COMMAND_LINE_H
#define HARDCLONE_APP_COMMAND_LINE_H

#include <cstdint>
#include <vector>

#include "exit_code.h"
#include "system.h"

namespace hardclone {

// When the status line of a long run shows.
enum class ProgressMode : std::uint8_t {
  automatic,  // standard error is a terminal and the run lasts over a second
  off,        // --quiet
  forced,     // --progress: from the start, wherever standard error goes
};

struct Options {
  bool verbose = false;  // v: the version line, then a trace of every folder and file
  bool trash = false;    // c: an existing Dest of a folder Source goes to the recycle bin first
  bool remove = false;   // d: like c, but Dest is deleted for good; c wins when both are given
  bool usage = false;    // Windows h or ?: the usage screen instead of "no Source"
  bool help = false;     // POSIX -h, --help: the usage screen, exit 0, nothing else done
  bool version = false;  // POSIX --version: the version line, exit 0
  ProgressMode progress = ProgressMode::automatic;  // POSIX -q, --quiet and --progress
  // m: a folder Source's Dest loses what the Source does not have; c and d
  // then choose how (into the recycle bin, or for good) instead of clearing.
  bool mirror = false;
  bool dryRun = false;   // n: everything checked and told, nothing changed on disk
  std::vector<Text> excludes;  // x: names (or paths from the Source) neither linked nor removed

  // An existing Dest of a folder Source is removed whole before linking.
  bool Clearing() const { return (trash || remove) && !mirror; }
};

// Begins like a switch: '-' or '/' on Windows, '-' only on POSIX, where a
// leading '/' is an absolute path.
bool LooksLikeSwitch(PathStyle style, const Text& parameter);

// Switch `letter` is present when some parameter looks like a switch and the
// rest of it equals the letter ignoring case: -v and /V match "v"; -vx does not.
bool HasSwitch(Process& process, PathStyle style, const std::vector<Text>& parameters,
               const char* letter);

// Every switch of the list, wherever it stands; /x:PATTERN (or -x:) once
// for each excluded pattern.
Options ParseOptions(Process& process, PathStyle style, const std::vector<Text>& parameters);

struct Operands {
  ExitCode code = ExitCode::done;  // or noParameters, or noSource
  std::vector<Text> sources;       // one, except on POSIX after shell expansion
  Text dest;
  bool destGiven = false;
  bool destIsFolder = false;  // POSIX: Dest ends in '/', so it names a folder
};

// Picks Source and Dest from the end of the list. Windows: only the last two
// parameters count, and 100 or more parameters take no operand. POSIX: every
// parameter before the last that is not a switch is a Source, as the shell
// expands src/*.txt into many.
Operands SelectOperands(PathStyle style, const std::vector<Text>& parameters);

// The POSIX command line, read the GNU way (getopt_long): short options may
// be combined, options stand anywhere, "--" ends them.
struct GnuReading {
  Options options;
  Operands operands;
  Text refused;               // an unknown option, or one without its value
  bool missingValue = false;  // refused lacks its value
};
GnuReading ReadGnuOptions(Process& process, PathRules rules);

// Every non-empty word that is no option: the Sources, then Dest last; one
// alone is a Source with Dest the current folder. [a, b, d/] => a, b into d
Operands SelectGnuOperands(PathRules rules, const std::vector<Text>& words);

}  // namespace hardclone

#endif
