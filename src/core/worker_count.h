// How many workers walk a folder tree, and how many folders they may hold
// open: decided here and nowhere else.
#ifndef HARDCLONE_CORE_WORKER_COUNT_H
#define HARDCLONE_CORE_WORKER_COUNT_H

#include <cstddef>

#include "text.h"

namespace hardclone {

// Folders the walk may hold open at once, leaving room for the rest of the
// process, for a process that may hold openFileLimit files (0: no limit).
// 0 => 65536    20000 => 14936    1024 => 704    300 => 256    100 => 76
// 20 => 9    12 => 5
std::size_t FolderBudget(std::size_t openFileLimit);

// One per processor the process may run on, at most eight; a number in
// `forced` (HARDCLONE_WORKERS) decides instead. Never more than the folder
// budget gives room for: each worker holds up to three folders at once,
// besides both roots.
unsigned WorkerCount(unsigned processors, const Text& forced, std::size_t openFileLimit);

}  // namespace hardclone

#endif
