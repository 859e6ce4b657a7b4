// What a mirror would remove of an extra Dest folder when names are
// excluded: the check's lines for it.
#ifndef HARDCLONE_CORE_CHECK_EXTRAS_H
#define HARDCLONE_CORE_CHECK_EXTRAS_H

#include <string_view>
#include <vector>

#include "exclusions.h"
#include "system.h"

namespace hardclone {

// The paths (from the Dest root, a folder's with its delimiter) of what a
// mirror removes of the extra folder `name` in `dest`, which the caller
// has open: the folder itself when nothing below it is excluded; else, in
// listing order, what lies below it neither excluded nor holding an
// excluded name, so that a folder the mirror keeps for an excluded name is
// no longer extra once the mirror is through. A folder that cannot be
// looked into counts whole. rel: the path of `dest` from the Dest root, ""
// or with its delimiter; tempPrefix: the run's temporary names, left out.
std::vector<Text> ExtraPaths(FileSystem& files, const Exclusions& exclusions, Folder& dest,
                             std::string_view rel, std::string_view name, const Text& tempPrefix);

}  // namespace hardclone

#endif
