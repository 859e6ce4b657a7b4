#include "exclusions.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "block_pool.h"

namespace hardclone {

namespace {

// One worker's states of the deep patterns along the last folder path it
// asked about, a level per folder: the next folder, below or beside it,
// reads only what differs. Each worker keeps its own.
struct DeepTrail {
  std::uint64_t owner = 0;            // the serial of the exclusions they belong to
  Text rel;                           // up to the last level's end
  std::vector<std::size_t> ends;      // rel's length at each level; the first is 0
  std::vector<std::uint64_t> states;  // each level's, of every deep pattern
  DeepPattern::States scratch;
};

struct DeepTrailTag;

// How long a start two texts share. Compared a block at a time: a folder
// 100,000 deep has a path of a megabyte, the same as its parent's but for
// its own name.
std::size_t SharedLength(std::string_view a, std::string_view b) {
  constexpr std::size_t kBlock = 4096;
  const std::size_t size = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at < size) {
    const std::size_t length = std::min(kBlock, size - at);
    if (std::memcmp(a.data() + at, b.data() + at, length) != 0) break;
    at += length;
  }
  while (at < size && a[at] == b[at]) ++at;
  return at;
}

// A part of a folder's path as a comparison key, as the whole path's key
// would have it: only the path's first part loses the blanks that lead it.
Text PartKey(FileSystem& files, std::string_view part, bool first) {
  if (first) return files.ComparisonKey(Text(part));
  return files.ComparisonKey("X" + Text(part)).substr(1);
}

std::uint64_t NextSerial() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

}  // namespace

Exclusions::Exclusions(FileSystem& fileSystem, const std::vector<Text>& patterns)
    : files_(fileSystem), serial_(NextSerial()) {
  for (const Text& text : patterns) {
    ExcludePattern pattern;
    // The front end refused every pattern that could never match.
    if (ReadExcludePattern(files_.Rules(), text, pattern) != PatternFault::none) continue;
    pattern.body = files_.ComparisonKey(pattern.body);
    patterns_.push_back(pattern);
    if (pattern.anyDepth) {
      deep_.emplace_back(files_.Rules(), pattern);
      deepWords_ += deep_.back().Words();
    }
  }
}

FolderExclusions Exclusions::In(std::string_view rel) const {
  FolderExclusions here;
  here.exclusions_ = this;
  here.rel_ = rel;
  if (deep_.empty()) return here;
  const PathRules& rules = files_.Rules();
  const std::size_t words = deepWords_;
  DeepTrail& trail = PerThread<DeepTrail, DeepTrailTag>::Get();
  if (trail.owner != serial_) {
    trail.owner = serial_;
    trail.rel.clear();
    trail.ends.assign(1, 0);
    trail.states.assign(words, 0);
    std::uint64_t* states = trail.states.data();
    for (const DeepPattern& deep : deep_) {
      deep.Start(states);
      states += deep.Words();
    }
  }
  // The levels whose folders this path still passes through.
  const std::size_t shared = SharedLength(trail.rel, rel);
  const std::size_t keep = static_cast<std::size_t>(
      std::upper_bound(trail.ends.begin(), trail.ends.end(), shared) - trail.ends.begin());
  trail.ends.resize(keep);
  trail.states.resize(keep * words);
  trail.rel.resize(trail.ends.back());
  // A level for each folder more.
  std::size_t begin = trail.ends.back();
  for (std::size_t i = begin; i < rel.size(); ++i) {
    if (!IsDelimiterAt(rules, rel, i)) continue;
    const Text key = PartKey(files_, rel.substr(begin, i + 1 - begin), begin == 0);
    trail.states.resize((trail.ends.size() + 1) * words);
    std::uint64_t* states = &trail.states[trail.ends.size() * words];
    std::copy(states - words, states, states);
    for (const DeepPattern& deep : deep_) {
      deep.Enter(states, key, true, trail.scratch);
      states += deep.Words();
    }
    trail.ends.push_back(i + 1);
    begin = i + 1;
  }
  trail.rel.append(rel.substr(trail.rel.size(), begin - trail.rel.size()));
  here.states_.assign(trail.states.end() - static_cast<std::ptrdiff_t>(words), trail.states.end());
  // A path that does not end with its delimiter: its last part as well.
  if (begin < rel.size()) {
    const Text key = PartKey(files_, rel.substr(begin), begin == 0);
    std::uint64_t* states = here.states_.data();
    for (const DeepPattern& deep : deep_) {
      deep.Enter(states, key, false, trail.scratch);
      states += deep.Words();
    }
  }
  return here;
}

bool FolderExclusions::Excludes(std::string_view name, bool folder) {
  const Exclusions& all = *exclusions_;
  if (all.patterns_.empty()) return false;
  const PathRules& rules = all.files_.Rules();
  const Text key = all.files_.ComparisonKey(Text(name));
  const std::uint64_t* states = states_.data();
  std::size_t deep = 0;
  for (const ExcludePattern& pattern : all.patterns_) {
    if (pattern.anyDepth) {
      const DeepPattern& automaton = all.deep_[deep++];
      const bool matches = automaton.Matches(states, key, folder, scratch_);
      states += automaton.Words();
      if (matches) return true;
      continue;
    }
    std::string_view scope;
    if (!ExcludeScope(rules, pattern, rel_, scope)) continue;
    const Text scopeKey = scope.empty() ? Text() : all.files_.ComparisonKey(Text(scope));
    if (ExcludeMatches(rules, pattern, key, scopeKey, folder)) return true;
  }
  return false;
}

}  // namespace hardclone
