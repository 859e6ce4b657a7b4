// The Windows command-line split: every parameter comes back through
// quoting, and the split only ever drops quotes and separators.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_words.h"
#include "fuzz_check.h"

namespace hardclone {
namespace {

// The parameters' bytes, in order, are the line's bytes less some quotes
// and some separators: nothing is made up or moved.
bool IsSubsequence(const std::vector<Text>& parameters, const Text& line) {
  std::size_t at = 0;
  for (const Text& parameter : parameters) {
    for (char c : parameter) {
      while (at < line.size() && line[at] != c) ++at;
      if (at == line.size()) return false;
      ++at;
    }
  }
  return true;
}

}  // namespace
}  // namespace hardclone

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hardclone;
  const Text line(reinterpret_cast<const char*>(data), size);
  const std::vector<Text> parameters = SplitCommandLine(line);
  FUZZ_CHECK(IsSubsequence(parameters, line));
  Text quoted = "prog";
  for (const Text& parameter : parameters) {
    FUZZ_CHECK(!parameter.empty());
    FUZZ_CHECK(parameter.find('"') == Text::npos);
    quoted += " \"" + parameter + "\"";
  }
  // Each parameter quoted whole, separators and all, reads back as itself;
  // a parameter of quotes alone is left out and said to be.
  bool droppedEmpty = true;
  FUZZ_CHECK(SplitCommandLine(quoted, &droppedEmpty) == parameters && !droppedEmpty);
  FUZZ_CHECK(SplitCommandLine(quoted + " \"\"", &droppedEmpty) == parameters && droppedEmpty);
  return 0;
}
