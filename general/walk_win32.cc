// The walk on Windows works on full paths; the folders hold no handles.
#include <windows.h>

#include <string>

#include "general/file_system_win32.h"
#include "general/process_win32.h"
#include "general/wide_win32.h"

namespace hardclone {

namespace {

// The volume label bit of the old file systems.
constexpr DWORD kVolumeLabel = 0x08;
// System entries, and volume labels, are never seen by the walk.
constexpr DWORD kHidden = FILE_ATTRIBUTE_SYSTEM | kVolumeLabel;

Error LastError() { return Win32Error(GetLastError()); }

HANDLE FindFirst(const Text& pattern, WIN32_FIND_DATAW& data) {
  const std::wstring wide = WidePath(pattern);
  // The basic level and large fetch list faster; older systems refuse them.
  HANDLE search = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
    search = FindFirstFileW(wide.c_str(), &data);
  }
  return search;
}

bool IsDots(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

Error Win32FileSystem::OpenSource(Folder&) { return Success(); }

Error Win32FileSystem::MakeDest(Folder& folder) {
  if (folder.error.Failed() || DirectoryExists(folder.Path())) return folder.error;
  const Text path = WithoutTrailingDelimiter(Rules(), folder.Path());
  if (!CreateDirectoryW(WidePath(path).c_str(), nullptr)) return folder.error = LastError();
  folder.created = true;
  return Success();
}

Error Win32FileSystem::OpenDest(Folder& folder) {
  if (MakeDest(folder).Failed()) return folder.error;
  if (folder.parent == nullptr) folder.id = Identify(folder.Path());
  return Success();
}

Error Win32FileSystem::List(Folder& folder, const Text& mask, std::vector<DirEntry>& entries) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirst(folder.Path() + (mask.empty() ? Text("*.*") : mask), data);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Nothing matched is no failure, unless one named file was asked for.
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) &&
        (mask.empty() || HasWildcard(mask))) {
      return Success();
    }
    return Win32Error(error);
  }
  do {
    if ((data.dwFileAttributes & kHidden) != 0 || IsDots(data.cFileName)) continue;
    DirEntry entry;
    entry.name = Utf8(data.cFileName);
    entry.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::file;
    entries.push_back(entry);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return Success();
}

FileId Win32FileSystem::IdentifyIn(Folder& folder, const Text& name) { return Identify(folder.Path() + name); }

Error Win32FileSystem::Link(Folder& source, const Text& name, Folder& dest, const Text& destName) {
  if (dest.error.Failed()) return dest.error;
  const Text target = dest.Path() + destName;
  const Text existing = source.Path() + name;
  if (CreateHardLinkW(WidePath(target).c_str(), WidePath(existing).c_str(), nullptr)) {
    return Success();
  }
  return LastError();
}

// A folder link is removed itself, never entered; a folder goes through
// the shell, like the removal of Dest.
bool Win32FileSystem::RemoveEntry(Folder& dest, const Text& name, RemoveMode mode,
                                  const FailureReporter& report) {
  const Text path = dest.Path() + name;
  const std::wstring wide = WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  Error error;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = LastError();
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (!RemoveDirectoryW(wide.c_str())) error = LastError();
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || mode == RemoveMode::recycleBin) {
    error = RemoveTree(path, mode);
  } else if (!DeleteFileW(wide.c_str())) {
    error = LastError();
  }
  if (error.Failed()) report(path, error);
  return !error.Failed();
}

Error Win32FileSystem::MoveOver(Folder& dest, const Text& from, const Text& to) {
  const Text target = dest.Path() + to;
  // A move replaces a read-only file where a deletion could not: such a
  // file stays, as it always did.
  DWORD attributes = GetFileAttributesW(WidePath(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return Win32Error(ERROR_ACCESS_DENIED);
  }
  const Text source = dest.Path() + from;
  if (MoveFileExW(WidePath(source).c_str(), WidePath(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Success();
  }
  return LastError();
}

// The name may be another name of a read-only file, which DeleteFile
// refuses: the attribute is cleared for the deletion and given back through
// a handle, since the file lives on under its other names.
Error Win32FileSystem::RemoveFile(Folder& dest, const Text& name) {
  const std::wstring path = WidePath(dest.Path() + name);
  if (DeleteFileW(path.c_str())) return Success();
  Error error = LastError();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return error;
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return error;
  FILE_BASIC_INFO basic = {};
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    FILE_BASIC_INFO writable = basic;
    writable.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable)) {
      if (SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
        error = Success();
      } else {
        error = LastError();
      }
      SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }
  }
  CloseHandle(file);
  return error;
}

}  // namespace hardclone
