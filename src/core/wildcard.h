// Shell-style wildcards over whole texts: the masks of excluded names.
#ifndef HARDCLONE_CORE_WILDCARD_H
#define HARDCLONE_CORE_WILDCARD_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "path_rules.h"

namespace hardclone {

// pattern matches all of text. '*' is any run of characters and '?' one
// character (a whole UTF-8 sequence), neither crossing the path delimiter;
// "**" is any run that may cross it.
// POSIX also has [set], [!set] and [a-z] and '\' to take the next character
// as it stands; on Windows '\' is the delimiter and the caller compares
// upper-cased keys, as the platform matches names.
// *.tmp ~ a.tmp    a/*.o ~ a/b.o    a/*.o !~ a/b/c.o    a/**.o ~ a/b/c.o    [!.]* !~ .git
bool MatchesWildcard(const PathRules& rules, const Text& pattern, const Text& text);

// An exclude pattern as rsync users read one. On Windows both '\' and '/'
// are delimiters (kept as '\'); on POSIX '\' takes the next character.
//   cache        the name, at any depth
//   sub/cache    the path's last parts, at any depth: x/sub/cache too
//   /cache       anchored at the Source folder; ./cache the same
//   cache/       folders only
//   **           any run, delimiters too; **/ also no folder: **/c ~ c, a/**/c ~ a/c
struct ExcludePattern {
  Text body;                // no anchor, no trailing delimiter
  bool anchored = false;    // matched against the whole path from the Source folder
  bool folderOnly = false;  // a trailing delimiter
  bool byPath = false;      // body holds a delimiter or "**": matched against the path
  // body holds "**", or (POSIX) a set or an escape, which a delimiter may
  // stand in: it may span any number of folders.
  bool anyDepth = false;
  // body is "**/" and a rest that is not anyDepth: the rest, at any depth.
  bool anyFolder = false;
  // Delimiters in body (in the rest, with anyFolder): unless anyDepth, the
  // folders that the pattern spans above the name.
  std::size_t parts = 0;
};

// A pattern that no entry could ever match: refused before anything is done.
enum class PatternFault : std::uint8_t {
  none,
  empty,      // "", "/", "./"
  emptyPart,  // a//b, trailing "//"
  dotPart,    // a/./b, ../a, a/..
  colon,      // Windows: no name holds ':' (C:x is relative to a drive)
};

// "/sub/keep/" => body sub/keep, anchored, folderOnly    "x//c" => emptyPart
PatternFault ReadExcludePattern(const PathRules& rules, const Text& text, ExcludePattern& pattern);

// The end of rel, a folder's path from the Source folder ("" or ending in
// the delimiter), that pattern is matched against for that folder's
// entries: unless anyDepth, a pattern spans as many folders as it has
// delimiters, so a deep folder's path is never read whole. False when no
// entry of that folder can match (too few folders; anchored at another depth).
// "sub/keep", "x/y/sub/" => "sub/"    "/sub/keep", "x/sub/" => false
bool ExcludeScope(const PathRules& rules, const ExcludePattern& pattern, std::string_view rel,
                  std::string_view& scope);

// pattern matches an entry. scope: the ExcludeScope of the entry's folder.
bool ExcludeMatches(const PathRules& rules, const ExcludePattern& pattern, const Text& name,
                    const Text& scope, bool folder);

// An entry is excluded when a pattern matches it. rel: the path of its
// folder from the Source folder, "" or ending in the delimiter ("sub/dir/").
bool IsExcluded(const PathRules& rules, const std::vector<ExcludePattern>& patterns,
                const Text& name, const Text& rel, bool folder);

// A pattern that may span any number of folders (anyDepth), as an automaton
// over the bytes of the path that takes exactly what ExcludeMatches takes.
// The states after a folder's path come from its parent's states and the
// folder's name, so an entry costs its own name, not its whole path, at any
// depth. States: a bit for each place in the pattern, and for each place
// reached once the rest of a character (UTF-8 continuation bytes) is read.
class DeepPattern {
 public:
  using States = std::vector<std::uint64_t>;

  DeepPattern(const PathRules& rules, const ExcludePattern& pattern);
  std::size_t Words() const { return words_; }
  // Before the first byte of the path from the Source folder (Words() words).
  void Start(std::uint64_t* states) const;
  // After one more part of that path: a folder's name (its comparison key)
  // and, where `delimited`, the delimiter that ends it.
  void Enter(std::uint64_t* states, std::string_view part, bool delimited, States& scratch) const;
  // An entry (its name as a comparison key) of the folder whose states
  // these are; scratch: memory for the work, kept by the caller.
  bool Matches(const std::uint64_t* states, std::string_view name, bool folder,
               States& scratch) const;

 private:
  enum class Kind : std::uint8_t { literal, set, one, star, deepStar, end };
  // Characters from low to high in the order of their bytes; a set is a few
  // of these. While a character is read, where it stands against each bound
  // is a state: equal to the bound's first k bytes (k = 0 to its size), or
  // past it (above low, below high).
  struct Range {
    Text low;  // "" and closed: no bound below
    Text high;
    bool lowOpen = false;
    bool highOpen = false;
    bool noHigh = false;
    std::size_t first = 0;  // its first state's bit
    std::size_t LowStates() const { return low.size() + 2; }
    std::size_t HighStates() const { return noHigh ? 1 : high.size() + 2; }
  };
  struct Token {
    Kind kind = Kind::end;
    unsigned char byte = 0;     // literal
    std::vector<Range> ranges;  // set: the characters it takes
    bool skipsFolder = false;   // deepStar: "**/" starting a part, which may stand for nothing
  };

  // to: two lots of Words(), the second for the work.
  void Step(const std::uint64_t* from, std::uint64_t* to, unsigned char byte) const;
  // A character of a set read on by one byte: from state (atLow, atHigh),
  // the state it reaches, or false where it can no longer be in the range.
  static bool Read(const Range& range, std::size_t& atLow, std::size_t& atHigh, unsigned char byte);
  static bool Within(const Range& range, std::size_t atLow, std::size_t atHigh);
  static std::vector<Range> Outside(std::vector<Range> ranges);
  // Sets whose character ends here: their next places, in `ready`.
  void EndSets(const std::uint64_t* from, std::uint64_t* ready) const;
  void Add(std::uint64_t* states, std::size_t place) const;  // with what it leads to at once
  // A place its rest of a character led back to, with what it leads to then.
  void Resume(std::uint64_t* states, std::size_t place) const;
  bool Accepts(const std::uint64_t* states, std::uint64_t* work) const;  // work: Words()

  std::vector<Token> tokens_;  // the last is `end`
  std::size_t words_ = 0;
  std::vector<std::uint64_t> reach_;   // per place: the places it leads to at once
  std::vector<std::uint64_t> resume_;  // the same, when a star comes back to it
  // The "after the rest of a character" places whose own place leads to the end.
  std::vector<std::uint64_t> acceptAfterRest_;
  std::size_t setStates_ = 0;  // from bit 2 * places on: the sets' characters being read
  char delimiter_;
  bool anchored_;
  bool folderOnly_;
};

}  // namespace hardclone

#endif
