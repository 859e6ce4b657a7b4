#include "operands.h"

#include "quoting.h"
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

bool MaskMatchesAFile(FileSystem& files, const Source& source) {
  const Text trail = WithTrailingDelimiter(files.Rules(), source.dir);
  Folder folder;
  folder.trail = &trail;
  folder.length = trail.size();
  FolderLease lease;
  if (files.OpenSource(folder, false, lease).Failed()) return true;  // the walk reports why
  Listing listing;
  const bool listed = !files.List(folder, source.name, listing).Failed();
  lease.Reset();
  files.Close(folder);
  if (!listed) return true;
  for (const DirEntry& entry : listing.entries) {
    if (entry.kind == EntryKind::file) return true;
  }
  return false;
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

// The answer that `line` gives, case aside; cancelled for any other.
DestKind Answer(const Text& line) {
  Text word;
  for (char c : TrimBlanks(line)) word += static_cast<char>(AsciiUpper(c));
  if (word == "F" || word == "FILE") return DestKind::file;
  if (word == "D" || word == "DIRECTORY" || word == "FOLDER") return DestKind::folder;
  return DestKind::cancelled;
}

bool IsAnswer(const Text& line) {
  const Text word = TrimBlanks(line);
  return Answer(line) != DestKind::cancelled || word == "c" || word == "C" || word == "cancel" ||
         word == "CANCEL";
}

// GNU terms: the answer is a line, so a script can give it on standard
// input. Anything else there, or the end of input, cancels: no endless
// loop under `yes |`. On a terminal another answer asks again, and the
// answer always ends its line.
DestKind AskLine(const Voice& voice, const Text& work) {
  Process& process = voice.process;
  const bool terminal = process.IsTerminal(Stream::input);
  voice.Problem(Format(voice.Say(kGnuQuestionTarget), {QuotedInner(work)}));
  for (;;) {
    voice.ProblemRaw(voice.Say(kGnuQuestionChoice));
    Text line;
    bool ended = false;
    char c = 0;
    while (process.ReadChar(c)) {
      if (c == '\n') {
        ended = true;
        break;
      }
      if (line.size() < 64) line += c;  // no answer is longer
    }
    // A terminal echoed the user's Enter; an answer from a pipe, or none,
    // leaves the prompt's line open.
    if (!ended || !terminal) voice.ProblemRaw(process.LineEnd());
    if (!terminal || !ended || IsAnswer(line)) return Answer(line);
  }
}

DestKind Ask(const Voice& voice, const Text& work) {
  if (voice.gnu) return AskLine(voice, work);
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
    kind = operands.destIsName && !source.hasWildcard ? DestKind::file
                                                      : ClassifyDest(platform, voice, source, work);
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
