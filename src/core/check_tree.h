// The check mode: walks a Source tree and its Dest tree side by side,
// read-only, and tells for each entry whether Dest still holds the Source
// file itself (the same volume and file id), never by size, time or content.
#ifndef HARDCLONE_CORE_CHECK_TREE_H
#define HARDCLONE_CORE_CHECK_TREE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "console.h"
#include "system.h"

namespace hardclone {

struct CheckContext {
  CheckContext(FileSystem& fileSystem, Console& lineConsole)
      : files(fileSystem), console(lineConsole) {}

  FileSystem& files;           // one that refuses every change (ReadOnlyFileSystem)
  Console& console;            // where `line` and `fail` write: gathered from the workers
  bool verbose = false;        // a line for linked entries as well
  std::vector<Text> excludes;  // skipped on both sides
  Text tempPrefix;             // the tool's own temporary names are no extras
  FailureReporter fail;        // a folder that cannot be opened or listed
  // --one-file-system: a Source folder on another mount is left out, as
  // the linking walk leaves it, with that line.
  bool oneFileSystem = false;
  std::function<void(const Text& folder)> skipped;
  unsigned workers = 1;
  std::function<bool()> stop;
};

// The verdict. Every count is of entries; a missing or other-kind folder
// counts once, whatever it holds.
struct CheckCounts {
  std::uint64_t linked = 0;
  std::uint64_t split = 0;  // a file of its own where the Source file's name should be
  std::uint64_t missing = 0;
  std::uint64_t extra = 0;       // in Dest only
  std::uint64_t kind = 0;        // a folder for a file, or a file for a folder
  std::uint64_t splitBytes = 0;  // held twice by the split files
  std::uint64_t failed = 0;      // folders that could not be opened or listed
};

// Walks with context.workers workers; each line ("split a/b.txt",
// "missing c/", "extra d.tmp", "kind e", and "linked f" when verbose) goes
// to `line`, which writes it to context.console, as does `fail`; what they
// write comes out in the order one worker walks: depth first, in listing
// order, each folder's extras after its own entries.
// Paths are relative to the Dest root; folders end in the delimiter.
// Not recursive: only the Source files matching nameOrMask, looked for
// under destName when it is given, and no extras.
CheckCounts CheckTree(CheckContext& context, const Text& sourceFolder, const Text& destFolder,
                      const Text& nameOrMask, const Text& destName, bool recursive,
                      const std::function<void(const Text&)>& line);

}  // namespace hardclone

#endif
