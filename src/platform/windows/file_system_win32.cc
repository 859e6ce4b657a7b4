#include "file_system_win32.h"

// <windows.h> first: the shell's header needs what it defines.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstring>
#include <vector>

#include "handle_removal.h"
#include "process_win32.h"
#include "recycle_win32.h"
#include "remove_win32.h"
#include "wide_win32.h"

namespace hardclone {

namespace {

// Texts above the seam are UTF-8: no byte of them is a lead byte.
const PathRules kRules = kWindowsUtf8;

}  // namespace

Platform PlatformSystem(int, char**) {
  static Win32Process process;
  static Win32FileSystem files;
  return Platform{process, files};
}

PathRules Win32FileSystem::Rules() const { return kRules; }

// Any length up to the system's own limit, never cut; the result is the
// path as the user writes it, without a \\?\ prefix.
Text Win32FileSystem::FullPath(const Text& path) {
  if (path.empty()) return Text();
  const std::wstring wide = Wide(path);
  return WithoutExtendedPrefix(WideAnswer([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
  }));
}

namespace {

// A bare drive "X:" would name the drive's current folder; its root is meant.
Text AsOpenable(const Text& path) {
  return (path.size() == 2 && path[1] == ':') ? path + "\\" : path;
}

HANDLE OpenForQuery(const Text& path, DWORD extraFlags) {
  return CreateFileW(WidePath(AsOpenable(path)).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr);
}

FileId IdOfHandle(HANDLE handle) {
  FileId id = IdOfOpen(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return id;
}

// The final path of an open file, without the \\?\ prefix; "" on failure.
// Wine gives none past 259 characters: there the file's name on its volume
// is joined to the volume that holds the path it was opened by.
Text FinalPathOf(HANDLE handle, const Text& openedBy) {
  const Text final = WithoutExtendedPrefix(WideAnswer([&](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED);
  }));
  if (!final.empty() || openedBy.empty()) return final;
  std::vector<DWORD> buffer(16 * 1024);
  auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, name,
                                    static_cast<DWORD>(buffer.size() * sizeof(DWORD)))) {
    return Text();
  }
  const std::wstring path = WidePath(openedBy);
  std::wstring volume(path.size() + 2, L'\0');
  if (!GetVolumePathNameW(path.c_str(), &volume[0], static_cast<DWORD>(volume.size()))) {
    return Text();
  }
  const Text root = WithoutExtendedPrefix(Utf8(volume.c_str()));
  return WithoutTrailingDelimiter(kRules, root) +
         Utf8(name->FileName, name->FileNameLength / sizeof(wchar_t));
}

}  // namespace

