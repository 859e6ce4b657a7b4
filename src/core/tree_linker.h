// The tree linker: rebuilds a Source folder under Dest with real folders and
// gives every matching file a second name there by a hard link.
#ifndef HARDCLONE_CORE_TREE_LINKER_H
#define HARDCLONE_CORE_TREE_LINKER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "console.h"
#include "system.h"

namespace hardclone {

// The words of the trace, owned by the front end like every other text.
struct TraceTexts {
  Text from;             // before the Source folder's path
  Text to;               // before the Dest folder's path
  Text createDirectory;  // before the name of a folder the walk makes
  Text removed;          // "...%s": a name the mirror removes
};

// What the walk has done so far; read by the progress line.
struct WalkTally {
  std::uint64_t foldersMade = 0;
  std::uint64_t linked = 0;         // new names, and names replaced
  std::uint64_t alreadyLinked = 0;  // names that already were the Source file
  std::uint64_t failed = 0;         // failed items, those without a line of their own too
  std::uint64_t replaced = 0;       // of linked: names that stood for another file before
  std::uint64_t removed = 0;        // entries the mirror removed
  std::uint64_t bytesLinked = 0;    // the sizes of the files that gained a name
};

// Called by each worker at its first folder, then every so many folders
// and files, with the Dest folder it is in; cheap to leave unset.
// The folder's path is valid for the call only: a deep tree's paths are long,
// and most reports draw nothing.
using ProgressReporter = std::function<void(const WalkTally& tally, std::string_view destFolder)>;

struct LinkContext {
  LinkContext(FileSystem& fileSystem, Console& traceConsole)
      : files(fileSystem), console(traceConsole) {}

  FileSystem& files;
  Console& console;      // the trace goes here
  bool verbose = false;  // a trace line for every folder and file
  TraceTexts trace;
  FailureReporter fail;       // writes one failure line; never called by two workers at once
  ProgressReporter progress;  // likewise
  WalkTally tally;            // brought up to date before each progress report and at the end
  // Temporary names of the replace: prefix, process id, '-', a number.
  Text tempPrefix;
  Text tempStem;                         // the prefix with this process's id
  std::atomic<unsigned> tempCounter{0};  // shared by the workers: names stay unique
  // Whether the process that left a temporary name still runs; a name of a
  // process that is gone is removed when the walk meets it.
  std::function<bool(std::uint64_t)> processRunning;
  // Folders walked at once in tree mode, as the front end decided. With
  // more than one the workers take folders (and parts of wide folders) in
  // no fixed order.
  unsigned workers = 1;
  // Lines the walk does not write itself (the dry run's) keep the order
  // one worker would give them; the trace always does. Each folder's lines
  // are gathered and written in that order.
  bool ordered = false;
  // A mirror: once a Dest folder's entries are linked, what its Source
  // folder does not have is removed (into the recycle bin with mirrorMode).
  bool mirror = false;
  RemoveMode mirrorMode = RemoveMode::permanent;
  // Names (or paths from the Source root) that are neither linked, entered
  // nor removed.
  std::vector<Text> excludes;
  // The Source folders of every job of the run: the walk writes into none
  // of them, whichever job meets it as a Dest folder.
  std::vector<FileId> sourceRoots;
  std::function<void()> pause;  // a short wait before a busy move is tried again
  std::function<bool()> stop;   // true once the user asked the run to end
  // A Source folder on another mount than its parent is skipped with one
  // line (--one-file-system), not walked.
  bool oneFileSystem = false;
  std::function<void(const Text& folder)> skipped;  // that line; called as fail is
  // Sizes are asked for the files linked (bytesLinked): a call more per file.
  bool countBytes = false;
};

// Links the files of sourceFolder (every entry when recursive, else those
// matching nameOrMask) into destFolder, under destName when it is not empty.
// Recursive: rebuilds each folder, depth first with one worker, but never
// descends into destFolder itself; every folder it makes (and destFolder
// when destMade) gets its Source folder's attributes once its own entries
// are made. Goes on past a failed item; returns how many failed. Each
// failure is reported through context.fail, except the entries below a Dest
// folder that could not be made: they count, but the folder's own line
// stands for them. Ends early, between two items, once context.stop
// answers true.
int LinkTree(LinkContext& context, const Text& sourceFolder, const Text& destFolder,
             const Text& nameOrMask, const Text& destName, bool recursive, bool destMade = false);

// The process id in a temporary name of the tool ("<prefix><id>-<n>"), or
// 0 when the name is no such name.
// .hardclone-42-7 => 42    .hardclone-42- => 0    x.hardclone-42-7 => 0
// Asked of every Dest entry on a re-run: most differ at the first byte,
// which is compared here, without a call.
std::uint64_t TemporaryNameOwnerAfterFirst(const Text& prefix, std::string_view name);
inline std::uint64_t TemporaryNameOwner(const Text& prefix, std::string_view name) {
  if (prefix.empty() || name.empty() || name[0] != prefix[0]) return 0;
  return TemporaryNameOwnerAfterFirst(prefix, name);
}

// Walks the whole tree below sourceFolder and reports each file that cannot
// be linked where it lies (a cloud placeholder on Windows) and each folder
// that cannot be listed; returns how many. Run before Dest is removed.
int ReportUnlinkable(LinkContext& context, const Text& sourceFolder);

// Gives the Source entry the name destName in dest without ever removing
// what stands there first: a link under a temporary name, then a move over
// the old name, tried again for about a second while another program holds
// the file. The old file stays whole when anything fails.
Error ReplaceWithLink(LinkContext& context, Folder& source, const Text& name, Folder& dest,
                      const Text& destName);

}  // namespace hardclone

#endif
