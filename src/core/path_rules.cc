/*
 * Splits and joins path texts byte by byte. The style picks the delimiter and whether ':', drives
 * and shares count, and the lead-byte test keeps the second byte of a double-byte character from
 * being taken as a delimiter. Most splits go through NameStart, and ParentPath builds on IsRoot
 * and the trailing-delimiter helpers. ExtendedPath, WithoutExtendedPrefix, CutAtLaterColon and
 * LexicalFullPath take no rules and work on fixed forms.
 */
#include "path_rules.h"

#include <vector>

namespace hardclone {

bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Under this test every run counts 0, so every delimiter byte stands alone.
bool NoLeadBytes(unsigned char) { return false; }

char Delimiter(const PathRules& rules) { return rules.style == PathStyle::windows ? '\\' : '/'; }

namespace {

// A byte is the second byte of a double-byte character when the run of
// lead-range bytes directly before it has odd length.
bool IsSecondByte(const PathRules& rules, std::string_view text, size_t i) {
  // Under code page 932, in 0x95 0x5C the run is 1, so 0x5C belongs to the character. In 0x95 0x95
  // 0x5C the run is 2, so 0x5C is a delimiter.
  size_t run = 0;
  while (run < i && rules.isLeadByte(static_cast<unsigned char>(text[i - run - 1]))) ++run;
  return run % 2 == 1;
}

bool IsPartEnd(const PathRules& rules, const Text& text, size_t i) {
  if (IsDelimiterAt(rules, text, i)) return true;
  return rules.style == PathStyle::windows && text[i] == ':' && !IsSecondByte(rules, text, i);
}

// Index just after the last delimiter (or ':'), 0 when there is none.
size_t NameStart(const PathRules& rules, const Text& text) {
  // Scanning from the end meets the last boundary first. Returning i, not i - 1, keeps the
  // delimiter in the folder part.
  for (size_t i = text.size(); i > 0; --i) {
    if (IsPartEnd(rules, text, i - 1)) return i;
  }
  return 0;
}

}  // namespace

bool IsDelimiterAt(const PathRules& rules, std::string_view text, size_t i) {
  return i < text.size() && text[i] == Delimiter(rules) && !IsSecondByte(rules, text, i);
}

bool EndsWithDelimiter(const PathRules& rules, const Text& text) {
  return !text.empty() && IsDelimiterAt(rules, text, text.size() - 1);
}

Text DirectoryPart(const PathRules& rules, const Text& text) {
  return text.substr(0, NameStart(rules, text));
}

Text NamePart(const PathRules& rules, const Text& text) {
  return text.substr(NameStart(rules, text));
}

Text DrivePart(const PathRules& rules, const Text& text) {
  if (rules.style != PathStyle::windows) return Text();
  if (text.size() >= 2 && text[1] == ':') return text.substr(0, 2);
  // The share ends before the second delimiter after the leading pair, so \\server\share\dir gives
  // \\server\share. With fewer delimiters, the whole text without its trailing delimiter is taken.
  if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
    int seen = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      if (IsDelimiterAt(rules, text, i) && ++seen == 2) return text.substr(0, i);
    }
    return WithoutTrailingDelimiter(rules, text);
  }
  return Text();
}

Text WithTrailingDelimiter(const PathRules& rules, const Text& text) {
  return EndsWithDelimiter(rules, text) ? text : text + Delimiter(rules);
}

Text WithoutTrailingDelimiter(const PathRules& rules, const Text& text) {
  if (!EndsWithDelimiter(rules, text)) return text;
  if (rules.style == PathStyle::posix && text == "/") return text;
  return text.substr(0, text.size() - 1);
}

bool IsRoot(const PathRules& rules, const Text& text) {
  if (rules.style == PathStyle::posix) return text == "/";
  if (text.size() == 3 && text[1] == ':' && IsDelimiterAt(rules, text, 2)) return true;
  const Text drive = DrivePart(rules, text);
  // A share root is one whose text, less one trailing delimiter, equals its drive part. \\srv\sh\a
  // has drive \\srv\sh and fails.
  return drive.size() > 2 && drive[0] == '\\' && WithoutTrailingDelimiter(rules, text) == drive;
}

Text WithoutTrailingDelimiterAboveRoot(const PathRules& rules, const Text& text) {
  return IsRoot(rules, text) ? text : WithoutTrailingDelimiter(rules, text);
}

Text NameWithoutExtension(const PathRules& rules, const Text& text) {
  size_t start = NameStart(rules, text);
  // A dot before the name's start lies in a folder, so the text comes back whole.
  size_t dot = text.rfind('.');
  if (dot == Text::npos || dot < start) return text;
  return text.substr(0, dot);
}

Text CutAtLaterColon(const Text& path) {
  if (path.size() < 4) return path;
  // Starting at index 3 skips a drive colon at index 1.
  size_t colon = path.find(':', 3);
  return colon == Text::npos ? path : path.substr(0, colon);
}

// A root is its own parent, and the parent of a folder just below a root is
// that root with its delimiter: "C:" alone would be the current folder of
// drive C.
Text ParentPath(const PathRules& rules, const Text& path) {
  if (IsRoot(rules, path)) return path;
  return WithoutTrailingDelimiterAboveRoot(
      rules, DirectoryPart(rules, WithoutTrailingDelimiter(rules, path)));
}

bool IsTooShortToMake(const PathRules& rules, const Text& folder) {
  return folder.size() < (rules.style == PathStyle::windows ? 3u : 2u);
}

Text JoinPath(const PathRules& rules, const Text& folder, const Text& name) {
  return WithTrailingDelimiter(rules, folder) + name;
}

namespace {

const char kExtended[] = "\\\\?\\";
const char kExtendedUnc[] = "\\\\?\\UNC\\";

bool StartsWith(const Text& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

Text ExtendedPath(const Text& path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\') {
    return kExtended + path;
  }
  // \\server\share...: not \\?\ or \\.\ (already a device path).
  if (path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '?' && path[2] != '.' &&
      path[2] != '\\') {
    // The leading pair of backslashes gives way to the prefix: \\srv\sh\a becomes
    // \\?\UNC\srv\sh\a.
    return kExtendedUnc + path.substr(2);
  }
  return path;
}

// Only a drive or share path loses the prefix: any other form (a volume by
// its GUID, GLOBALROOT, Wine's unix) would become a relative path.
Text WithoutExtendedPrefix(const Text& path) {
  if (StartsWith(path, kExtendedUnc)) return "\\\\" + path.substr(sizeof kExtendedUnc - 1);
  if (!StartsWith(path, kExtended)) return path;
  const Text rest = path.substr(sizeof kExtended - 1);
  // Only a letter and a colon, alone or followed by a backslash, count as a drive.
  const bool drive = rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':' &&
                     (rest.size() == 2 || rest[2] == '\\');
  return drive ? rest : path;
}

Text LexicalFullPath(const Text& path, const Text& cwd) {
  Text whole = (!path.empty() && path[0] == '/') ? path : cwd + "/" + path;
  std::vector<Text> parts;
  size_t i = 0;
  // The <= lets the part after the last slash be read. Empty parts from doubled or trailing
  // slashes are skipped. For /x/a/../b, a is pushed and then popped.
  while (i <= whole.size()) {
    size_t slash = whole.find('/', i);
    if (slash == Text::npos) slash = whole.size();
    Text part = whole.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  Text result;
  for (const Text& part : parts) result += "/" + part;
  // With no parts left, as for /.., where the pop on an empty list does nothing, the root is
  // returned.
  return result.empty() ? Text("/") : result;
}

}  // namespace hardclone
