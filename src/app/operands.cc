#include "operands.h"

#include "texts.h"

namespace hardclone {

ExitCode ResolveSource(const Platform& platform, const Text& parameter, Source& source) {
  FileSystem& files = platform.files;
  const PathRules rules = files.Rules();
  const Text expanded = platform.process.ExpandEnvironment(parameter);
  const Text work = files.FullPath(expanded);
  if (files.DirectoryExists(work)) {
    source.dir = WithoutTrailingDelimiterAboveRoot(rules, work);
    source.isDirectory = true;
    return ExitCode::done;
  }
  const Text folder = DirectoryPart(rules, work);
  source.dir = WithoutTrailingDelimiterAboveRoot(rules, folder);
  source.name = NamePart(rules, work);
  // The Windows full path drops a name's trailing dots and spaces, which a
  // mask needs: *. is every name without an extension, not every name.
  const Text typed = NamePart(rules, expanded);
  if (HasWildcard(typed) && typed.compare(0, source.name.size(), source.name) == 0 &&
      typed.find_first_not_of(". ", source.name.size()) == Text::npos) {
    source.name = typed;
  }
  if (HasWildcard(source.name)) {
    source.hasWildcard = true;
    return files.DirectoryExists(folder) ? ExitCode::done : ExitCode::noMaskFolder;
  }
  return files.FileExists(work) ? ExitCode::done : ExitCode::noSourceFile;
}

Text DestText(const Platform& platform, const Text& parameter, bool given) {
  Process& process = platform.process;
  const PathRules rules = platform.files.Rules();
  // A root keeps its delimiter: Y: alone would be drive Y's current folder.
  Text work =
      WithoutTrailingDelimiterAboveRoot(rules, given ? parameter : process.CurrentDirectory());
  return platform.files.FullPath(process.ExpandEnvironment(work));
}

namespace {

DestKind Ask(const Voice& voice, const Text& work) {
  voice.Problem(Format(voice.Say(voice.gnu ? kGnuQuestionTarget : kQuestionTarget), {work}));
  voice.ProblemRaw(voice.Say(voice.gnu ? kGnuQuestionChoice : kQuestionChoice));
  for (;;) {
    char c = 26;  // end of input and read failures count as Ctrl-Z
    if (!voice.process.ReadChar(c)) c = 26;
    c = AsciiUpper(c);
    if (c == 'F') return DestKind::file;
    if (c == 'D') return DestKind::folder;
    if (c == 'C' || c == 26) return DestKind::cancelled;
    voice.ProblemRaw("\b");
  }
}

}  // namespace

DestKind ClassifyDest(const Platform& platform, const Voice& voice, const Source& source,
                      const Text& work) {
  FileSystem& files = platform.files;
  if (source.hasWildcard || files.DirectoryExists(work)) return DestKind::folder;
  if (EndsWithDelimiter(files.Rules(), work)) return DestKind::folder;
  if (files.FileExists(work)) return DestKind::file;
  return Ask(voice, work);
}

bool PlaceDest(const Platform& platform, const Voice& voice, const Text& work,
               const Operands& operands, bool intoFolder, Job& job) {
  const PathRules rules = platform.files.Rules();
  const Source& source = job.source;
  const bool given = operands.destGiven;
  DestKind kind = DestKind::folder;
  if (intoFolder) {
    if (source.isDirectory) {
      job.destDir = JoinPath(rules, work, NamePart(rules, source.dir));
      return true;
    }
  } else if (!source.isDirectory && given && !operands.destIsFolder) {
    kind = ClassifyDest(platform, voice, source, work);
  }
  if (kind == DestKind::cancelled) return false;
  if (kind == DestKind::file) {
    job.destDir = WithoutTrailingDelimiterAboveRoot(rules, DirectoryPart(rules, work));
    job.destName = NamePart(rules, work);
  } else {
    job.destDir = WithoutTrailingDelimiterAboveRoot(rules, work);
    if (!given && !source.isDirectory && !source.hasWildcard) job.destName = source.name;
  }
  return true;
}

}  // namespace hardclone
