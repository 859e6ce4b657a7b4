#include "remove_win32.h"

#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "file_system_win32.h"
#include "handle_removal.h"
#include "process_win32.h"
#include "wide_win32.h"

namespace hardclone {

namespace {

// The native services, from ntdll: only they open a name relative to a
// folder's handle and delete with POSIX semantics.
using CreateFileService = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                       PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using SetInformationService = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using QueryDirectoryService = LONG(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID,
                                           ULONG, ULONG, BOOLEAN, PUNICODE_STRING, BOOLEAN);
using StatusToErrorService = ULONG(NTAPI*)(LONG);

template <typename Function>
Function Native(const char* name) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ? nullptr
                          : reinterpret_cast<Function>(
                                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

struct NativeServices {
  CreateFileService createFile = Native<CreateFileService>("NtCreateFile");
  SetInformationService setInformation = Native<SetInformationService>("NtSetInformationFile");
  QueryDirectoryService queryDirectory = Native<QueryDirectoryService>("NtQueryDirectoryFile");
  StatusToErrorService statusToError = Native<StatusToErrorService>("RtlNtStatusToDosError");
};

const NativeServices& Services() {
  static const NativeServices services;
  return services;
}

constexpr LONG kNotImplemented = static_cast<LONG>(0xC0000002);
constexpr LONG kInvalidInfoClass = static_cast<LONG>(0xC0000003);
constexpr LONG kInvalidParameter = static_cast<LONG>(0xC000000D);
constexpr LONG kAccessDenied = static_cast<LONG>(0xC0000022);
constexpr LONG kNotSupported = static_cast<LONG>(0xC00000BB);
constexpr LONG kCannotDelete = static_cast<LONG>(0xC0000121);

constexpr ULONG kFileOpen = 1;
constexpr ULONG kSynchronousIo = 0x00000020;       // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kForBackup = 0x00004000;           // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG kOpenReparsePoint = 0x00200000;    // FILE_OPEN_REPARSE_POINT
constexpr ULONG kDispositionInformation = 13;      // FileDispositionInformation
constexpr ULONG kDispositionInformationEx = 64;    // FileDispositionInformationEx
constexpr ULONG kIdBothDirectoryInformation = 37;  // FileIdBothDirectoryInformation
// FILE_DISPOSITION_DELETE | POSIX_SEMANTICS | IGNORE_READONLY_ATTRIBUTE: the
// name goes at once, and the read-only attribute, which belongs to the
// file and to all its other names, is never touched.
constexpr ULONG kDeleteFlags = 0x1 | 0x2 | 0x10;

Error StatusError(LONG status) {
  const StatusToErrorService toError = Services().statusToError;
  return Win32Error(toError != nullptr ? toError(status) : ERROR_GEN_FAILURE);
}

Error LastError() { return Win32Error(GetLastError()); }

UNICODE_STRING Counted(const std::wstring& text) {
  UNICODE_STRING counted;
  counted.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  counted.MaximumLength = counted.Length;
  counted.Buffer = const_cast<wchar_t*>(text.c_str());
  return counted;
}

// The listing's own record (FILE_ID_BOTH_DIR_INFORMATION), read field by
// field from its documented offsets.
ListedEntry EntryOf(const FILE_ID_BOTH_DIR_INFO& info) {
  ListedEntry entry;
  entry.name.assign(info.FileName, info.FileNameLength / sizeof(wchar_t));
  entry.attributes = info.FileAttributes;
  entry.id = static_cast<std::uint64_t>(info.FileId.QuadPart);
  return entry;
}

bool IsDots(const std::wstring& name) { return name == L"." || name == L".."; }

// FILE_ID_INFO and its class (Windows 8 and later), declared here since the
// build also runs on Windows 7, where the call fails and the 64-bit index
// is used instead.
struct FileIdInformation {
  ULONGLONG volumeSerial;
  BYTE fileId[16];
};
const auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

}  // namespace

// The 128-bit id where the system gives it: the 64-bit index is not unique
// on ReFS. An all-zero id is no identity at all.
FileId IdOfOpen(HANDLE handle) {
  FileId id;
  if (handle == INVALID_HANDLE_VALUE) return id;
  FileIdInformation wide;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandleEx(handle, kFileIdInfo, &wide, sizeof wide)) {
    std::memcpy(&id.file, wide.fileId, sizeof id.file);
    std::memcpy(&id.fileHigh, wide.fileId + sizeof id.file, sizeof id.fileHigh);
    id.volume = wide.volumeSerial;
  } else if (GetFileInformationByHandle(handle, &info)) {
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.volume = info.dwVolumeSerialNumber;
  }
  id.known = id.file != 0 || id.fileHigh != 0;
  return id;
}

Error OpenChild(HANDLE folder, const std::wstring& name, bool listable, OwnedHandle& child) {
  const CreateFileService createFile = Services().createFile;
  if (createFile == nullptr) return Win32Error(ERROR_CALL_NOT_IMPLEMENTED);
  UNICODE_STRING counted = Counted(name);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &counted, 0, folder, nullptr);
  const ACCESS_MASK list = listable ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : 0;
  const ACCESS_MASK base = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE | list;
  const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const ULONG options = kOpenReparsePoint | kSynchronousIo | kForBackup;
  LONG status = kAccessDenied;
  // The attributes are written only to clear and give back the read-only
  // one where the system deletes the older way; without that right the
  // entry may still be deleted.
  for (ACCESS_MASK access : {base | FILE_WRITE_ATTRIBUTES, base}) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    IO_STATUS_BLOCK io = {};
    status = createFile(&handle, access, &attributes, &io, nullptr, 0, share, kFileOpen, options,
                        nullptr, 0);
    if (status >= 0) {
      child = OwnedHandle(handle);
      return Success();
    }
    if (status != kAccessDenied) break;
  }
  return StatusError(status);
}

