/*
 * The Win32 side of the file system, working through the ANSI Win32 calls under Windows path
 * rules, with lead bytes taken from the system code page. Files and folders are identified by
 * volume serial and file index, and trees are removed through the shell. Hold opens a query handle
 * on a folder and records its identity and final path. HeldWithin and RemoveHeld check against
 * those records, and RemoveHeld calls Release before the shell deletes by path. PlatformSystem
 * hands out the same process and file system objects on every call.
 */
#include "general/file_system_win32.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "general/process_win32.h"

namespace hardclone {

namespace {

// IsDBCSLeadByte judges by the system's ANSI code page, so which bytes start a double-byte
// character follows the running system's setting.
bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

const PathRules kRules{PathStyle::windows, IsAnsiLeadByte};

}  // namespace

Platform PlatformSystem(int, char**) {
  // Function-local statics are built on the first call and shared by every later one; the
  // arguments are not used.
  static Win32Process process;
  static Win32FileSystem files;
  return Platform{process, files};
}

PathRules Win32FileSystem::Rules() const { return kRules; }

Text Win32FileSystem::FullPath(const Text& path) {
  char buffer[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
  // When the buffer is too small the call returns the size it needs, so n >= MAX_PATH is the
  // too-long case.
  if (n == 0 || n >= MAX_PATH) return Text();  // at most 259 characters, never cut
  return Text(buffer, n);
}

namespace {

// A bare drive "X:" would name the drive's current folder; its root is meant.
Text AsOpenable(const Text& path) {
  return (path.size() == 2 && path[1] == ':') ? path + "\\" : path;
}

HANDLE OpenForQuery(const Text& path, DWORD extraFlags) {
  // Access 0 with backup semantics opens folders as well as files just to read their information,
  // and full sharing leaves other users of the entry unblocked.
  return CreateFileA(AsOpenable(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr);
}

FileId IdOfOpen(HANDLE handle) {
  FileId id;
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
    // The file index is the high word shifted up 32 and ORed with the low word: high 1, low 2
    // gives 0x100000002. The true marks the id as known; on failure the default id is returned.
    id = FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
  }
  return id;
}

FileId IdOfHandle(HANDLE handle) {
  FileId id = IdOfOpen(handle);
  // Unlike IdOfOpen, this takes over the handle and closes it.
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return id;
}

// The final path of an open file, without the \\?\ prefix; "" on failure.
Text FinalPathOf(HANDLE handle) {
  // 32768 characters covers the longest extended-length path the API accepts.
  std::vector<char> buffer(32768);
  DWORD n = GetFinalPathNameByHandleA(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED);
  if (n == 0 || n >= buffer.size()) return Text();
  Text real(buffer.data(), n);
  // "\\?\UNC\server\share" becomes "\\server\share": substr(8) drops the eight-character prefix.
  if (real.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + real.substr(8);
  if (real.rfind("\\\\?\\", 0) == 0) return real.substr(4);
  return real;
}

}  // namespace

Text Win32FileSystem::RealPath(const Text& path) {
  HANDLE handle = OpenForQuery(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return Text();
  Text real = FinalPathOf(handle);
  CloseHandle(handle);
  return real;
}

bool Win32FileSystem::DirectoryExists(const Text& path) {
  if (HasWildcard(path)) return false;
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32FileSystem::FileExists(const Text& path) {
  WIN32_FIND_DATAA data;
  // FindFirstFileA takes wildcards, so a mask tests whichever matching entry comes first; it
  // counts as a file only if that entry is not a folder.
  HANDLE search = FindFirstFileA(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32FileSystem::MakeDirectory(const Text& path, bool) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

FileId Win32FileSystem::Identify(const Text& path) { return IdOfHandle(OpenForQuery(path, 0)); }

Text Win32FileSystem::ComparisonKey(const Text& text) {
  Text key = text;
  // Uppercased in place by the system's ANSI rules before the blanks are trimmed.
  if (!key.empty()) CharUpperBuffA(&key[0], static_cast<DWORD>(key.size()));
  return TrimBlanks(key);
}

bool Win32FileSystem::SameVolume(const Text& sourceDir, const Text& destDir) {
  // Only the drive parts are compared, ignoring case.
  return EqualIgnoringCaseInLocale(DrivePart(kRules, sourceDir), DrivePart(kRules, destDir));
}

bool IsNtfsVolume(const Text& path) {
  char root[MAX_PATH + 1] = {};
  const Text drive = WithTrailingDelimiter(kRules, DrivePart(kRules, CutAtLaterColon(path)));
  // root holds MAX_PATH + 1 zeroed chars, so a drive that would fill it is refused; a shorter copy
  // stays zero-terminated.
  if (drive.size() >= sizeof root) return false;
  drive.copy(root, drive.size());
  char fileSystem[MAX_PATH + 1] = {};
  DWORD maxComponent = 0;
  DWORD flags = 0;
  if (!GetVolumeInformationA(root, nullptr, 0, nullptr, &maxComponent, &flags, fileSystem,
                             sizeof fileSystem)) {
    return false;
  }
  return Text(fileSystem) == "NTFS";
}

int ShellFileOperation(unsigned operation, const Text& from, const Text& to, unsigned flags) {
  // pFrom and pTo are lists of zero-terminated names ending in an empty name, hence the two extra
  // zeros.
  const Text fromList = from + Text(2, '\0');
  const Text toList = to + Text(2, '\0');
  SHFILEOPSTRUCTA op = {};
  op.hwnd = nullptr;
  op.wFunc = operation;
  op.pFrom = fromList.c_str();
  op.pTo = toList.c_str();
  WORD fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  if (operation != FO_DELETE) fFlags |= FOF_NOCONFIRMMKDIR;
  // Only the caller's low 16 bits are added, since FILEOP_FLAGS is a 16-bit WORD.
  op.fFlags = static_cast<FILEOP_FLAGS>(fFlags | (flags & 0xFFFF));
  op.fAnyOperationsAborted = FALSE;
  op.hNameMappings = nullptr;
  op.lpszProgressTitle = nullptr;
  return SHFileOperationA(&op);
}

Error Win32FileSystem::Hold(const Text& path, HeldFolder& held) {
  // A failed open leaves a blank record carrying only the path, with no handle.
  held = HeldFolder();
  held.path = path;
  HANDLE handle = OpenForQuery(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return Win32Error(GetLastError());
  held.handle = reinterpret_cast<std::intptr_t>(handle);
  held.id = IdOfOpen(handle);
  held.checkedPath = FinalPathOf(handle);
  return Success();
}

void Win32FileSystem::Release(HeldFolder& held) {
  // -1 marks no handle, so calling this twice closes nothing twice.
  if (held.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(held.handle));
  held.handle = -1;
}

// Climbs the final path of the held folder, by identity at each step.
bool Win32FileSystem::HeldWithin(HeldFolder& held, const FileId& outer) {
  // Without a known identity or final path the check passes. Otherwise it climbs until ParentPath
  // returns the path unchanged at the root.
  if (!held.id.known || !outer.known || held.checkedPath.empty()) return true;
  Text path = held.checkedPath;
  while (!path.empty()) {
    if (SameFile(Identify(path), outer)) return true;
    Text up = ParentPath(kRules, path);
    if (up == path) break;
    path = up;
  }
  return false;
}

// The shell removes by path: only while the held folder's final path is
// still the one that was checked, and the path still names that folder.
bool Win32FileSystem::RemoveHeld(HeldFolder& held, RemoveMode mode, const FailureReporter& report) {
  HANDLE handle = reinterpret_cast<HANDLE>(held.handle);
  if (held.handle == -1 || held.checkedPath.empty() || FinalPathOf(handle) != held.checkedPath ||
      !SameFile(Identify(held.path), held.id)) {
    report(held.path, Win32Error(ERROR_INVALID_HANDLE));
    return false;
  }
  // The shell cannot remove a folder that the tool holds open itself.
  Release(held);
  Error error = RemoveTree(held.path, mode);
  if (error.Failed()) report(held.path, error);
  return !error.Failed();
}

Error Win32FileSystem::RemoveTree(const Text& path, RemoveMode mode) {
  // FOF_ALLOWUNDO sends the tree to the recycle bin; without it the tree is deleted outright.
  const unsigned flags = mode == RemoveMode::recycleBin ? FOF_ALLOWUNDO : 0;
  int result = ShellFileOperation(FO_DELETE, path, Text(), flags);
  if (result != 0) {
    Error error;
    error.kind = ErrorKind::other;
    error.domain = ErrorDomain::shell;
    error.code = result;
    return error;
  }
  // The shell can report success for a request it did not carry out.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return Success();
  // A path that still answers an attribute query was not removed, and this is reported as access
  // denied.
  return Win32Error(ERROR_ACCESS_DENIED);
}

}  // namespace hardclone