Text Win32FileSystem::RealPath(const Text& path) {
  HANDLE handle = OpenForQuery(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return Text();
  Text real = FinalPathOf(handle, path);
  CloseHandle(handle);
  return real;
}

bool Win32FileSystem::DirectoryExists(const Text& path) {
  if (HasWildcard(path)) return false;
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32FileSystem::FileExists(const Text& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(WidePath(path).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Error Win32FileSystem::MakeDirectory(const Text& path, bool) {
  if (CreateDirectoryW(WidePath(path).c_str(), nullptr) == 0) return Win32Error(GetLastError());
  return Success();
}

FileId IdentityOf(const Text& path, unsigned long openFlags) {
  return IdOfHandle(OpenForQuery(path, openFlags));
}

// An operand is what it leads to: an alias of the Source is the Source.
FileId Win32FileSystem::Identify(const Text& path) { return IdentityOf(path, 0); }

// The upper case of the true name: é and e stay two keys.
Text Win32FileSystem::ComparisonKey(const Text& text) {
  std::wstring key = Wide(text);
  if (!key.empty()) CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return TrimBlanks(Utf8(key.data(), key.size()));
}

VolumeInfo VolumeOf(const Text& path) {
  VolumeInfo volume;
  HANDLE handle = path.empty() ? INVALID_HANDLE_VALUE : OpenForQuery(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return volume;
  wchar_t fileSystem[MAX_PATH + 1] = {};
  DWORD serial = 0;
  DWORD maxComponent = 0;
  DWORD flags = 0;
  if (GetVolumeInformationByHandleW(handle, nullptr, 0, &serial, &maxComponent, &flags, fileSystem,
                                    MAX_PATH + 1)) {
    volume = VolumeInfo{true, serial, flags, Utf8(fileSystem)};
  }
  CloseHandle(handle);
  return volume;
}

namespace {

// The Dest folder, or the nearest folder above it that exists.
Text NearestExisting(Win32FileSystem& files, const Text& path) {
  Text folder = path;
  while (!folder.empty() && !files.DirectoryExists(AsOpenable(folder))) {
    const Text up = ParentPath(kRules, folder);
    if (up == folder) return Text();
    folder = up;
  }
  return AsOpenable(folder);
}

}  // namespace

// The volumes by serial number, asked by handle: a folder mounted from
// another volume (or reached through a junction) answers for its own, and
// a subst alias for the volume behind it, whatever the drive letters say.
bool Win32FileSystem::SameVolume(const Text& sourceDir, const Text& destDir) {
  const VolumeInfo source = VolumeOf(sourceDir);
  const VolumeInfo dest = VolumeOf(NearestExisting(*this, destDir));
  return source.known && dest.known && source.serial == dest.serial;
}

// Wine never sets FILE_SUPPORTS_HARD_LINKS; it reports NTFS for ordinary folders.
bool Win32FileSystem::CanHoldLinks(const Text& path) {
  const VolumeInfo volume = VolumeOf(path);
  const bool links = volume.fileSystem == "NTFS" || (volume.flags & FILE_SUPPORTS_HARD_LINKS);
  return volume.known && links && !(volume.flags & FILE_READ_ONLY_VOLUME);
}

// The folder is opened as the path leads (a link of the user's own above it
// or at its end is followed); the folder itself goes only when its last
// name is no link, else what it holds.
Error Win32FileSystem::Hold(const Text& path, HeldFolder& held) {
  held = HeldFolder();
  held.path = path;
  HANDLE handle = OpenForQuery(path, 0);
  if (handle == INVALID_HANDLE_VALUE) return Win32Error(GetLastError());
  held.handle = reinterpret_cast<std::intptr_t>(handle);
  held.id = IdOfOpen(handle);
  held.checkedPath = FinalPathOf(handle, path);
  // What cannot be climbed from is never removed.
  if (held.checkedPath.empty()) {
    const DWORD number = GetLastError();
    Release(held);
    return Win32Error(number != 0 ? number : ERROR_INVALID_HANDLE);
  }
  const Text folder = WithoutTrailingDelimiter(kRules, path);
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(WidePath(folder).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      held.name = NamePart(kRules, folder);
    }
  }
  return Success();
}

void Win32FileSystem::Release(HeldFolder& held) {
  if (held.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(held.handle));
  held.handle = -1;
}

// Climbs the final path of the held folder, by identity at each step.
Within Win32FileSystem::HeldWithin(HeldFolder& held, const FileId& outer) {
  if (!held.id.known || !outer.known || held.checkedPath.empty()) return Within::unknown;
  Text path = held.checkedPath;
  while (!path.empty()) {
    const FileId id = Identify(path);
    if (!id.known) return Within::unknown;  // a folder above that cannot be read
    if (SameFile(id, outer)) return Within::yes;
    Text up = ParentPath(kRules, path);
    if (up == path) break;
    path = up;
  }
  return Within::no;
}

// The recycle bin takes only a path: it must still lead to the held folder.
Error Win32FileSystem::TrashHeld(HeldFolder& held) {
  const Text path = WithoutTrailingDelimiter(Rules(), held.path);
  HANDLE handle = reinterpret_cast<HANDLE>(held.handle);
  if (held.checkedPath.empty() || FinalPathOf(handle, held.path) != held.checkedPath ||
      !SameFile(Identify(held.path), held.id)) {
    return Refused(Refusal::entryChanged);
  }
  // The shell cannot remove a folder that the tool holds open itself.
  Release(held);
  return RecycleTree(path);
}

// The recycle bin of the volume that holds the path, found by the path's
// mount (a volume mounted in a folder has its own), not its drive letter. A
// volume without a bin is refused before anything goes; where it has one,
// the shell's operation refuses each deletion for good (RecycleItem). The
// shell takes no \\?\ form: a longer path is refused, never cut.
Error Win32FileSystem::RecycleTree(const Text& path) {
  const std::wstring wide = Wide(path);
  if (wide.size() >= MAX_PATH - 1) return Win32Error(ERROR_FILENAME_EXCED_RANGE);
  // The shell reads "keep." as "keep", which may be another entry, one the
  // user excluded: such a name never goes to the shell.
  if (FullPath(path) != path) return Refused(Refusal::shellName);
  std::wstring root(wide.size() + 2, L'\0');
  if (!GetVolumePathNameW(wide.c_str(), &root[0], static_cast<DWORD>(root.size()))) {
    return Refused(Refusal::noRecycleBin);
  }
  root.resize(wcslen(root.c_str()));
  SHQUERYRBINFO bin = {};
  bin.cbSize = sizeof bin;
  const bool answers = SUCCEEDED(SHQueryRecycleBinW(root.c_str(), &bin));
  const Error verdict = RecycleVerdict(true, GetDriveTypeW(root.c_str()), answers);
  if (verdict.Failed()) return verdict;
  return RecycleItem(path);
}

}  // namespace hardclone
