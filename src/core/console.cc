#include "console.h"

namespace hardclone {

void Console::Line(const Text& text) { Raw((filter_ ? filter_(text) : text) + process_.LineEnd()); }

void Console::Raw(const Text& text) {
  buffer_ += text;
  if (buffer_.size() >= kLimit) Flush();
}

void Console::Flush() {
  if (buffer_.empty()) return;
  process_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void Console::ErrorLine(const Text& text) { ErrorRaw(text + process_.LineEnd()); }

void Console::ErrorRaw(const Text& text) {
  Flush();
  process_.WriteError(text.data(), text.size());
}

}  // namespace hardclone
