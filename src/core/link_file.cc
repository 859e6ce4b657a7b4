#include "link_file.h"

#include <algorithm>

#include "block_pool.h"

namespace hardclone {

namespace {

// Each worker's text for the name it links, reused: a name longer than the
// string's own room would otherwise cost an allocation per file.
struct SourceNameTag;

// Files between two progress reports within one folder.
constexpr std::uint64_t kProgressEvery = 256;

}  // namespace

void ReportProgress(Walk& walk, const Folder& dest, WorkerTally& tally, std::uint64_t steps) {
  if (!walk.context.progress) return;
  if (tally.untilReport > steps) {
    tally.untilReport -= steps;
    return;
  }
  tally.untilReport = kProgressEvery;
  std::lock_guard<std::mutex> lock(walk.reporting);
  walk.Publish();
  walk.context.progress(walk.context.tally, std::string_view(*dest.trail).substr(0, dest.length));
}

void Fail(Walk& walk, const Text& path, const Error& error) {
  std::lock_guard<std::mutex> lock(walk.reporting);
  ++walk.failed;
  walk.context.fail(path, error);
}

void FailSilently(Walk& walk) { ++walk.failed; }

void AddCounts(Walk&, FileCounts& counts) {
  WorkerTally& tally = *counts.tally;
  tally.linked.Add(counts.linked);
  tally.alreadyLinked.Add(counts.alreadyLinked);
  tally.replaced.Add(counts.replaced);
  tally.bytesLinked.Add(counts.bytes);
  counts.linked = 0;
  counts.alreadyLinked = 0;
  counts.replaced = 0;
  counts.bytes = 0;
}

Text Bare(Walk& walk, const Folder& folder) {
  return WithoutTrailingDelimiter(walk.rules, folder.Path());
}

const DirEntry* Find(const NameIndex* names, std::string_view name, std::size_t near) {
  return names == nullptr ? nullptr : names->Find(name, near);
}

namespace {

// The Dest entry named as the Source file: the mirror's plan looked it up
// already where it could.
const DirEntry* DestEntryOf(const Walk& walk, const Listed& listed, const DirEntry& entry) {
  const std::vector<DirEntry>& source = listed.source.entries;
  const auto place = static_cast<std::size_t>(&entry - source.data());
  if (listed.matches.size() != source.size() || !walk.destName.empty()) {
    return Find(listed.ids, walk.destName.empty() ? entry.name : walk.destName, place);
  }
  const std::uint32_t match = listed.matches[place];
  return match == 0 ? nullptr : &listed.dest.listing.entries[match - 1];
}

// A Source file that gained a name. Its size is asked only when the
// summary will tell it: a call more per file.
void Linked(Walk& walk, PairFrame& pair, FileCounts& counts, const Text& sourceName) {
  if (walk.context.countBytes) counts.bytes += walk.context.files.SizeIn(pair.source, sourceName);
  if ((++counts.linked + counts.alreadyLinked) % kProgressEvery == 0) {
    AddCounts(walk, counts);
    ReportProgress(walk, pair.dest, *counts.tally, kProgressEvery);
  }
}

// The name exists: leave it when it already is the Source file, else
// replace it without ever removing it first. listed: the Dest listing has
// already shown a different file under the name, so it is not asked again.
void Replace(Walk& walk, PairFrame& pair, FileCounts& counts, const FileId& sourceId,
             const Text& sourceName, const Text& name, bool listed) {
  FileSystem& files = walk.context.files;
  if (!listed) {
    FileId from = sourceId.known ? sourceId : files.IdentifyIn(pair.source, sourceName);
    if (SameFile(from, files.IdentifyIn(pair.dest, name))) {
      ++counts.alreadyLinked;
      return;
    }
  }
  Error error = ReplaceWithLink(walk.context, pair.source, sourceName, pair.dest, name);
  if (error.Failed()) {
    Fail(walk, pair.dest.Path() + name,
         During(error, Step::replace, pair.source.Path() + sourceName));
  } else {
    ++counts.replaced;
    Linked(walk, pair, counts, sourceName);
  }
}

// The Dest entry that stands under another spelling of the name (the Dest
// folder tells no case apart) may be another Source name's: it stays.
bool IsTwinsEntry(Walk& walk, PairFrame& pair, const DirEntry& entry) {
  return walk.destName.empty() &&
         pair.listed->twins.HasTwin(walk.context.files, pair.listed->source.entries, entry.name);
}

// Already this file (both names are names of one file): nothing to do.
void KeepTwinsEntry(Walk& walk, PairFrame& pair, FileCounts& counts, const FileId& sourceId,
                    const Text& sourceName, const Text& name) {
  FileSystem& files = walk.context.files;
  const FileId from = sourceId.known ? sourceId : files.IdentifyIn(pair.source, sourceName);
  if (SameFile(from, files.IdentifyIn(pair.dest, name))) {
    ++counts.alreadyLinked;
    return;
  }
  Fail(walk, pair.dest.Path() + name, Refused(Refusal::caseTwin));
}

}  // namespace

void LinkFile(Walk& walk, PairFrame& pair, FileCounts& counts, const DirEntry& entry) {
  const Listed& listed = *pair.listed;
  const std::string_view name = walk.destName.empty() ? entry.name : walk.destName;
  if (walk.context.verbose) walk.context.console.Line("  " + Text(name));
  if (entry.placeholder) {
    Fail(walk, pair.dest.Path() + Text(name),
         During(Refused(Refusal::placeholder), Step::link, pair.source.Path() + Text(entry.name)));
    return;
  }
  if (pair.destError.Failed()) {
    FailSilently(walk);
    return;
  }
  // A name found the same file in the Dest listing needs no system call,
  // and no text of its own.
  const DirEntry* present = DestEntryOf(walk, listed, entry);
  const FileId id = listed.source.IdOf(entry);
  if (present != nullptr && SameFile(listed.ids->IdOf(*present), id)) {
    ++counts.alreadyLinked;
    return;
  }
  Text& sourceName = PerThread<Text, SourceNameTag>::Get();
  sourceName.assign(entry.name);
  const Text& destName = walk.destName.empty() ? sourceName : walk.destName;
  if (present != nullptr) {
    // Both ids known: the listing has shown another file there.
    Replace(walk, pair, counts, id, sourceName, destName, present->known && id.known);
    return;
  }
  Error error = walk.context.files.Link(pair.source, sourceName, pair.dest, destName);
  if (!error.Failed()) {
    Linked(walk, pair, counts, sourceName);
  } else if (error.IsExists() && IsTwinsEntry(walk, pair, entry)) {
    KeepTwinsEntry(walk, pair, counts, id, sourceName, destName);
  } else if (error.IsExists()) {
    Replace(walk, pair, counts, id, sourceName, destName, false);
  } else {
    Fail(walk, pair.dest.Path() + destName,
         During(error, Step::link, pair.source.Path() + sourceName));
  }
}

void LinkRange(Walk& walk, PairFrame& pair, std::size_t begin, std::size_t end, FileCounts& counts,
               OutputNode* out) {
  const std::vector<DirEntry>& entries = pair.listed->source.entries;
  auto slot = std::lower_bound(pair.slots.begin(), pair.slots.end(), begin,
                               [](const std::pair<std::size_t, std::unique_ptr<OutputNode>>& s,
                                  std::size_t at) { return s.first < at; });
  for (std::size_t at = begin; at < end && !walk.Stopped(); ++at) {
    if (slot != pair.slots.end() && slot->first == at) {
      out->Place(std::move(slot->second));
      ++slot;
      continue;
    }
    if (entries[at].kind == EntryKind::file) LinkFile(walk, pair, counts, entries[at]);
  }
}

}  // namespace hardclone
