/*
 * Gathers each thread's console output into a tree of nodes and writes it depth first, pausing at
 * the first node still open. OutputTo sets the thread-local node that Add fills, and Place puts a
 * child node in its parent as a slot. Close and CloseAll call Drain, which resumes from a cursor
 * that is kept between calls.
 */
#include "ordered_output.h"

#include "console.h"

namespace hardclone {

namespace {

thread_local OutputNode* current = nullptr;

}  // namespace

OutputNode* CurrentOutput() { return current; }

// The previous node is kept so that nested OutputTo scopes restore it in reverse order.
OutputTo::OutputTo(OutputNode* node) : before_(current) { current = node; }

OutputTo::~OutputTo() { current = before_; }

void OutputNode::Add(bool error, const Text& text) {
  if (pieces_.empty() || pieces_.back().child != nullptr || pieces_.back().error != error) {
    pieces_.push_back(Piece{Text(), error, nullptr});
  }
  pieces_.back().text += text;
}

void OutputNode::Place(std::unique_ptr<OutputNode> child) {
  pieces_.push_back(Piece{Text(), false, std::move(child)});
}

OrderedOutput::OrderedOutput(Console& console)
    : console_(console), root_(std::make_unique<OutputNode>()) {
  cursor_.emplace_back(root_.get(), 0);
}

void OrderedOutput::Close(OutputNode* node) {
  if (node == nullptr) return;
  node->closed_ = true;
  Drain();
}

void OrderedOutput::CloseAll() {
  ending_ = true;
  Drain();
}

// Each piece is given up once written, and each node once it is through,
// so what is kept is what waits for a folder before it.
void OrderedOutput::Drain() {
  while (!cursor_.empty()) {
    auto& [node, next] = cursor_.back();
    // Only the last node on the cursor is tested, so an open node holds back everything after it,
    // finished or not.
    if (!node->closed_ && !ending_) return;
    if (next == node->pieces_.size()) {
      cursor_.pop_back();
      if (!cursor_.empty()) {
        auto& [parent, after] = cursor_.back();
        // next already moved past the slot when the child was entered, so the slot is at after -
        // 1. Resetting it frees the finished node.
        parent->pieces_[after - 1].child.reset();
      }
      continue;
    }
    OutputNode::Piece& piece = node->pieces_[next++];
    if (piece.child != nullptr) {
      cursor_.emplace_back(piece.child.get(), 0);
      continue;
    }
    console_.WriteNow(piece.error, piece.text);
    Text().swap(piece.text);
  }
}

}  // namespace hardclone
