/*
 * Turns the command-line operands into a job's Source and Dest. ResolveSource expands and
 * completes a Source into a folder, a file, or a folder plus a wildcard mask. DestText gives the
 * full Dest path, defaulting to the current folder. PlaceDest then decides whether Dest names a
 * folder or a file, asking the user through ClassifyDest when the path settles nothing. It fills
 * the job's destDir and destName.
 */
#include "app/operands.h"

#include "app/texts.h"

namespace hardclone {

ExitCode ResolveSource(const Platform& platform, const Text& parameter, Source& source) {
  FileSystem& files = platform.files;
  const PathRules rules = files.Rules();
  // Environment variables are expanded before the path is made full, so a variable may itself hold
  // a relative path.
  const Text work = files.FullPath(platform.process.ExpandEnvironment(parameter));
  if (files.DirectoryExists(work)) {
    // An existing folder is a folder Source whatever its spelling. The trailing delimiter is
    // dropped so that NamePart and JoinPath later see its last name.
    source.dir = WithoutTrailingDelimiter(rules, work);
    source.isDirectory = true;
    return ExitCode::done;
  }
  const Text folder = DirectoryPart(rules, work);
  source.dir = WithoutTrailingDelimiter(rules, folder);
  source.name = NamePart(rules, work);
  // A mask only needs its folder to exist; no file has to match it here.
  if (HasWildcard(source.name)) {
    source.hasWildcard = true;
    return files.DirectoryExists(folder) ? ExitCode::done : ExitCode::noMaskFolder;
  }
  return files.FileExists(work) ? ExitCode::done : ExitCode::noSourceFile;
}

Text DestText(const Platform& platform, const Text& parameter, bool given) {
  Process& process = platform.process;
  const PathRules rules = platform.files.Rules();
  Text work = WithoutTrailingDelimiter(rules, given ? parameter : process.CurrentDirectory());
  return platform.files.FullPath(process.ExpandEnvironment(work));
}

namespace {

DestKind Ask(Process& process, Console& console, const Text& work) {
  console.Line(Format(process.Localize(kQuestionTarget), {work}));
  console.Raw(process.Localize(kQuestionChoice));
  console.Flush();
  for (;;) {
    char c = 26;  // end of input and read failures count as Ctrl-Z
    if (!process.ReadChar(c)) c = 26;
    c = AsciiUpper(c);
    if (c == 'F') return DestKind::file;
    if (c == 'D') return DestKind::folder;
    if (c == 'C' || c == 26) return DestKind::cancelled;
    // Any other key is erased with a backspace, and the loop waits for the next key.
    console.Raw("\b");
    console.Flush();
  }
}

}  // namespace

DestKind ClassifyDest(const Platform& platform, Console& console, const Source& source,
                      const Text& work) {
  FileSystem& files = platform.files;
  // A mask always goes into a folder, as does an existing folder or a path ending in a delimiter.
  // An existing file is a file Dest. Only a path that names nothing yet makes the user choose.
  if (source.hasWildcard || files.DirectoryExists(work)) return DestKind::folder;
  if (EndsWithDelimiter(files.Rules(), work)) return DestKind::folder;
  if (files.FileExists(work)) return DestKind::file;
  return Ask(platform.process, console, work);
}

bool PlaceDest(const Platform& platform, Console& console, const Text& work, bool given,
               bool intoFolder, Job& job) {
  const PathRules rules = platform.files.Rules();
  const Source& source = job.source;
  DestKind kind = DestKind::folder;
  // With several Sources, a folder Source gets a subfolder of Dest named after its own last name.
  // For example, Source C:\a\src into D:\x gives D:\x\src. A file Source keeps the folder kind.
  if (intoFolder) {
    if (source.isDirectory) {
      job.destDir = JoinPath(rules, work, NamePart(rules, source.dir));
      return true;
    }
  } else if (!source.isDirectory && given) {
    kind = ClassifyDest(platform, console, source, work);
  }
  if (kind == DestKind::cancelled) return false;
  if (kind == DestKind::file) {
    job.destDir = WithoutTrailingDelimiter(rules, DirectoryPart(rules, work));
    job.destName = NamePart(rules, work);
  } else {
    job.destDir = WithoutTrailingDelimiter(rules, work);
    // With Dest unnamed, a single plain file keeps its own name; a mask or a folder Source leaves
    // destName as it was.
    if (!given && !source.isDirectory && !source.hasWildcard) job.destName = source.name;
  }
  return true;
}

}  // namespace hardclone
