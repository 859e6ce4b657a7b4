#include "progress.h"

#include <string>
#include <utility>

#include "texts.h"

namespace hardclone {

namespace {

constexpr std::uint64_t kFirstAfterMs = 1000;  // short runs show nothing
constexpr std::uint64_t kRedrawMs = 100;       // at most ten times a second
constexpr std::uint64_t kLineEveryMs = 1000;   // whole lines: one a second
constexpr std::size_t kUnknownWidth = 80;

// Byte length and columns of the character at text[i]: double-byte code
// page characters and UTF-8 characters of three or four bytes are wide.
std::size_t CharAt(const PathRules& rules, std::string_view text, std::size_t i,
                   std::size_t& columns) {
  const auto byte = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  columns = 1;
  if (rules.isLeadByte(byte) && i + 1 < text.size()) {
    length = 2;
    columns = 2;
  } else if (rules.isLeadByte == NoLeadBytes && byte >= 0xC0) {
    length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    std::size_t n = 1;
    while (n < length && i + n < text.size() &&
           (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
      ++n;
    }
    // A cut sequence shows as one replacement character.
    columns = n == length && length >= 3 ? 2 : 1;
    length = n;
  }
  return length;
}

std::size_t Columns(const PathRules& rules, std::string_view text) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t columns = 0;
    i += CharAt(rules, text, i, columns);
    total += columns;
  }
  return total;
}

// Whether text takes at most room columns. A character takes at most as
// many columns as it has bytes and at least one per four bytes, so most
// paths are settled by their length alone.
bool FitsIn(const PathRules& rules, std::string_view text, std::size_t room) {
  if (text.size() <= room) return true;
  if (text.size() / 4 > room) return false;
  return Columns(rules, text) <= room;
}

// A character start at or before text.size() - 4 * (room + 1), from which
// the last room columns are found without reading a deep path whole (the
// line is redrawn ten times a second, under the walk's reporting lock).
std::size_t TailSearchFrom(const PathRules& rules, std::string_view text, std::size_t room) {
  const std::size_t reach = 4 * (room + 1);
  if (text.size() <= reach) return 0;
  std::size_t at = text.size() - reach;
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (rules.isLeadByte == NoLeadBytes) {
    // A lead byte owns at most the three continuation bytes after it: step
    // back to it, or stay where four continuation bytes stand in a row.
    std::size_t lead = at;
    for (int step = 0; step < 3 && lead > 0 && (byteAt(lead) & 0xC0) == 0x80; ++step) --lead;
    return (byteAt(lead) & 0xC0) == 0x80 && lead > 0 ? at : lead;
  }
  // A double-byte character's second byte is never below 0x40: a byte below
  // it starts a character.
  while (at > 0 && byteAt(at) >= 0x40) --at;
  return at;
}

// The end of text that fits in `room` columns, whole characters only.
std::string_view Tail(const PathRules& rules, std::string_view text, std::size_t room) {
  std::size_t i = TailSearchFrom(rules, text, room);
  std::size_t columns = 0;
  std::size_t total = Columns(rules, text.substr(i));
  while (total > room) {
    i += CharAt(rules, text, i, columns);
    total -= columns;
  }
  return text.substr(i);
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
                std::string_view folder, std::size_t width, const PathRules& rules) {
  const Text counters =
      Format(pattern, {Number(tally.foldersMade), Number(tally.linked), Number(tally.alreadyLinked),
                       Number(tally.failed), Number(perSecond), ""});
  if (width == 0)
    return Format(pattern,
                  {Number(tally.foldersMade), Number(tally.linked), Number(tally.alreadyLinked),
                   Number(tally.failed), Number(perSecond), Text(folder)});
  const std::size_t room = width - 1;  // the last column would wrap on some terminals
  const std::size_t used = Columns(rules, counters);
  if (used >= room) return Head(rules, counters, room);
  Text shown;
  if (FitsIn(rules, folder, room - used)) {
    shown = folder;
  } else if (room - used > 3) {
    shown = "...";
    shown += Tail(rules, folder, room - used - 3);
  }
  return Format(pattern,
                {Number(tally.foldersMade), Number(tally.linked), Number(tally.alreadyLinked),
                 Number(tally.failed), Number(perSecond), shown});
}

Text SummaryLine(Process& process, const WalkTally& tally, std::uint64_t milliseconds, bool bytes) {
  const std::pair<const char* const*, std::uint64_t> parts[] = {
      {kGnuSummaryFolders, tally.foldersMade},   {kGnuSummaryLinked, tally.linked},
      {kGnuSummaryAlready, tally.alreadyLinked}, {kGnuSummaryReplaced, tally.replaced},
      {kGnuSummaryRemoved, tally.removed},       {kGnuSummaryFailed, tally.failed},
      {kGnuSummaryBytes, tally.bytesLinked},
  };
  const Text join = process.Translate(kGnuJoin);
  Text line;
  for (const auto& part : parts) {
    if (part.first == kGnuSummaryBytes && !bytes) break;
    line += Format(process.TranslateCount(part.first[0], part.first[1], part.second),
                   {Number(part.second)});
    line += join;
  }
  const Text seconds = Number(milliseconds / 1000) + "." + Number(milliseconds / 100 % 10);
  return process.Localize(line + Format(process.Translate(kGnuSummaryTime), {seconds}));
}

ProgressLine::ProgressLine(Process& process, PathRules rules, bool enabled, bool forced,
                           bool inPlace, Text status)
    : process_(process),
      rules_(rules),
      enabled_(enabled),
      forced_(forced),
      inPlace_(inPlace),
      status_(std::move(status)) {
  start_ = process_.Milliseconds();
}

std::uint64_t ProgressLine::Elapsed() { return process_.Milliseconds() - start_; }

void ProgressLine::Update(const WalkTally& tally, std::string_view folder) {
  if (!enabled_) return;
  const std::uint64_t now = process_.Milliseconds();
  const std::uint64_t every = inPlace_ ? kRedrawMs : kLineEveryMs;
  if (shown_ ? !cleared_ && now - lastDraw_ < every : !forced_ && now - start_ < kFirstAfterMs) {
    return;
  }
  cleared_ = false;
  lastDraw_ = now;
  shown_ = true;
  const std::uint64_t elapsed = now - start_;
  const std::uint64_t done = tally.linked + tally.alreadyLinked;
  const std::uint64_t perSecond = elapsed > 0 ? done * 1000 / elapsed : 0;
  if (!inPlace_) {
    const Text line = StatusLine(status_, tally, perSecond, folder, 0, rules_) + process_.LineEnd();
    process_.WriteError(line.data(), line.size());
    return;
  }
  // A terminal that tells no width (a serial line, some ptys) still gets a
  // line it can redraw in place, not a deep path whole ten times a second.
  std::size_t width = process_.TerminalWidth();
  if (width == 0) width = kUnknownWidth;
  Draw(StatusLine(status_, tally, perSecond, folder, width, rules_));
}

bool ProgressLine::Clear() {
  if (!inPlace_ || !shown_ || drawnColumns_ == 0) return false;
  const Text blank = "\r" + Text(drawnColumns_, ' ') + "\r";
  process_.WriteError(blank.data(), blank.size());
  drawnColumns_ = 0;
  cleared_ = true;  // drawn again at the next update
  return true;
}

void ProgressLine::Finish(const WalkTally& tally, bool always) {
  if (!shown_ && !always) return;
  // Only --stats counts the bytes: a call more per file, which the
  // progress line alone is not worth.
  const Text summary = SummaryLine(process_, tally, Elapsed(), always);
  const Text end = process_.LineEnd();
  if (inPlace_ && shown_) {
    Draw(summary);
    process_.WriteError(end.data(), end.size());
  } else {
    const Text line = summary + end;
    process_.WriteError(line.data(), line.size());
  }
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
