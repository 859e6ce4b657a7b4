/*
 * Records how the user wrote each job's Dest and Source folders, and turns full paths back into
 * that spelling for messages. AddSpellings is called once per job to grow one shared list, longest
 * full path first. AsWritten then uses the first entry whose folder holds the path.
 */
#include "spelling.h"

#include <algorithm>

namespace hardclone {

void AddSpellings(const PathRules& rules, const Operands& operands, const std::vector<Job>& jobs,
                  std::size_t i, std::vector<Spelling>& spellings) {
  const Job& job = jobs[i];
  const Text dest =
      operands.destGiven ? WithoutTrailingDelimiterAboveRoot(rules, operands.dest) : Text(".");
  // A folder Source among several (or with -t) goes to Dest/<its name>.
  const bool nested = job.source.isDirectory && (jobs.size() > 1 || operands.intoFolder);
  // A file job with a destName of its own has Dest naming the file itself, so only Dest's folder
  // part spells destDir: Dest out/new.txt spells it out.
  const Text destWritten = nested ? JoinPath(rules, dest, NamePart(rules, job.destDir))
                           : job.destName.empty() ? dest
                                                  : DirectoryPart(rules, dest);
  const Text& source = operands.sources[i];
  const Text sourceWritten = WithoutTrailingDelimiterAboveRoot(
      rules, job.source.isDirectory ? source : DirectoryPart(rules, source));
  spellings.push_back({job.destDir, destWritten});
  spellings.push_back({job.source.dir, sourceWritten});
  // Stable, so equal lengths keep the order they were added in. A Dest inside its Source is then
  // matched before the Source.
  std::stable_sort(spellings.begin(), spellings.end(), [](const Spelling& a, const Spelling& b) {
    return a.full.size() > b.full.size();
  });
}

Text AsWritten(const PathRules& rules, const std::vector<Spelling>& spellings, const Text& path) {
  for (const Spelling& spelling : spellings) {
    const Text folder = WithTrailingDelimiter(rules, spelling.full);
    if (path != spelling.full && path.compare(0, folder.size(), folder) != 0) continue;
    const Text rest = path.size() > folder.size() ? path.substr(folder.size()) : Text();
    // The folder itself, spelled "" or ".", shows as ".".
    if (spelling.written.empty() || spelling.written == ".") return rest.empty() ? "." : rest;
    return rest.empty() ? spelling.written : JoinPath(rules, spelling.written, rest);
  }
  return path;
}

}  // namespace hardclone
