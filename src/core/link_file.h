// The steps of linking a folder pair's files, shared by the pair's own
// walk and the parts of a wide folder that other workers link: each file
// linked, replaced or found linked already, its failure line, and the
// counts and progress reports they make.
#ifndef HARDCLONE_CORE_LINK_FILE_H
#define HARDCLONE_CORE_LINK_FILE_H

#include <cstdint>
#include <string_view>

#include "link_pair.h"

namespace hardclone {

// A worker reports at its first step, then every so many steps, a folder
// counting as sixteen files: the progress line draws ten times a second at
// most, so a report per folder would take the lock for nothing.
constexpr std::uint64_t kFolderSteps = 16;
void ReportProgress(Walk& walk, const Folder& dest, WorkerTally& tally, std::uint64_t steps);

void Fail(Walk& walk, const Text& path, const Error& error);
// An item below a Dest folder that could not be made: counted, while the
// folder's own failure line stands for it, so a folder of 10,000 files
// gives one line and not 10,001.
void FailSilently(Walk& walk);
// The folder's counts go to its worker's tally.
void AddCounts(Walk& walk, FileCounts& counts);

Text Bare(Walk& walk, const Folder& folder);  // the path without its delimiter
// `near`: the place of the Source entry of that name, where the Dest
// listing most likely has it too.
const DirEntry* Find(const NameIndex* names, std::string_view name, std::size_t near);

void LinkFile(Walk& walk, PairFrame& pair, FileCounts& counts, const DirEntry& entry);
// The entries from begin to end of a pair's listing: its files linked, and
// while output is gathered its subfolders' nodes placed among their lines.
void LinkRange(Walk& walk, PairFrame& pair, std::size_t begin, std::size_t end, FileCounts& counts,
               OutputNode* out);

}  // namespace hardclone

#endif
