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

}  // namespace hardclone

#endif
