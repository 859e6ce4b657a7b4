/*
 * Decides whether a resolved job may run. SamePlace and LiesWithin compare paths first by the file
 * system's comparison key and then by file identity. CheckJob runs the volume, link-support,
 * same-folder, same-file and clearing checks in a fixed order, and returns the first code that
 * fails or done.
 */
#include "app/checks.h"

namespace hardclone {

bool SamePlace(FileSystem& files, const Text& a, const Text& b) {
  // Equal keys settle the answer without asking the file system for identities.
  if (files.ComparisonKey(a) == files.ComparisonKey(b)) return true;
  return SameFile(files.Identify(a), files.Identify(b));
}

bool LiesWithin(FileSystem& files, const Text& inner, const Text& outer) {
  const PathRules rules = files.Rules();
  const FileId target = files.Identify(outer);
  // An outer folder that cannot be identified can contain nothing.
  if (!target.known) return false;
  Text path = files.RealPath(inner);
  // Walks from the real location of inner up through its parents, comparing each with outer. For
  // example, inner /a/b/c with outer /a matches on the third step.
  while (!path.empty()) {
    if (SameFile(files.Identify(path), target)) return true;
    Text up = ParentPath(rules, path);
    // ParentPath returns its own input at the root, which ends the walk.
    if (up == path) break;
    path = up;
  }
  return false;
}

namespace {

bool SameFileSpot(FileSystem& files, const Job& job) {
  const Source& s = job.source;
  // With no Dest name, the file would keep its own name in the same folder, so this is the same
  // spot.
  if (job.destName.empty()) return true;
  if (files.ComparisonKey(job.destName) == files.ComparisonKey(s.name)) return true;
  // A mask stands for many files, so the identity of one joined path says nothing; only the name
  // comparison above applies.
  if (s.hasWildcard) return false;
  const PathRules rules = files.Rules();
  return SameFile(files.Identify(JoinPath(rules, s.dir, s.name)),
                  files.Identify(JoinPath(rules, job.destDir, job.destName)));
}

}  // namespace

ExitCode CheckJob(FileSystem& files, const Job& job, bool clearing) {
  const Source& s = job.source;
  if (!files.SameVolume(s.dir, job.destDir)) return ExitCode::differentVolumes;
  if (!files.CanHoldLinks(s.dir)) return ExitCode::noLinkVolume;
  const bool sameFolder = SamePlace(files, s.dir, job.destDir);
  if (s.isDirectory && sameFolder) return ExitCode::sameFolder;
  if (!s.isDirectory && sameFolder && SameFileSpot(files, job)) return ExitCode::sameFile;
  // A clearing run removes Dest first. Dest lying within Source, or Source within Dest, would lose
  // Source files, so both directions are checked.
  if (s.isDirectory && clearing && files.DirectoryExists(job.destDir) &&
      (LiesWithin(files, s.dir, job.destDir) || LiesWithin(files, job.destDir, s.dir))) {
    return ExitCode::removesSource;
  }
  return ExitCode::done;
}

}  // namespace hardclone
