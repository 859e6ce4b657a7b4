/*
 * Routes console text: while the calling thread's output is gathered, Raw and ErrorRaw add it to
 * that node; otherwise WriteNow buffers standard output and writes error text at once.
 */
#include "console.h"

#include "ordered_output.h"

namespace hardclone {

void Console::Line(const Text& text) { Raw((filter_ ? filter_(text) : text) + process_.LineEnd()); }

void Console::Raw(const Text& text) {
  if (OutputNode* node = CurrentOutput()) {
    node->Add(false, text);
    return;
  }
  WriteNow(false, text);
}

void Console::WriteNow(bool error, const Text& text) {
  if (error) {
    // Flushing first keeps buffered standard output ahead of the error text.
    FlushNow();
    if (beforeError_) beforeError_();
    process_.WriteError(text.data(), text.size());
    return;
  }
  buffer_ += text;
  if (buffer_.size() >= kLimit) FlushNow();
}

void Console::Flush() {
  // While gathered, nothing is written here; the node holds the text.
  if (CurrentOutput() == nullptr) FlushNow();
}

void Console::FlushNow() {
  if (buffer_.empty()) return;
  process_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void Console::ErrorLine(const Text& text) { ErrorRaw(text + process_.LineEnd()); }

void Console::ErrorRaw(const Text& text) {
  if (OutputNode* node = CurrentOutput()) {
    node->Add(true, text);
    return;
  }
  WriteNow(true, text);
}

}  // namespace hardclone
