#include "general/tree_linker.h"

#include <algorithm>
#include <string>

namespace hardclone {

namespace {

struct Walk {
  LinkContext& context;
  PathRules rules;
  Text mask;  // "" in tree mode: every entry
  Text destName;
  bool recursive;
  bool destMade;    // the Dest root was made for this run
  FileId destRoot;  // never descended into
  int failures = 0;
  Text sourceTrail;  // full paths of the current chain of folders
  Text destTrail;
};

// Files between two progress reports within one folder.
constexpr std::uint64_t kProgressEvery = 256;

void Fail(Walk& walk, const Text& path, const Error& error) {
  walk.context.fail(path, error);
  ++walk.failures;
  ++walk.context.tally.failed;
}

// An item below a Dest folder that could not be made: counted, while the
// folder's own failure line stands for it, so a folder of 10,000 files
// gives one line and not 10,001.
void FailSilently(Walk& walk) {
  ++walk.failures;
  ++walk.context.tally.failed;
}

void Linked(Walk& walk, Folder& dest) {
  WalkTally& tally = walk.context.tally;
  ++tally.linked;
  if (walk.context.progress && (tally.linked + tally.alreadyLinked) % kProgressEvery == 0) {
    walk.context.progress(tally, dest.Path());
  }
}

Text Bare(Walk& walk, const Folder& folder) {
  return WithoutTrailingDelimiter(walk.rules, folder.Path());
}

// An existing Dest folder's names with their ids, sorted by name, when the
// listing gives them and both folders lie on one volume.
bool DestIds(Walk& walk, Folder& source, Folder& dest, std::vector<DirEntry>& ids) {
  if (dest.created || dest.error.Failed()) return false;
  if (!source.id.known || !dest.id.known || source.id.volume != dest.id.volume) return false;
  if (!walk.context.files.ListIds(dest, ids)) return false;
  std::sort(ids.begin(), ids.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return true;
}

const DirEntry* Find(const std::vector<DirEntry>* sorted, const Text& name) {
  if (sorted == nullptr) return nullptr;
  auto it = std::lower_bound(sorted->begin(), sorted->end(), name,
                             [](const DirEntry& e, const Text& n) { return e.name < n; });
  return (it != sorted->end() && it->name == name) ? &*it : nullptr;
}

// The name exists: leave it when it already is the Source file, else
// replace it without ever removing it first.
void Replace(Walk& walk, Folder& source, const DirEntry& entry, Folder& dest, const Text& name) {
  FileSystem& files = walk.context.files;
  FileId from = entry.id.known ? entry.id : files.IdentifyIn(source, entry.name);
  if (SameFile(from, files.IdentifyIn(dest, name))) {
    ++walk.context.tally.alreadyLinked;
    return;
  }
  Error error = ReplaceWithLink(walk.context, source, entry.name, dest, name);
  if (error.Failed()) {
    Fail(walk, dest.Path() + name, error);
  } else {
    Linked(walk, dest);
  }
}

// ids: the existing Dest folder's listing, null when there is none to use.
void LinkFile(Walk& walk, Folder& source, const DirEntry& entry, Folder& dest,
              const std::vector<DirEntry>* ids) {
  const Text& name = walk.destName.empty() ? entry.name : walk.destName;
  if (walk.context.verbose) walk.context.console.Line("  " + name);
  if (dest.error.Failed()) {
    FailSilently(walk);
    return;
  }
  if (const DirEntry* present = Find(ids, name)) {
    if (!SameFile(present->id, entry.id)) {
      Replace(walk, source, entry, dest, name);
    } else {
      ++walk.context.tally.alreadyLinked;
    }
    return;
  }
  Error error = walk.context.files.Link(source, entry.name, dest, name);
  if (!error.Failed()) {
    Linked(walk, dest);
    return;
  }
  if (error.IsExists()) {
    Replace(walk, source, entry, dest, name);
  } else {
    Fail(walk, dest.Path() + name, error);
  }
}

// A temporary name left by a run that was killed between its link and its
// move is removed, when its process is gone and it is only another name of
// a file (so nothing is lost). Anything else with such a name is left.
void RemoveStaleTemporaries(Walk& walk, Folder& dest, std::vector<DirEntry>& ids) {
  LinkContext& context = walk.context;
  if (!context.processRunning) return;
  for (auto it = ids.begin(); it != ids.end();) {
    const std::uint64_t owner = TemporaryNameOwner(context.tempPrefix, it->name);
    if (owner != 0 && it->kind == EntryKind::file && !context.processRunning(owner) &&
        context.files.HasOtherNames(dest, it->name) &&
        !context.files.RemoveFile(dest, it->name).Failed()) {
      it = ids.erase(it);
    } else {
      ++it;
    }
  }
}

bool IsDestRoot(Walk& walk, Folder& source, const DirEntry& entry) {
  if (!walk.destRoot.known) return false;
  FileId id = entry.id.known ? entry.id : walk.context.files.IdentifyIn(source, entry.name);
  return SameFile(id, walk.destRoot);
}

// The next folder down the chain: its path replaces whatever the trail held
// below the parent.
void Enter(Walk& walk, Text& trail, Folder& parent, const Text& name, Folder& child) {
  trail.resize(parent.length);
  trail += name;
  trail += Delimiter(walk.rules);
  child.trail = &trail;
  child.length = trail.size();
  child.parent = &parent;
  child.name = name;
}

void LinkFolder(Walk& walk, Folder& source, Folder& dest);

void Descend(Walk& walk, Folder& source, Folder& dest, const DirEntry& entry,
             const std::vector<DirEntry>* ids) {
  Folder subSource;
  Enter(walk, walk.sourceTrail, source, entry.name, subSource);
  subSource.id = entry.id;
  Folder subDest;
  Enter(walk, walk.destTrail, dest, entry.name, subDest);
  const DirEntry* present = Find(ids, entry.name);
  if (present != nullptr && present->kind == EntryKind::folder) {
    subDest.existed = true;
    subDest.id = present->id;
  }
  LinkFolder(walk, subSource, subDest);
}

void LinkFolder(Walk& walk, Folder& source, Folder& dest) {
  FileSystem& files = walk.context.files;
  Console& console = walk.context.console;
  const bool verbose = walk.context.verbose;
  const TraceTexts& trace = walk.context.trace;
  if (verbose) {
    console.Line("");
    console.Line(trace.from + Bare(walk, source));
    console.Line(trace.to + Bare(walk, dest));
  }
  Error destError = files.OpenDest(dest);
  if (verbose && (dest.created || destError.Failed())) {
    console.Line(trace.createDirectory + NamePart(walk.rules, Bare(walk, dest)));
  }
  if (destError.Failed()) {
    if (dest.parent != nullptr && dest.parent->error.Failed()) {
      FailSilently(walk);
    } else {
      Fail(walk, Bare(walk, dest), destError);
    }
  }
  if (dest.created) ++walk.context.tally.foldersMade;
  if (walk.context.progress) walk.context.progress(walk.context.tally, dest.Path());
  if (dest.parent == nullptr) walk.destRoot = dest.id;
  if (verbose) console.Line("");

  std::vector<DirEntry> entries;
  Error error = files.OpenSource(source);
  if (!error.Failed()) error = files.List(source, walk.mask, entries);
  if (error.Failed()) {
    Fail(walk, walk.mask.empty() ? Bare(walk, source) : source.Path() + walk.mask, error);
  }
  std::vector<DirEntry> ids;
  const std::vector<DirEntry>* listed =
      !error.Failed() && DestIds(walk, source, dest, ids) ? &ids : nullptr;
  if (listed != nullptr) RemoveStaleTemporaries(walk, dest, ids);
  for (const DirEntry& entry : entries) {
    if (entry.kind == EntryKind::folder) {
      if (walk.recursive && !IsDestRoot(walk, source, entry)) {
        Descend(walk, source, dest, entry, listed);
      }
    } else {
      LinkFile(walk, source, entry, dest, listed);
    }
  }
  // Last, when nothing more changes in it: the Source folder's mode may
  // forbid writing, and its time must not move again.
  const bool made = dest.created || (dest.parent == nullptr && walk.destMade);
  if (walk.recursive && made && !dest.error.Failed() && !error.Failed()) {
    Error attributes = files.CopyFolderAttributes(source, dest);
    if (attributes.Failed()) Fail(walk, Bare(walk, dest), attributes);
  }
  files.Close(source);
  files.Close(dest);
}

}  // namespace

Error ReplaceWithLink(LinkContext& context, Folder& source, const Text& name, Folder& dest,
                      const Text& destName) {
  FileSystem& files = context.files;
  Text temp;
  Error error;
  // Held interrupts: a run stopped by a signal never leaves the temporary
  // name behind.
  files.HoldInterrupts(true);
  for (int tries = 0; tries < 100; ++tries) {
    temp = context.tempStem + std::to_string(context.tempCounter++);
    error = files.Link(source, name, dest, temp);
    if (!error.IsExists()) break;
  }
  if (!error.Failed()) {
    error = files.MoveOver(dest, temp, destName);
    // Also after success: a move onto another name of the same file changes
    // nothing, and the temporary name must not stay behind.
    files.RemoveFile(dest, temp);
  }
  files.HoldInterrupts(false);
  return error;
}

std::uint64_t TemporaryNameOwner(const Text& prefix, const Text& name) {
  if (prefix.empty() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::uint64_t id = 0;
  std::size_t at = prefix.size();
  const std::size_t idStart = at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - idStart < 19) {
    id = id * 10 + static_cast<std::uint64_t>(name[at++] - '0');
  }
  if (at == idStart || at >= name.size() || name[at] != '-') return 0;
  const std::size_t numberStart = ++at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  return at == numberStart || at != name.size() ? 0 : id;
}

int LinkTree(LinkContext& context, const Text& sourceFolder, const Text& destFolder,
             const Text& nameOrMask, const Text& destName, bool recursive, bool destMade) {
  const PathRules rules = context.files.Rules();
  Walk walk{context,   rules,    recursive ? Text() : nameOrMask,
            destName,  recursive, destMade, FileId(), 0, WithTrailingDelimiter(rules, sourceFolder),
            WithTrailingDelimiter(rules, destFolder)};
  Folder source;
  source.trail = &walk.sourceTrail;
  source.length = walk.sourceTrail.size();
  Folder dest;
  dest.trail = &walk.destTrail;
  dest.length = walk.destTrail.size();
  LinkFolder(walk, source, dest);
  return walk.failures;
}

}  // namespace hardclone
