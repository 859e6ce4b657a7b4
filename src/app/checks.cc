#include "checks.h"

#include <utility>

namespace hardclone {

bool SamePlace(FileSystem& files, const Text& a, const Text& b) {
  if (files.ComparisonKey(a) == files.ComparisonKey(b)) return true;
  return SameFile(files.Identify(a), files.Identify(b));
}

namespace {

// The Dest names the Source file's own entry: the same folder (checked by
// the caller) and the same name by its comparison key. Another name of the
// same file is a link that is already made, not this.
bool SameEntry(FileSystem& files, const Job& job) {
  const Source& s = job.source;
  if (job.destName.empty()) return true;  // each file keeps its name in its own folder
  if (s.hasWildcard) return false;
  return files.ComparisonKey(job.destName) == files.ComparisonKey(s.name);
}

void ReleaseAll(FileSystem& files, std::vector<HeldFolder>& held) {
  for (HeldFolder& folder : held) files.Release(folder);
  held.clear();
}

}  // namespace

ExitCode CheckJob(FileSystem& files, const Job& job) {
  const Source& s = job.source;
  if (!files.SameVolume(s.dir, job.destDir)) return ExitCode::differentVolumes;
  if (!files.CanHoldLinks(s.dir)) return ExitCode::noLinkVolume;
  const bool sameFolder = SamePlace(files, s.dir, job.destDir);
  if (s.isDirectory && sameFolder) return ExitCode::sameFolder;
  if (!s.isDirectory && sameFolder && SameEntry(files, job)) return ExitCode::sameFile;
  return ExitCode::done;
}

ExitCode PlanRemovals(FileSystem& files, const std::vector<Job>& jobs, bool clearing,
                      Removals& removals) {
  // Every Source folder, held for the climb from it.
  std::vector<HeldFolder> sources;
  for (const Job& job : jobs) {
    HeldFolder source;
    const bool held = !files.Hold(job.source.dir, source).Failed();
    const bool known = source.id.known;
    sources.push_back(std::move(source));
    if (!held || !known) {
      removals.unchecked = job.source.dir;
      ReleaseAll(files, sources);
      return ExitCode::removesSource;
    }
  }
  ExitCode code = ExitCode::done;
  for (const Job& job : jobs) {
    if (!job.source.isDirectory || !files.DirectoryExists(job.destDir)) continue;
    // A root is never removed, whatever it holds.
    if (clearing && IsRoot(files.Rules(), job.destDir)) {
      code = ExitCode::removesSource;
      break;
    }
    HeldFolder checked;
    const bool held = !files.Hold(job.destDir, checked).Failed();
    removals.held.push_back(std::move(checked));
    HeldFolder& dest = removals.held.back();
    if (!held || !dest.id.known) {
      removals.unchecked = job.destDir;  // what cannot be checked is not removed
      code = ExitCode::removesSource;
      break;
    }
    // A Source inside Dest would be removed; a Dest inside a Source holds
    // Source files, which the mirror would take for extras. Where either
    // cannot be known, nothing is removed.
    for (std::size_t i = 0; i < sources.size() && code == ExitCode::done; ++i) {
      const Within sourceIn = files.HeldWithin(sources[i], dest.id);
      const Within destIn =
          sourceIn == Within::no ? files.HeldWithin(dest, sources[i].id) : Within::no;
      if (sourceIn == Within::unknown) removals.unchecked = jobs[i].source.dir;
      if (destIn == Within::unknown) removals.unchecked = job.destDir;
      if (sourceIn != Within::no || destIn != Within::no) code = ExitCode::removesSource;
    }
    if (code != ExitCode::done) break;
  }
  ReleaseAll(files, sources);
  if (code != ExitCode::done || !clearing) ReleaseAll(files, removals.held);
  return code;
}

}  // namespace hardclone
