// The GNU option reading, fed argv vectors: a reading starts afresh each
// time, operands are parameters as given and in their order, options are
// the table's own, and a line without dashes is all operands.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "gnu_options.h"

namespace hardclone {
namespace {

constexpr int kLongOnly = 256;

const std::vector<GnuOption>& Table() {
  static const std::vector<GnuOption> table = {
      {"verbose", 'v', false}, {"delete", 'd', false},           {"exclude", 'x', true},
      {nullptr, 'q', false},   {"dry-run", 'n', false},          {"progress", kLongOnly, false},
      {"level", 'l', true},    {"version", kLongOnly + 1, false}};
  return table;
}

const GnuOption* Find(int key) {
  for (const GnuOption& option : Table()) {
    if (option.key == key) return &option;
  }
  return nullptr;
}

bool Same(const GnuCommandLine& a, const GnuCommandLine& b) {
  return a.options == b.options && a.operands == b.operands && a.refused == b.refused &&
         a.missingArgument == b.missingArgument && a.candidates == b.candidates;
}

// Each operand is a whole parameter, taken left to right.
bool OperandsInOrder(const std::vector<Text>& operands, const std::vector<Text>& parameters) {
  std::size_t at = 0;
  for (const Text& operand : operands) {
    while (at < parameters.size() && parameters[at] != operand) ++at;
    if (at == parameters.size()) return false;
    ++at;
  }
  return true;
}

}  // namespace
}  // namespace hardclone

// The input cut at NUL into the parameters (without the program's name).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hardclone;
  const std::vector<Text> parameters = CutInput(data, size, '\0');
  const GnuCommandLine line = ReadGnuCommandLine(parameters, Table());
  FUZZ_CHECK(Same(ReadGnuCommandLine(parameters, Table()), line));
  FUZZ_CHECK(OperandsInOrder(line.operands, parameters));
  for (const auto& option : line.options) {
    const GnuOption* known = Find(option.first);
    FUZZ_CHECK(known != nullptr);
    FUZZ_CHECK(known->argument || option.second.empty());
  }
  FUZZ_CHECK(line.refused.empty() ? !line.missingArgument : line.refused[0] == '-');
  // Candidates: two or more long names that the refused option starts.
  if (!line.candidates.empty()) {
    const Text written = line.refused.substr(0, line.refused.find('='));
    FUZZ_CHECK(line.candidates.size() >= 2 && written.compare(0, 2, "--") == 0);
    for (const Text& candidate : line.candidates) {
      FUZZ_CHECK(candidate.compare(0, written.size(), written) == 0);
    }
  }
  bool dashes = false;
  for (const Text& parameter : parameters)
    dashes = dashes || (!parameter.empty() && parameter[0] == '-');
  if (!dashes) FUZZ_CHECK(line.options.empty() && line.operands == parameters);
  return 0;
}
