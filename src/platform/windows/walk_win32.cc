// The walk on Windows works on full paths; the folders hold no handles.
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "file_system_win32.h"
#include "process_win32.h"
#include "remove_win32.h"
#include "wide_win32.h"
#include "dos_mask.h"

namespace hardclone {

namespace {

// The volume label bit of the old file systems.
constexpr DWORD kVolumeLabel = 0x08;
// Cloud placeholders and offline files: their data is not on the disk.
constexpr DWORD kRecallOnOpen = 0x00040000;        // FILE_ATTRIBUTE_RECALL_ON_OPEN
constexpr DWORD kRecallOnDataAccess = 0x00400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
constexpr DWORD kNotOnDisk = kRecallOnOpen | kRecallOnDataAccess | FILE_ATTRIBUTE_OFFLINE;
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

// The attributes of the entry as its folder lists it: Wine reports a Linux
// folder link as a reparse point only there, not through GetFileAttributesW.
DWORD ListedAttributes(const Text& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(WidePath(path).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FindClose(search);
  return data.dwFileAttributes;
}

// A junction or a symbolic link to a folder.
bool IsFolderLink(DWORD attributes) {
  const DWORD both = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & both) == both;
}

// The raw reparse data of a link itself; empty when it has none to give.
std::vector<char> ReparseData(const std::wstring& path) {
  std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  HANDLE link = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr);
  if (link == INVALID_HANDLE_VALUE) return {};
  DWORD size = 0;
  if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size()), &size, nullptr)) {
    size = 0;
  }
  CloseHandle(link);
  data.resize(size);
  return data;
}

// Windows makes no hard link to a folder, so a folder link is made again
// under target: a new empty folder given the same reparse data, which is
// the same kind of link with the same target. A junction needs no
// privilege; a symbolic link without the privilege is a failure.
Error CopyFolderLink(const std::wstring& existing, const std::wstring& target) {
  const std::vector<char> data = ReparseData(existing);
  DWORD tag = 0;
  if (data.size() >= sizeof tag) std::memcpy(&tag, data.data(), sizeof tag);
  if (tag != IO_REPARSE_TAG_MOUNT_POINT && tag != IO_REPARSE_TAG_SYMLINK) {
    return Win32Error(ERROR_NOT_SUPPORTED);
  }
  if (!CreateDirectoryW(target.c_str(), nullptr)) return LastError();
  HANDLE link = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD ignored = 0;
  const bool made = link != INVALID_HANDLE_VALUE &&
                    DeviceIoControl(link, FSCTL_SET_REPARSE_POINT,
                                    const_cast<char*>(data.data()), static_cast<DWORD>(data.size()),
                                    nullptr, 0, &ignored, nullptr);
  const Error error = made ? Success() : LastError();
  if (link != INVALID_HANDLE_VALUE) CloseHandle(link);
  if (!made) RemoveDirectoryW(target.c_str());
  return error;
}

// The units of a text in the user's upper case, for the mask rules.
std::u16string UpperUnits(const std::wstring& text) {
  std::wstring upper = text;
  if (!upper.empty()) CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
  return std::u16string(upper.begin(), upper.end());
}

// A new name for the entry itself. CreateHardLinkW opens the existing
// name as any program would, so given a file symbolic link it may name
// the link's target instead, which can lie outside the Source. The entry
// is opened here without following a link, and the name is given to that
// handle (FileLinkInformation) under its native path: \\?\ becomes \??\.
struct LinkInformation {
  BOOLEAN replaceIfExists;
  HANDLE rootDirectory;
  ULONG fileNameLength;
  WCHAR fileName[1];
};
constexpr ULONG kFileLinkInformation = 11;
using SetInformationFile = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using StatusToError = ULONG(NTAPI*)(LONG);