Error ListFolder(HANDLE folder, std::vector<ListedEntry>& entries) {
  std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
  const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, kind, buffer.data(), size)) {
      // An empty root has not even "." and "..": not found at the start.
      const DWORD error = GetLastError();
      const bool end = error == ERROR_NO_MORE_FILES ||
                       (error == ERROR_FILE_NOT_FOUND && kind == FileIdBothDirectoryRestartInfo);
      return end ? Success() : Win32Error(error);
    }
    kind = FileIdBothDirectoryInfo;
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto& info = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      ListedEntry entry = EntryOf(info);
      if (!IsDots(entry.name)) entries.push_back(std::move(entry));
      if (info.NextEntryOffset == 0) break;
      at += info.NextEntryOffset;
    }
  }
}

// Asked of the folder's handle with the name as the listing's filter: the
// name is looked up in that folder only, whatever its path is now.
Error ListOne(HANDLE folder, const std::wstring& name, ListedEntry& entry) {
  const QueryDirectoryService query = Services().queryDirectory;
  if (query == nullptr) return Win32Error(ERROR_CALL_NOT_IMPLEMENTED);
  std::vector<LONGLONG> buffer((sizeof(FILE_ID_BOTH_DIR_INFO) + 2 * 32768) / sizeof(LONGLONG) + 1);
  UNICODE_STRING filter = Counted(name);
  IO_STATUS_BLOCK io = {};
  const LONG status = query(folder, nullptr, nullptr, nullptr, &io, buffer.data(),
                            static_cast<ULONG>(buffer.size() * sizeof(LONGLONG)),
                            kIdBothDirectoryInformation, TRUE, &filter, TRUE);
  if (status < 0) return StatusError(status);
  entry = EntryOf(*reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data()));
  // A name with characters the filter reads as wildcards matches others.
  return entry.name == name ? Success() : Win32Error(ERROR_FILE_NOT_FOUND);
}

