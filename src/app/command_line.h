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
  bool dryRun = false;  // n: everything checked and told, nothing changed on disk
  // k: read-only; tells how Dest differs from Source, entry by entry
  bool check = false;
  std::vector<Text> excludes;  // x: names (or paths from the Source) neither linked nor removed
  bool stats = false;          // POSIX --stats: the summary on standard error at the end
  bool nullEnded = false;      // POSIX -0: -n lines end in NUL and show names raw
  bool oneFileSystem = false;  // POSIX --one-file-system: other mounts below Source are skipped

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
  bool intoFolder = false;    // POSIX -t: Dest is a folder that every Source goes into
  bool destIsName = false;    // POSIX -T: Dest is the name itself, never a folder to go into
  // Windows: the only parameter that spells c, d or m is Dest itself, so
  // no removal may rest on it.
  bool removalFromDest = false;
};

// Windows: whether the removal switches present are spelled by the Dest
// operand alone (parameters as read, Dest the last of them).
bool RemovalOnlyFromDest(Process& process, PathStyle style, const std::vector<Text>& parameters,
                         const Operands& operands);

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
  Text refused;                  // an unknown option, or one without its value
  bool missingValue = false;     // refused lacks its value
  std::vector<Text> candidates;  // refused is the start of each of these
  Text extra;                    // -T: the first operand beyond Source and Dest
  bool targetConflict = false;   // -t and -T both given
};
GnuReading ReadGnuOptions(Process& process, PathRules rules);

// Every word that is no option: the Sources, then Dest last; one alone is a
// Source with Dest the current folder. [a, b, d/] => a, b into d. With
// target (-t) every word is a Source and target the folder they go into.
Operands SelectGnuOperands(PathRules rules, const std::vector<Text>& words,
                           const Text* target = nullptr);

}  // namespace hardclone

#endif
