// Buffered standard output: the trace of a big tree costs one write per many
// lines. Flushed before the question, before anything goes to standard
// error, and at the end of the run. While a thread's output is gathered
// (a walk with several workers), what it writes goes to its node instead.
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
  // Before anything is written to standard error (the progress line is
  // taken away); none by default.
  void SetBeforeError(std::function<void()> before) { beforeError_ = std::move(before); }
  // Writes now, whatever this thread's output is gathered into.
  void WriteNow(bool error, const Text& text);

 private:
  void FlushNow();

  static constexpr std::size_t kLimit = 64 * 1024;
  Process& process_;
  Text buffer_;
  std::function<Text(const Text&)> filter_;
  std::function<void()> beforeError_;
};

}  // namespace hardclone

#endif