namespace {

// The deletion's steps on one handle.
class HandleDeletion : public EntryDeletion {
 public:
  explicit HandleDeletion(HANDLE entry) : entry_(entry) {}

  Error DeleteIgnoringReadOnly(bool& unsupported) override {
    const SetInformationService set = Services().setInformation;
    if (set == nullptr) {
      unsupported = true;
      return Win32Error(ERROR_CALL_NOT_IMPLEMENTED);
    }
    ULONG flags = kDeleteFlags;
    IO_STATUS_BLOCK io = {};
    const LONG status = set(entry_, &io, &flags, sizeof flags, kDispositionInformationEx);
    if (status >= 0) return Success();
    // Older systems lack the class; FAT and others lack POSIX semantics;
    // a system that does not know the read-only flag refuses the file.
    unsupported = status == kInvalidInfoClass || status == kNotImplemented ||
                  status == kInvalidParameter || status == kNotSupported || status == kCannotDelete;
    return StatusError(status);
  }

  Error SetDeleted(bool deleted) override {
    const SetInformationService set = Services().setInformation;
    if (set == nullptr) return Win32Error(ERROR_CALL_NOT_IMPLEMENTED);
    BOOLEAN flag = deleted ? TRUE : FALSE;
    IO_STATUS_BLOCK io = {};
    const LONG status = set(entry_, &io, &flag, sizeof flag, kDispositionInformation);
    return status >= 0 ? Success() : StatusError(status);
  }

  Error ReadAttributes(std::uint32_t& attributes, std::uint32_t& links) override {
    FILE_BASIC_INFO basic = {};
    FILE_STANDARD_INFO standard = {};
    if (!GetFileInformationByHandleEx(entry_, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(entry_, FileStandardInfo, &standard, sizeof standard)) {
      return LastError();
    }
    attributes = basic.FileAttributes;
    links = standard.NumberOfLinks;
    return Success();
  }

  Error WriteAttributes(std::uint32_t attributes) override {
    // Zero times are left as they are; zero attributes would be too.
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(entry_, FileBasicInfo, &basic, sizeof basic) ? Success()
                                                                                   : LastError();
  }

 private:
  HANDLE entry_;
};

// The reparse data names a volume (\??\Volume{...}): a volume mounted in a
// folder, where a junction names a folder.
bool IsVolumeMount(HANDLE link) {
  std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size()), &size, nullptr) ||
      size < 16) {
    return false;
  }
  DWORD tag = 0;
  std::memcpy(&tag, data.data(), sizeof tag);
  if (tag != IO_REPARSE_TAG_MOUNT_POINT) return false;
  // The mount point buffer: offset and length of the substitute name, in
  // bytes, within the path buffer that starts at byte 16.
  USHORT offset = 0;
  USHORT length = 0;
  std::memcpy(&offset, data.data() + 8, sizeof offset);
  std::memcpy(&length, data.data() + 10, sizeof length);
  if (16u + offset + length > size) return false;
  std::wstring target(length / sizeof(wchar_t), L'\0');
  std::memcpy(&target[0], data.data() + 16 + offset, length);
  return target.compare(0, 11, L"\\??\\Volume{") == 0;
}

std::uint32_t AttributesOfOpen(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tagged = {};
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tagged, sizeof tagged)) {
    return tagged.FileAttributes;
  }
  FILE_BASIC_INFO basic = {};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return basic.FileAttributes;
  }
  return 0;
}

EntryFacts FactsOf(HANDLE opened, const ListedEntry& entry, std::uint64_t parentVolume) {
  EntryFacts facts;
  facts.listedAttributes = entry.attributes;
  facts.openedAttributes = AttributesOfOpen(opened);
  const FileId id = IdOfOpen(opened);
  // The listing gives the 64-bit number; a 128-bit id is compared only
  // where it fits in that.
  facts.listedId = entry.id;
  facts.openedId = id.known && id.fileHigh == 0 ? id.file : 0;
  facts.parentVolume = parentVolume;
  facts.openedVolume = id.volume;
  facts.volumeMount = (facts.openedAttributes & kAttributeReparse) != 0 && IsVolumeMount(opened);
  return facts;
}

