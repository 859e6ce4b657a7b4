// The lexical path rules in each style: the parts of a path give the path
// back, a delimiter added is seen as one, and the results of a rule are
// what its name says (a prefix, a fixed point, a full path).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "path_rules.h"

namespace hardclone {
namespace {

bool StartsWith(const Text& text, const Text& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The text stops inside a double-byte character (a lead byte with no second
// byte): no complete name ends so, and a delimiter put after it would be
// read as its second byte.
bool EndsInsideCharacter(const PathRules& rules, const Text& text) {
  std::size_t run = 0;
  while (run < text.size() &&
         rules.isLeadByte(static_cast<unsigned char>(text[text.size() - run - 1]))) {
    ++run;
  }
  return run % 2 == 1;
}

void CheckParts(const PathRules& rules, const Text& path) {
  const Text directory = DirectoryPart(rules, path);
  const Text name = NamePart(rules, path);
  FUZZ_CHECK(directory + name == path);
  FUZZ_CHECK(DirectoryPart(rules, name).empty());
  FUZZ_CHECK(directory.empty() || EndsWithDelimiter(rules, directory) ||
             (rules.style == PathStyle::windows && directory.back() == ':'));
  FUZZ_CHECK(StartsWith(path, DrivePart(rules, path)));
  FUZZ_CHECK(StartsWith(path, CutAtLaterColon(path)));
  FUZZ_CHECK(CutAtLaterColon(path).find(':', 3) == Text::npos);
  const Text stem = NameWithoutExtension(rules, path);
  FUZZ_CHECK(StartsWith(path, stem) && StartsWith(stem, directory));
}

void CheckDelimiters(const PathRules& rules, const Text& path) {
  const Text with = WithTrailingDelimiter(rules, path);
  FUZZ_CHECK(StartsWith(with, path) && with.size() <= path.size() + 1);
  if (EndsInsideCharacter(rules, path)) return;
  FUZZ_CHECK(EndsWithDelimiter(rules, with));
  if (!EndsWithDelimiter(rules, path) && !(rules.style == PathStyle::posix && path.empty())) {
    FUZZ_CHECK(WithoutTrailingDelimiter(rules, with) == path);
  }
  const Text without = WithoutTrailingDelimiter(rules, path);
  FUZZ_CHECK(StartsWith(path, without) && without.size() + 1 >= path.size());
  if (IsRoot(rules, path)) {
    FUZZ_CHECK(WithoutTrailingDelimiterAboveRoot(rules, path) == path);
    FUZZ_CHECK(ParentPath(rules, path) == path);
  }
}

// The folder above is a prefix, so walking up ends; where it ends is its
// own parent.
void CheckParent(const PathRules& rules, const Text& path) {
  Text at = path;
  for (;;) {
    const Text up = ParentPath(rules, at);
    FUZZ_CHECK(StartsWith(at, up));
    if (up == at) break;
    at = up;
  }
}

void CheckJoin(const PathRules& rules, const Text& folder, const Text& path) {
  if (EndsInsideCharacter(rules, folder)) return;
  const Text name = NamePart(rules, path);
  const Text joined = JoinPath(rules, folder, name);
  FUZZ_CHECK(NamePart(rules, joined) == name || name.empty());
  FUZZ_CHECK(DirectoryPart(rules, joined) == WithTrailingDelimiter(rules, folder) || name.empty());
}

void CheckExtended(const Text& path) {
  const Text extended = ExtendedPath(path);
  FUZZ_CHECK(ExtendedPath(extended) == extended);
  if (extended != path) FUZZ_CHECK(WithoutExtendedPrefix(extended) == path);
}

bool HasPart(const Text& full, const Text& part) {
  return full.find("/" + part + "/") != Text::npos ||
         (full.size() >= part.size() + 1 &&
          full.compare(full.size() - part.size() - 1, Text::npos, "/" + part) == 0);
}

void CheckFullPath(const Text& path, const Text& cwd) {
  const Text full = LexicalFullPath(path, cwd);
  FUZZ_CHECK(!full.empty() && full[0] == '/');
  FUZZ_CHECK(full == "/" || full.back() != '/');
  FUZZ_CHECK(full.find("//") == Text::npos);
  FUZZ_CHECK(!HasPart(full, ".") && !HasPart(full, ".."));
  FUZZ_CHECK(LexicalFullPath(full, cwd) == full);
  if (!path.empty() && path[0] == '/') FUZZ_CHECK(LexicalFullPath(path, "/elsewhere") == full);
}

}  // namespace
}  // namespace hardclone

// The first byte picks the rules; the rest is cut at NUL into a path and a
// second text (a folder to join to, the current folder).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hardclone;
  if (size == 0) return 0;
  const PathRules all[] = {
      {PathStyle::posix, NoLeadBytes}, {PathStyle::windows, IsCp932LeadByte}, kWindowsUtf8};
  const PathRules& rules = all[data[0] % 3];
  std::vector<Text> texts = CutInput(data + 1, size - 1, '\0');
  texts.resize(2);
  const Text& path = texts[0];
  CheckParts(rules, path);
  CheckDelimiters(rules, path);
  CheckParent(rules, path);
  CheckJoin(rules, texts[1], path);
  if (rules.style == PathStyle::windows) {
    CheckExtended(path);
  } else {
    CheckFullPath(path, "/" + texts[1]);
  }
  return 0;
}
