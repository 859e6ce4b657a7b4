// Removal on Windows through handles (internal to the Windows build): every
// entry is opened relative to its parent's handle without following a
// reparse point, listed by its handle and deleted through its own handle,
// so no path is looked up again between a check and what it allows, and
// any depth and every name (trailing dots and blanks included) works.
#ifndef HARDCLONE_PLATFORM_REMOVE_WIN32_H
#define HARDCLONE_PLATFORM_REMOVE_WIN32_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "system.h"

namespace hardclone {

// The owner of one handle: closed when it goes. Move-only.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.Take()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.Take();
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Take() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Close() {
    if (Valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// One entry as its folder's listing gives it.
struct ListedEntry {
  std::wstring name;
  std::uint32_t attributes = 0;
  std::uint64_t id = 0;  // 0: none given
};

// The steps, each on handles only.
// The entry `name` of the open folder, never through a reparse point (a
// link is opened as itself); an empty name opens the folder itself again.
Error OpenChild(HANDLE folder, const std::wstring& name, bool listable, OwnedHandle& child);
// Every entry of the open folder, "." and ".." left out.
Error ListFolder(HANDLE folder, std::vector<ListedEntry>& entries);
// The one entry `name` of the open folder, as its listing gives it.
Error ListOne(HANDLE folder, const std::wstring& name, ListedEntry& entry);
// Deletes the open entry (a folder must be empty) through its handle.
Error DeleteOpen(HANDLE entry);
// Volume and file id of an open entry.
FileId IdOfOpen(HANDLE handle);

// What a removal walk does with what it finds.
enum class WalkPurpose { remove, scan };

// Walks below an open folder with a stack of its own, not a call per level.
// remove: deletes every entry, then the folder itself when deleteSelf.
// scan: deletes nothing and reports every link and mount the recycle bin
// would follow. Every failure is reported; false when anything was.
bool WalkFolder(OwnedHandle folder, const Text& path, bool deleteSelf, WalkPurpose purpose,
                const FailureReporter& report);
// The same for one entry of an open folder, whatever it is.
bool WalkEntry(OwnedHandle parent, const Text& parentPath, const ListedEntry& entry,
               WalkPurpose purpose, const FailureReporter& report);

}  // namespace hardclone

#endif