bool IsOctal(const std::string& text, std::size_t at) {
  for (std::size_t i = at; i < at + 3; ++i) {
    if (text[i] < '0' || text[i] > '7') return false;
  }
  return true;
}

// Under Wine only: the Linux mount points, read once. A bind mount of the
// same file system keeps the volume serial and lists as a plain folder, so
// only Linux can tell that it is another mount.
const std::set<std::string>& LinuxMountPoints() {
  static const std::set<std::string> points = [] {
    std::set<std::string> found;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return found;
    OwnedHandle file(CreateFileW(L"\\\\?\\unix\\proc\\self\\mountinfo", GENERIC_READ,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return found;
    std::string text;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file.Get(), block, sizeof block, &got, nullptr) && got > 0)
      text.append(block, got);
    // Each line: id, parent, device, root, mount point (blanks as \040), ...
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::size_t field = at;
      for (int skip = 0; skip < 4 && field < end; ++skip) field = text.find(' ', field) + 1;
      const std::size_t stop = std::min(text.find(' ', field), end);
      std::string point;
      for (std::size_t i = field; field > at && i < stop; ++i) {
        if (text[i] == '\\' && i + 3 < stop && IsOctal(text, i + 1)) {
          point += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) |
                                     (text[i + 3] - '0'));
          i += 3;
        } else {
          point += text[i];
        }
      }
      if (!point.empty()) found.insert(point);
      at = end + 1;
    }
    return found;
  }();
  return points;
}

bool IsLinuxMountPoint(const Text& path) {
  if (LinuxMountPoints().empty()) return false;
  using UnixName = char*(CDECL*)(LPCWSTR);
  static const auto toUnix = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return false;
  char* unix = toUnix(WidePath(path).c_str());
  if (unix == nullptr) return false;
  const bool found = LinuxMountPoints().count(unix) != 0;
  HeapFree(GetProcessHeap(), 0, unix);
  return found;
}

}  // namespace

Error DeleteOpen(HANDLE entry) {
  HandleDeletion steps(entry);
  return DeleteOpenEntry(steps);
}

Error ListOpen(FolderNode& folder, Listing& listing) {
  folder.listed.clear();
  folder.next = 0;
  const Error error = ListFolder(folder.handle.Get(), folder.listed);
  for (const ListedEntry& listed : folder.listed) {
    DirEntry& entry = listing.Add(Utf8(listed.name.data(), listed.name.size()));
    entry.kind =
        (listed.attributes & kAttributeFolder) != 0 && (listed.attributes & kAttributeReparse) == 0
            ? EntryKind::folder
            : EntryKind::file;
  }
  return error;
}

namespace {

// The entry as the folder's listing gave it; the walk asks in listing order.
Error Listed(FolderNode& folder, const std::wstring& name, ListedEntry& entry) {
  const std::size_t count = folder.listed.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = (folder.next + i) % count;
    if (folder.listed[at].name == name) {
      folder.next = at + 1;
      entry = folder.listed[at];
      return Success();
    }
  }
  return Win32Error(ERROR_FILE_NOT_FOUND);
}

}  // namespace

void Win32FileSystem::Close(Folder& folder) {
  delete folder.node;
  folder.node = nullptr;
}