template <typename Function>
Function NativeService(const char* name) {
  static const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ? nullptr
                          : reinterpret_cast<Function>(
                                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

Error LinkEntryItself(const std::wstring& existing, const std::wstring& target) {
  static const SetInformationFile setInformation =
      NativeService<SetInformationFile>("NtSetInformationFile");
  static const StatusToError statusToError = NativeService<StatusToError>("RtlNtStatusToDosError");
  const bool extended = target.compare(0, 4, L"\\\\?\\") == 0;
  if (setInformation == nullptr || statusToError == nullptr || !extended) {
    return CreateHardLinkW(target.c_str(), existing.c_str(), nullptr) ? Success() : LastError();
  }
  // The access CreateHardLinkW asks for, and none where that is refused:
  // the link itself then decides.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = CreateFileW(existing.c_str(), FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, share, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    file = CreateFileW(existing.c_str(), SYNCHRONIZE, share, nullptr, OPEN_EXISTING, flags, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return LastError();
  std::wstring native = target;
  native[1] = L'?';
  const std::size_t bytes = native.size() * sizeof(wchar_t);
  std::vector<char> buffer(offsetof(LinkInformation, fileName) + bytes);
  auto* information = reinterpret_cast<LinkInformation*>(buffer.data());
  information->replaceIfExists = FALSE;
  information->rootDirectory = nullptr;
  information->fileNameLength = static_cast<ULONG>(bytes);
  std::memcpy(information->fileName, native.data(), bytes);
  IO_STATUS_BLOCK status = {};
  const LONG result = setInformation(file, &status, information,
                                     static_cast<ULONG>(buffer.size()), kFileLinkInformation);
  CloseHandle(file);
  return result >= 0 ? Success() : Win32Error(statusToError(result));
}

bool IsDots(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

Error Win32FileSystem::OpenSource(Folder&) { return Success(); }

// Below the Dest root, a link to a folder (a junction, a symbolic link) is
// never entered: what lies behind it is outside Dest. Nothing below a
// folder that failed is touched, since its path could lead through one.
Error Win32FileSystem::MakeDest(Folder& folder) {
  if (folder.error.Failed()) return folder.error;
  if (folder.parent != nullptr) {
    if (folder.parent->error.Failed()) return folder.error = folder.parent->error;
    const DWORD attributes = ListedAttributes(WithoutTrailingDelimiter(Rules(), folder.Path()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return folder.error = Refused(Refusal::folderLink);
    }
  }
  if (DirectoryExists(folder.Path())) return folder.error;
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

Error Win32FileSystem::List(Folder& folder, const Text& mask, Listing& listing) {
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
  // The system also matched the mask against short names: long names only.
  const bool wildcard = HasWildcard(mask);
  const std::u16string upperMask = wildcard ? UpperUnits(Wide(mask)) : std::u16string();
  do {
    if ((data.dwFileAttributes & kHidden) != 0 || IsDots(data.cFileName)) continue;
    if (wildcard && !DosMaskMatches(upperMask, UpperUnits(data.cFileName))) continue;
    DirEntry& entry = listing.Add(Utf8(data.cFileName));
    // A folder link is linked like a file and never descended: behind it
    // lies data outside the Source, or the Source itself again.
    const bool descend = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                         !IsFolderLink(data.dwFileAttributes);
    entry.kind = descend ? EntryKind::folder : EntryKind::file;
    entry.placeholder = !descend && (data.dwFileAttributes & kNotOnDisk) != 0;
  } while (FindNextFileW(search, &data));
  // The listing ends with "no more files" only: anything else cut it short.
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? Success() : Win32Error(error);
}

// The entry itself, a link included, never what a link leads to.
FileId Win32FileSystem::IdentifyIn(Folder& folder, const Text& name) {
  return IdentityOf(folder.Path() + name, FILE_FLAG_OPEN_REPARSE_POINT);
}

Error Win32FileSystem::Link(Folder& source, const Text& name, Folder& dest, const Text& destName) {
  if (dest.error.Failed()) return dest.error;
  const std::wstring target = WidePath(dest.Path() + destName);
  const std::wstring existing = WidePath(source.Path() + name);
  const Error error = LinkEntryItself(existing, target);
  if (!error.Failed()) return error;
  // A folder is no file to link: a folder link is made again instead.
  if (!IsFolderLink(ListedAttributes(source.Path() + name))) return error;
  if (!error.IsExists()) return CopyFolderLink(existing, target);
  // Made by an earlier run: the same link again is nothing to do.
  const std::vector<char> data = ReparseData(existing);
  return !data.empty() && ReparseData(target) == data ? Success() : error;
}

// The entry is looked up and opened through the Dest folder's handle, and
// walked like the removal of Dest: a link goes itself, never what it leads
// to; another volume is reported and left. The recycle bin takes a path,
// after a search of the entry for what the shell would follow.
bool Win32FileSystem::RemoveEntry(Folder& dest, const Text& name, RemoveMode mode,
                                  const FailureReporter& report) {
  const Text path = dest.Path() + name;
  const Text parentPath = WithoutTrailingDelimiter(Rules(), dest.Path());
  OwnedHandle folder(CreateFileW(WidePath(dest.Path()).c_str(),
                                 FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
  ListedEntry entry;
  Error error = folder.Valid() ? ListOne(folder.Get(), Wide(name), entry) : LastError();
  if (error.Failed()) {
    report(path, error);
    return false;
  }
  if (mode == RemoveMode::permanent) {
    return WalkEntry(std::move(folder), parentPath, entry, WalkPurpose::remove, report);
  }
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), folder.Get(), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    report(path, LastError());
    return false;
  }
  if (!WalkEntry(OwnedHandle(copy), parentPath, entry, WalkPurpose::scan, report)) return false;
  error = RemoveTree(path, mode);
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
  // A folder link made again for a Source link: the link goes, not its target.
  if (IsFolderLink(ListedAttributes(dest.Path() + name))) {
    return RemoveDirectoryW(path.c_str()) ? Success() : LastError();
  }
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
