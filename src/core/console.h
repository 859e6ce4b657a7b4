// Buffered standard output: the trace of a big tree costs one write per many
// lines. Flushed before the question, before anything goes to standard
// error, and at the end of the run.
#ifndef HARDCLONE_CORE_CONSOLE_H
#define HARDCLONE_CORE_CONSOLE_H

#include <functional>
#include <utility>

#include "system.h"

namespace hardclone {

class Console {
 public:
  explicit Console(Process& process) : process_(process) {}
  ~Console() { Flush(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Line(const Text& text);  // text and the platform's line end, through the filter
  // Rewrites each Line before it is written (names made safe for a
  // terminal); none by default.
  void SetLineFilter(std::function<Text(const Text&)> filter) { filter_ = std::move(filter); }
  void Raw(const Text& text);  // no line end
  void Flush();
  // Standard error, at once, after what standard output holds so far.
  void ErrorLine(const Text& text);
  void ErrorRaw(const Text& text);

 private:
  static constexpr std::size_t kLimit = 64 * 1024;
  Process& process_;
  Text buffer_;
  std::function<Text(const Text&)> filter_;
};

}  // namespace hardclone

#endif
