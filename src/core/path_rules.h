// Lexical path rules. They never touch the disk and take the path style and
// the lead-byte test of the code page as parameters, so the Windows rules are
// tested on any host.
#ifndef HARDCLONE_CORE_PATH_RULES_H
#define HARDCLONE_CORE_PATH_RULES_H

#include "text.h"

namespace hardclone {

enum class PathStyle { windows, posix };

// True for a byte that starts a double-byte character in the code page.
using LeadByteTest = bool (*)(unsigned char);

struct PathRules {
  PathStyle style;
  LeadByteTest isLeadByte;
};

bool IsCp932LeadByte(unsigned char byte);  // 0x81-0x9F, 0xE0-0xFC
bool NoLeadBytes(unsigned char byte);      // single-byte code pages, UTF-8

// Windows paths as the tool holds them: UTF-8, where no byte starts a
// double-byte character, so a byte such as 0x81 inside a UTF-8 sequence
// never takes the backslash after it. C:\ā\x => C:\ā\ + x (ā is 0xC4 0x81)
inline constexpr PathRules kWindowsUtf8{PathStyle::windows, NoLeadBytes};

char Delimiter(const PathRules& rules);  // '\' or '/'

// True when byte i (0-based) is a delimiter of its own, not the second byte of
// a double-byte character: "表" is 0x95 0x5C under code page 932.
bool IsDelimiterAt(const PathRules& rules, std::string_view text, size_t i);

// The last character (not byte) is a delimiter. "" => false.
bool EndsWithDelimiter(const PathRules& rules, const Text& text);

// Everything up to and including the last delimiter (or ':' on Windows).
// C:\a\b.txt => C:\a\    C:x => C:    name => ""    /a/b => /a/
Text DirectoryPart(const PathRules& rules, const Text& text);
// The rest. C:\a\b.txt => b.txt    C:x => x
Text NamePart(const PathRules& rules, const Text& text);

// C:\a => C:    \\server\share\dir => \\server\share    \\server\ => \\server
// anything else, and every POSIX path => ""
Text DrivePart(const PathRules& rules, const Text& text);

// C:\a => C:\a\    "" => \    C:\ => C:\ (unchanged)
Text WithTrailingDelimiter(const PathRules& rules, const Text& text);
// C:\ => C:    C:\a\\ => C:\a\    POSIX: / stays /
Text WithoutTrailingDelimiter(const PathRules& rules, const Text& text);

// The top of a drive or share, or the POSIX root. A bare drive is no root:
// "C:" names the drive's current folder.
// C:\  \\srv\sh  \\srv\sh\  / => true    C:  C:\a  \\srv\sh\a  /a => false
bool IsRoot(const PathRules& rules, const Text& text);

// One trailing delimiter removed where that leaves more than a root, so a
// folder text never turns into a drive's current folder.
// C:\a\ => C:\a    C:\ => C:\    \\srv\sh\ => \\srv\sh\    / => /
Text WithoutTrailingDelimiterAboveRoot(const PathRules& rules, const Text& text);

// C:\dir.x\tool.exe => C:\dir.x\tool    a.b.c => a.b    C:\x.y\z => C:\x.y\z
Text NameWithoutExtension(const PathRules& rules, const Text& text);

// Cuts at the first ':' from the fourth character on.
// C:\dir\file:stream => C:\dir\file    abc:d => abc    ab:c => ab:c
Text CutAtLaterColon(const Text& path);

// The folder above: the trailing delimiter and the last name dropped. A root
// is its own parent.
// C:\a\b\ => C:\a    C:\a => C:    C: => C:    /a/b => /a    /a => /    / => /
Text ParentPath(const PathRules& rules, const Text& path);

// A text too short to name a folder that could be made: on Windows the
// drive or the start of a share (under three characters: "C:", "\\"); on
// POSIX the root. "/x" is an ordinary folder.
bool IsTooShortToMake(const PathRules& rules, const Text& folder);

// Folder text joined with a name: the folder gets its delimiter first.
Text JoinPath(const PathRules& rules, const Text& folder, const Text& name);

// The form of a full Windows path for the wide services: \\?\ before a
// drive path and \\?\UNC\ for a share, so neither the 260-character limit
// nor the system's renaming of names (trailing dots and blanks dropped,
// device names such as NUL) applies; the path must hold no "." or ".." parts,
// as a full path made by the system does not. Other texts stay as they are.
// C:\a => \\?\C:\a    \\srv\sh\a => \\?\UNC\srv\sh\a    C:a, a\b, \\?\C:\a => unchanged
Text ExtendedPath(const Text& path);
// The path as the user writes it: the prefix above removed from a drive or
// share path; every other \\?\ form stays whole, never made relative.
// \\?\C:\a => C:\a    \\?\UNC\srv\sh => \\srv\sh    \\?\Volume{g}\a, C:\a => unchanged
Text WithoutExtendedPrefix(const Text& path);

// POSIX: the absolute path with "." and ".." resolved by text alone, runs of
// '/' folded and no trailing '/'; the root stays "/". Relative paths are taken
// from cwd. a/../b (cwd /x) => /x/b    /.. => /
Text LexicalFullPath(const Text& path, const Text& cwd);

}  // namespace hardclone

#endif
