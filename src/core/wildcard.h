// Shell-style wildcards over whole texts: the masks of excluded names.
#ifndef HARDCLONE_CORE_WILDCARD_H
#define HARDCLONE_CORE_WILDCARD_H

#include <vector>

#include "path_rules.h"

namespace hardclone {

// pattern matches all of text. '*' is any run of characters and '?' one
// character (a whole UTF-8 sequence), neither crossing the path delimiter.
// POSIX also has [set], [!set] and [a-z] and '\' to take the next character
// as it stands; on Windows '\' is the delimiter and the caller compares
// upper-cased keys, as the platform matches names.
// *.tmp ~ a.tmp    a/*.o ~ a/b.o    a/*.o !~ a/b/c.o    [!.]* !~ .git
bool MatchesWildcard(const PathRules& rules, const Text& pattern, const Text& text);

// An entry is excluded when a pattern without a delimiter matches its name,
// or a pattern with one matches its path relative to the Source folder.
// rel: "sub/dir/name" (the platform's delimiter), name: its last part.
bool IsExcluded(const PathRules& rules, const std::vector<Text>& patterns, const Text& name,
                const Text& rel);

}  // namespace hardclone

#endif
