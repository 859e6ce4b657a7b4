// Resolving the operands into folders and names.
#ifndef HARDCLONE_APP_OPERANDS_H
#define HARDCLONE_APP_OPERANDS_H

#include "command_line.h"
#include "exit_code.h"
#include "report.h"
#include "system.h"

namespace hardclone {

struct Source {
  Text dir;   // full path, no trailing delimiter unless a root (C:\)
  Text name;  // file name or mask; "" for a folder
  bool isDirectory = false;
  bool hasWildcard = false;
};

// One linking job: a resolved Source and where its links go.
struct Job {
  Source source;
  Text destDir;   // full path, no trailing delimiter unless a root (C:\)
  Text destName;  // "" keeps each Source file's name
};

// Expands, makes a full path and classifies the Source parameter. Returns
// done, noMaskFolder or noSourceFile.
ExitCode ResolveSource(const Platform& platform, const Text& parameter, Source& source);

// A mask Source matches at least one file of its folder.
bool MaskMatchesAFile(FileSystem& files, const Source& source);

// The Dest text: one trailing delimiter removed, expanded, made a full path;
// the current directory when Dest was omitted.
Text DestText(const Platform& platform, const Text& parameter, bool given);

enum class DestKind { folder, file, cancelled };

// Whether a given Dest is a folder or a file for a file or mask Source,
// asking the user when nothing else tells.
DestKind ClassifyDest(const Platform& platform, const Voice& voice, const Source& source,
                      const Text& work);

// Fills job.destDir and job.destName. Returns false when the user cancelled.
// intoFolder: several Sources, so Dest is a folder and a folder Source is
// rebuilt under Dest/<its name>. A Dest that ends in '/' on POSIX is a
// folder without asking.
bool PlaceDest(const Platform& platform, const Voice& voice, const Text& work,
               const Operands& operands, bool intoFolder, Job& job);

}  // namespace hardclone

#endif
