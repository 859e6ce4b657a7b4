// The status line of a long run: on a terminal's standard error, rewritten
// in place at most ten times a second, replaced by a one-line summary at the
// end; elsewhere (--progress to a file) one whole line a second. The walk
// only counts (WalkTally); this reads the counters now and then.
#ifndef HARDCLONE_APP_PROGRESS_H
#define HARDCLONE_APP_PROGRESS_H

#include <cstdint>
#include <string_view>

#include "system.h"
#include "tree_linker.h"

namespace hardclone {

// The counters in pattern's %d slots, then the folder, cut from its start
// so that the line takes fewer than width columns (a double-byte or
// three-byte character counts as two). width 0: nothing is cut.
// ("%d, %d, %d, %d, %d/s  %s", {1,2,3,4}, 5, "/a/b/c", 24) => "1, 2, 3, 4, 5/s  /a/b/c"
Text StatusLine(const Text& pattern, const WalkTally& tally, std::uint64_t perSecond,
                std::string_view folder, std::size_t width, const PathRules& rules);

// The summary of a run in the user's language, each count with its plural
// form: folders made, files linked, already linked, replaced, removed,
// failures, bytes with a second name (where counted), seconds taken.
// "1 folder made, 2 files linked, ..., 0.4 s"
Text SummaryLine(Process& process, const WalkTally& tally, std::uint64_t milliseconds, bool bytes);

class ProgressLine {
 public:
  // status: the pattern of StatusLine. enabled: the line may show at all;
  // forced: from the start, without waiting a second; inPlace: redrawn on
  // one line of a terminal, else whole lines once a second.
  ProgressLine(Process& process, PathRules rules, bool enabled, bool forced, bool inPlace,
               Text status);

  // Called by the walk now and then: redraws when due.
  void Update(const WalkTally& tally, std::string_view folder);
  // The summary in place of the line, when the line was shown; with
  // `always`, whether or not it was (--stats).
  void Finish(const WalkTally& tally, bool always = false);
  std::uint64_t Elapsed();  // milliseconds since the start
  // Takes the line away before another message goes to the screen; the
  // next update draws it again. True when there was a line to take away.
  bool Clear();

 private:
  void Draw(const Text& text);

  Process& process_;
  PathRules rules_;
  bool enabled_;
  bool forced_;
  bool inPlace_;
  Text status_;
  std::uint64_t start_ = 0;
  std::uint64_t lastDraw_ = 0;
  std::size_t drawnColumns_ = 0;
  bool shown_ = false;
  bool cleared_ = false;  // taken away for another message
};

}  // namespace hardclone

#endif
