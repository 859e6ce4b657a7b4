#include "progress.h"

#include <string>
#include <utility>
#include <vector>

namespace hardclone {

namespace {

constexpr std::uint64_t kFirstAfterMs = 1000;  // short runs show nothing
constexpr std::uint64_t kRedrawMs = 100;       // at most ten times a second

// Byte length and columns of the character at text[i]: double-byte code
// page characters and UTF-8 characters of three or four bytes are wide.
std::size_t CharAt(const PathRules& rules, const Text& text, std::size_t i,
                   std::size_t& columns) {
  const auto byte = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  columns = 1;
  if (rules.isLeadByte(byte) && i + 1 < text.size()) {
    length = 2;
    columns = 2;
  } else if (rules.isLeadByte == NoLeadBytes && byte >= 0xC0) {
    length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    columns = length >= 3 ? 2 : 1;
    std::size_t n = 1;
    while (n < length && i + n < text.size() &&
           (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
      ++n;
    }
    length = n;
  }
  return length;
}

std::size_t Columns(const PathRules& rules, const Text& text) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t columns = 0;
    i += CharAt(rules, text, i, columns);
    total += columns;
  }
  return total;
}

// The end of text that fits in `room` columns, whole characters only.
Text Tail(const PathRules& rules, const Text& text, std::size_t room) {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> widths;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t columns = 0;
    starts.push_back(i);
    i += CharAt(rules, text, i, columns);
    widths.push_back(columns);
  }
  std::size_t used = 0;
  std::size_t k = starts.size();
  while (k > 0 && used + widths[k - 1] <= room) used += widths[--k];
  return k < starts.size() ? text.substr(starts[k]) : Text();
}

// The start of text that fits in `room` columns, whole characters only.
Text Head(const PathRules& rules, const Text& text, std::size_t room) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t columns = 0;
    const std::size_t length = CharAt(rules, text, i, columns);
    if (used + columns > room) break;
    used += columns;
    i += length;
  }
  return text.substr(0, i);
}

Text Number(std::uint64_t n) { return std::to_string(n); }

}  // namespace

Text StatusLine(const Text& pattern, const WalkTally& tally, std::uint64_t perSecond,
                const Text& folder, std::size_t width, const PathRules& rules) {
  const Text counters =
      Format(pattern, {Number(tally.foldersMade), Number(tally.linked),
                       Number(tally.alreadyLinked), Number(tally.failed), Number(perSecond), ""});
  if (width == 0) return Format(pattern, {Number(tally.foldersMade), Number(tally.linked),
                                          Number(tally.alreadyLinked), Number(tally.failed),
                                          Number(perSecond), folder});
  const std::size_t room = width - 1;  // the last column would wrap on some terminals
  const std::size_t used = Columns(rules, counters);
  if (used >= room) return Head(rules, counters, room);
  Text shown = folder;
  if (Columns(rules, folder) > room - used) {
    shown = room - used > 3 ? "..." + Tail(rules, folder, room - used - 3) : Text();
  }
  return Format(pattern, {Number(tally.foldersMade), Number(tally.linked),
                          Number(tally.alreadyLinked), Number(tally.failed), Number(perSecond),
                          shown});
}

ProgressLine::ProgressLine(Process& process, PathRules rules, bool enabled, bool forced,
                           Text status, Text summary)
    : process_(process),
      rules_(rules),
      enabled_(enabled),
      forced_(forced),
      status_(std::move(status)),
      summary_(std::move(summary)) {
  if (enabled_) start_ = process_.Milliseconds();
}

void ProgressLine::Update(const WalkTally& tally, const Text& folder) {
  if (!enabled_) return;
  const std::uint64_t now = process_.Milliseconds();
  if (shown_ ? !cleared_ && now - lastDraw_ < kRedrawMs
             : !forced_ && now - start_ < kFirstAfterMs) {
    return;
  }
  cleared_ = false;
  lastDraw_ = now;
  shown_ = true;
  const std::uint64_t elapsed = now - start_;
  const std::uint64_t done = tally.linked + tally.alreadyLinked;
  const std::uint64_t perSecond = elapsed > 0 ? done * 1000 / elapsed : 0;
  Draw(StatusLine(status_, tally, perSecond, folder, process_.TerminalWidth(), rules_));
}

bool ProgressLine::Clear() {
  if (!shown_ || drawnColumns_ == 0) return false;
  const Text blank = "\r" + Text(drawnColumns_, ' ') + "\r";
  process_.WriteError(blank.data(), blank.size());
  drawnColumns_ = 0;
  cleared_ = true;  // drawn again at the next update
  return true;
}

void ProgressLine::Finish(const WalkTally& tally) {
  if (!shown_) return;
  const std::uint64_t elapsed = process_.Milliseconds() - start_;
  const Text seconds = Number(elapsed / 1000) + "." + Number(elapsed / 100 % 10);
  Draw(Format(summary_, {Number(tally.foldersMade), Number(tally.linked),
                         Number(tally.alreadyLinked), Number(tally.failed), seconds}));
  const Text end = process_.LineEnd();
  process_.WriteError(end.data(), end.size());
  shown_ = false;
}

void ProgressLine::Draw(const Text& text) {
  const std::size_t columns = Columns(rules_, text);
  Text line = "\r" + text;
  if (drawnColumns_ > columns) line += Text(drawnColumns_ - columns, ' ');
  drawnColumns_ = columns;
  process_.WriteError(line.data(), line.size());
}

}  // namespace hardclone
