// The output of a walk with several workers, written in the order one
// worker would write it. Each folder's lines (and its files' lines, for a
// folder whose files are split between workers) are gathered in a node of
// their own, with a slot where each subfolder's node goes; a node is
// written once it is closed and everything before it has been written, so
// the output streams while the walk goes on, a folder behind at most.
//
// A worker appends only to the node of the step it is on (the console
// gathers into the thread's current node); nodes are read only once
// closed. Close and Drain are called with the walk's reporting held, which
// also keeps the progress line and the gathered lines apart.
#ifndef HARDCLONE_CORE_ORDERED_OUTPUT_H
#define HARDCLONE_CORE_ORDERED_OUTPUT_H

#include <memory>
#include <utility>
#include <vector>

#include "system.h"

namespace hardclone {

class Console;

class OutputNode {
 public:
  // Text for standard output or standard error, as the console would
  // write it; consecutive pieces for one stream share a piece.
  void Add(bool error, const Text& text);
  // The place of a subfolder's (or a part's) node among these lines.
  void Place(std::unique_ptr<OutputNode> child);

 private:
  friend class OrderedOutput;
  struct Piece {
    Text text;
    bool error = false;
    std::unique_ptr<OutputNode> child;  // set: the piece is this slot
  };
  std::vector<Piece> pieces_;
  bool closed_ = false;
};

class OrderedOutput {
 public:
  explicit OrderedOutput(Console& console);
  OutputNode* Root() { return root_.get(); }
  // No more is added to the node; what can be written now is.
  void Close(OutputNode* node);
  // The walk is over: every node is taken as closed and written.
  void CloseAll();

 private:
  void Drain();

  Console& console_;
  std::unique_ptr<OutputNode> root_;
  bool ending_ = false;
  // The nodes being written, outermost first, with the next piece of each.
  std::vector<std::pair<OutputNode*, std::size_t>> cursor_;
};

// The node this thread's console output goes to; null: written at once.
OutputNode* CurrentOutput();

// Sends this thread's console output to a node while it lasts.
class OutputTo {
 public:
  explicit OutputTo(OutputNode* node);
  ~OutputTo();
  OutputTo(const OutputTo&) = delete;
  OutputTo& operator=(const OutputTo&) = delete;

 private:
  OutputNode* before_;
};

}  // namespace hardclone

#endif
