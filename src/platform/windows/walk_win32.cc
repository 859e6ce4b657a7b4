// The walk on Windows works on full paths; the folders hold no handles.
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "dos_mask.h"
#include "file_system_win32.h"
#include "process_win32.h"
#include "remove_win32.h"
#include "wide_win32.h"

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
  HANDLE link = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
                    DeviceIoControl(link, FSCTL_SET_REPARSE_POINT, const_cast<char*>(data.data()),
                                    static_cast<DWORD>(data.size()), nullptr, 0, &ignored, nullptr);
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
    file =
        CreateFileW(existing.c_str(), SYNCHRONIZE, share, nullptr, OPEN_EXISTING, flags, nullptr);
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
  const LONG result = setInformation(file, &status, information, static_cast<ULONG>(buffer.size()),
                                     kFileLinkInformation);
  CloseHandle(file);
  return result >= 0 ? Success() : Win32Error(statusToError(result));
}

bool IsDots(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

// Below the Dest root, a link to a folder (a junction, a symbolic link) is
// never entered: what lies behind it is outside Dest. Nothing below a
// folder that failed is touched, since its path could lead through one.
Error Win32FileSystem::MakeDest(Folder& folder) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  if (folder.parent != nullptr) {
    attributes = ListedAttributes(WithoutTrailingDelimiter(Rules(), folder.Path()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return Refused(Refusal::folderLink);
    }
  }
  if (DirectoryExists(folder.Path())) return Success();
  // Only looking (the dry run): a file under the name fails as making the
  // folder would.
  if (folder.openOnly) {
    const bool taken = attributes != INVALID_FILE_ATTRIBUTES;
    return Win32Error(taken ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
  }
  const Text path = WithoutTrailingDelimiter(Rules(), folder.Path());
  if (!CreateDirectoryW(WidePath(path).c_str(), nullptr)) return LastError();
  folder.created = true;
  return Success();
}

Error Win32FileSystem::OpenDest(Folder& folder, FolderLease& lease) {
  Error error = MakeDest(folder);
  if (error.Failed()) return error;
  if (folder.parent == nullptr) folder.id = Identify(folder.Path());
  lease = Grant(folder);
  return Success();
}

namespace {

// A listed entry as the walk sees it.
void AddEntry(Listing& listing, const Text& name, DWORD attributes, std::uint64_t id, bool ids) {
  DirEntry& entry = listing.Add(name);
  // A folder link is linked like a file and never descended: behind it
  // lies data outside the Source, or the Source itself again.
  const bool descend = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsFolderLink(attributes);
  entry.kind = descend ? EntryKind::folder : EntryKind::file;
  entry.placeholder = !descend && (attributes & kNotOnDisk) != 0;
  entry.file = id;
  entry.known = ids && id != 0;
}

// One named entry (no wildcard), as the system finds it by path: its long
// or its short name, in any letter case.
Error ListNamed(const Text& path, Listing& listing) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirst(path, data);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  FindClose(search);
  if ((data.dwFileAttributes & kHidden) == 0 && !IsDots(data.cFileName)) {
    AddEntry(listing, Utf8(data.cFileName), data.dwFileAttributes, 0, false);
  }
  return Success();
}

// The folder's entries by its handle, with their file ids, so that a run
// over an existing Dest compares ids without opening a file. The 64-bit id
// of the listing is unique on NTFS only (not on ReFS).
Error ListByHandle(const Text& path, const Text& mask, Listing& listing, bool& ids) {
  OwnedHandle folder(CreateFileW(WidePath(path).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.Valid()) return LastError();
  std::vector<ListedEntry> entries;
  const Error error = ListFolder(folder.Get(), entries);
  if (error.Failed()) return error;
  wchar_t fileSystem[MAX_PATH + 1] = {};
  ids = GetVolumeInformationByHandleW(folder.Get(), nullptr, 0, nullptr, nullptr, nullptr,
                                      fileSystem, MAX_PATH + 1) &&
        std::wstring(fileSystem) == L"NTFS";
  listing.volume = IdOfOpen(folder.Get()).volume;
  // The system would also match the mask against short names: long names only.
  const std::u16string upperMask = mask.empty() ? std::u16string() : UpperUnits(Wide(mask));
  for (const ListedEntry& entry : entries) {
    if ((entry.attributes & kHidden) != 0) continue;
    if (!mask.empty() && !DosMaskMatches(upperMask, UpperUnits(entry.name))) continue;
    AddEntry(listing, Utf8(entry.name.data(), entry.name.size()), entry.attributes, entry.id, ids);
  }
  return Success();
}

}  // namespace

// The root is identified by what its path leads to, like Dest's root.
// Folders are reached by their full paths: opening one holds nothing. The
// root's id tells whether a Dest listing can be compared by ids.
Error Win32FileSystem::OpenSource(Folder& folder, bool, FolderLease& lease) {
  if (folder.parent == nullptr) folder.id = Identify(folder.Path());
  lease = Grant(folder);
  return Success();
}

Error Win32FileSystem::List(Folder& folder, const Text& mask, Listing& listing) {
  // A folder a removal opened: everything in it, by its own handle.
  if (folder.node != nullptr) return ListOpen(*folder.node, listing);
  if (!mask.empty() && !HasWildcard(mask)) return ListNamed(folder.Path() + mask, listing);
  bool ids = false;
  return ListByHandle(folder.Path(), mask, listing, ids);
}

bool Win32FileSystem::ListIds(Folder& folder, Listing& listing) {
  bool ids = false;
  if (ListByHandle(folder.Path(), Text(), listing, ids).Failed() || !ids) {
    listing.Clear();
    return false;
  }
  return true;
}

// The entry itself, a link included, never what a link leads to.
FileId Win32FileSystem::IdentifyIn(Folder& folder, const Text& name) {
  return IdentityOf(folder.Path() + name, FILE_FLAG_OPEN_REPARSE_POINT);
}

namespace {

// NTFS gives a file at most 1,023 names.
constexpr std::uint64_t kNtfsLinkLimit = 1023;

// The refusal of a link at the limit, with the file's own count where it
// can be read.
Error LinkLimitOf(const std::wstring& existing, const Error& error) {
  HANDLE file = CreateFileW(existing.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return error;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL read = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  const std::uint64_t names = read ? info.nNumberOfLinks : kNtfsLinkLimit;
  return LinkLimitReached(names, std::max(names, kNtfsLinkLimit));
}

}  // namespace

std::uint64_t Win32FileSystem::SizeIn(Folder& folder, const Text& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(folder.Path() + name).c_str(), GetFileExInfoStandard, &data)) {
    return 0;
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Error Win32FileSystem::Link(Folder& source, const Text& name, Folder& dest, const Text& destName) {
  const std::wstring target = WidePath(dest.Path() + destName);
  const std::wstring existing = WidePath(source.Path() + name);
  const Error error = LinkEntryItself(existing, target);
  if (!error.Failed()) return error;
  if (error.domain == ErrorDomain::system && error.code == ERROR_TOO_MANY_LINKS) {
    return LinkLimitOf(existing, error);
  }
  // A folder is no file to link: a folder link is made again instead.
  if (!IsFolderLink(ListedAttributes(source.Path() + name))) return error;
  if (!error.IsExists()) return CopyFolderLink(existing, target);
  // Made by an earlier run: the same link again is nothing to do.
  const std::vector<char> data = ReparseData(existing);
  return !data.empty() && ReparseData(target) == data ? Success() : error;
}

// A move replaces a read-only file where a deletion could not: such a file
// stays, as it always did. No move replaces a folder.
Error Win32FileSystem::ReplaceRefused(Folder& dest, const Text& name) {
  const DWORD attributes = GetFileAttributesW(WidePath(dest.Path() + name).c_str());
  const DWORD refused = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & refused) != 0) {
    return Win32Error(ERROR_ACCESS_DENIED);
  }
  return Success();
}

Error Win32FileSystem::MoveOver(Folder& dest, const Text& from, const Text& to) {
  Error refused = ReplaceRefused(dest, to);
  if (refused.Failed()) return refused;
  const std::wstring target = WidePath(dest.Path() + to);
  const std::wstring source = WidePath(dest.Path() + from);
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Success();
  }
  // A file that another program holds open is not replaced, and Windows
  // says access denied, not sharing violation (so does Wine): worth another
  // try where a file stands, neither read-only nor a folder (above).
  Error error = LastError();
  const bool stands = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (error.code == ERROR_ACCESS_DENIED && stands) {
    error.kind = ErrorKind::busy;
  }
  return error;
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
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
    return error;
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
