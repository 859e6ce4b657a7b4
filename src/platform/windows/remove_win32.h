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

// The Windows record of a folder a removal opened: its own handle, through
// which its entries are opened and it is deleted, and its listing as the
// handle gave it (a handle's first search sets its filter for good, so no
// single name is asked of it later).
struct FolderNode {
  OwnedHandle handle;
  std::uint64_t volume = 0;
  std::vector<ListedEntry> listed;
  std::size_t next = 0;  // where the walk is in it
};

// The entries of the open folder, none left out, into a listing.
Error ListOpen(FolderNode& folder, Listing& listing);

}  // namespace hardclone

#endif