// The entry is looked up and opened through its folder's handle (a folder
// the walk reached by path is opened for it), and checked against what
// that folder lists: a link goes itself, never what it leads to; another
// volume is reported and left.
RemovalStep Win32FileSystem::TakeEntry(Folder& folder, const Text& name, bool deleting,
                                       Folder& child, FolderLease& lease,
                                       const FailureReporter& report) {
  const Text path = folder.Path() + name;
  OwnedHandle byPath;
  HANDLE parent = folder.node != nullptr ? folder.node->handle.Get() : INVALID_HANDLE_VALUE;
  if (folder.node == nullptr) {
    byPath = OwnedHandle(CreateFileW(
        WidePath(folder.Path()).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    parent = byPath.Get();
  }
  ListedEntry entry;
  Error error = folder.node != nullptr           ? Listed(*folder.node, Wide(name), entry)
                : parent != INVALID_HANDLE_VALUE ? ListOne(parent, Wide(name), entry)
                                                 : LastError();
  if (error.Failed()) {
    report(path, error);
    return RemovalStep::left;
  }
  const std::uint64_t volume =
      folder.node != nullptr ? folder.node->volume : IdOfOpen(parent).volume;
  const bool listedFolder =
      (entry.attributes & kAttributeFolder) != 0 && (entry.attributes & kAttributeReparse) == 0;
  OwnedHandle opened;
  error = OpenChild(parent, entry.name, listedFolder, opened);
  if (error.Failed()) {
    report(path, error);
    return RemovalStep::left;
  }
  EntryFacts facts = FactsOf(opened.Get(), entry, volume);
  // Asked only of a folder about to be entered.
  if (DecideEntry(facts) == EntryAction::enter && IsLinuxMountPoint(path)) {
    facts.volumeMount = true;
  }
  switch (DecideEntry(facts)) {
    case EntryAction::leaveMount:
      report(path, Refused(Refusal::mountPoint));
      return RemovalStep::left;
    case EntryAction::changed:
      report(path, Refused(Refusal::entryChanged));
      return RemovalStep::left;
    case EntryAction::leaveLink:
      report(path, Refused(deleting ? Refusal::linkNotOpened : Refusal::linkInRecycle));
      return RemovalStep::left;
    case EntryAction::enter:
      child.node = new FolderNode;
      child.node->handle = std::move(opened);
      child.node->volume = facts.openedVolume;
      lease = Grant(child);
      return RemovalStep::folder;
    case EntryAction::remove: break;
  }
  if (!deleting) {
    // The recycle bin would follow a link.
    if ((facts.openedAttributes & kAttributeReparse) == 0) return RemovalStep::file;
    report(path, Refused(Refusal::linkInRecycle));
    return RemovalStep::left;
  }
  error = DeleteOpen(opened.Get());
  if (error.Failed()) {
    report(path, error);
    return RemovalStep::left;
  }
  return RemovalStep::deleted;
}

// Through the handle held since the checks: every entry below is opened
// relative to its folder, so nothing swapped in by path is ever reached.
RemovalStep Win32FileSystem::OpenHeld(HeldFolder& held, Folder& root, FolderLease& lease,
                                      const FailureReporter& report) {
  OwnedHandle folder;
  const Error error = held.handle == -1 ? Win32Error(ERROR_INVALID_HANDLE)
                                        : OpenChild(reinterpret_cast<HANDLE>(held.handle),
                                                    std::wstring(), true, folder);
  if (error.Failed()) {
    report(WithoutTrailingDelimiter(Rules(), held.path), error);
    return RemovalStep::left;
  }
  const std::uint64_t volume = IdOfOpen(folder.Get()).volume;
  root.node = new FolderNode;
  root.node->handle = std::move(folder);
  root.node->volume = volume;
  lease = Grant(root);
  return RemovalStep::folder;
}

// Through its own handle; closing it completes a deletion the older way.
Error Win32FileSystem::RemoveEmptied(Folder& folder) {
  if (folder.node == nullptr) return Win32Error(ERROR_INVALID_HANDLE);
  return DeleteOpen(folder.node->handle.Get());
}

// A held folder reached by no name of its own (a root) keeps itself.
Error Win32FileSystem::RemoveHeldFolder(HeldFolder& held, Folder& root) {
  if (held.name.empty()) return Success();
  return RemoveEmptied(root);
}

Error Win32FileSystem::Trash(Folder& folder, const Text& name) {
  return RecycleTree(folder.Path() + name);
}

}  // namespace hardclone
