// Removal through handles and the listing by handle, on the real disk;
// built into the Windows unit tests only, which run under Wine.
#include "remove_win32.h"

#include <gtest/gtest.h>

#include <vector>

#include "file_system_win32.h"
#include "tree_removal.h"
#include "wide_win32.h"

namespace hardclone {
namespace {

Text Scratch(const char* name) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  return n == 0 ? Text() : Utf8(temp, n) + name;
}

bool MakeFile(const Text& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE made = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            attributes, nullptr);
  if (made == INVALID_HANDLE_VALUE) return false;
  CloseHandle(made);
  return true;
}

bool Exists(const Text& path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A tree deeper than any path the shell takes, with names the system would
// change by path (a trailing dot and blank), goes whole; a read-only file
// that keeps a name outside keeps its attribute there. The recycle bin,
// which takes no such path, is refused after the search, and nothing goes.
TEST(Win32RemovalTest, TreesGoWholeThroughHandles) {
  Win32FileSystem files;
  const Text root = Scratch("hardclone-remove-test");
  ASSERT_FALSE(root.empty());
  ASSERT_TRUE(!files.MakeDirectory(root, false).Failed() || files.DirectoryExists(root));
  const Text gone = root + "\\gone";
  Text deep = gone;
  ASSERT_TRUE(!files.MakeDirectory(deep, false).Failed());
  while (deep.size() < 1200) {
    deep += "\\" + Text(60, 'd');
    ASSERT_TRUE(!files.MakeDirectory(deep, false).Failed()) << deep.size();
  }
  ASSERT_TRUE(!files.MakeDirectory(gone + "\\dot.", false).Failed());
  ASSERT_TRUE(MakeFile(gone + "\\dot.\\blank "));
  ASSERT_TRUE(MakeFile(deep + "\\ro.txt", FILE_ATTRIBUTE_READONLY));
  const Text kept = root + "\\kept.txt";
  ASSERT_TRUE(
      CreateHardLinkW(WidePath(kept).c_str(), WidePath(deep + "\\ro.txt").c_str(), nullptr));

  std::vector<Text> failed;
  const FailureReporter report = [&](const Text& path, const Error&) { failed.push_back(path); };
  Text deepTrail = ParentPath(files.Rules(), deep) + "\\";
  Folder above;
  above.trail = &deepTrail;
  above.length = deepTrail.size();
  EXPECT_EQ(
      RemoveWhole(files, above, NamePart(files.Rules(), deep), RemoveMode::recycleBin, report),
      RemovalOutcome::failed);
  EXPECT_EQ(failed, std::vector<Text>{deep});
  EXPECT_TRUE(Exists(deep + "\\ro.txt"));

  Text trail = root + "\\";
  Folder folder;
  folder.trail = &trail;
  folder.length = trail.size();
  EXPECT_TRUE(Exists(gone + "\\dot.\\blank "));

  failed.clear();
  EXPECT_EQ(RemoveWhole(files, folder, "gone", RemoveMode::permanent, report),
            RemovalOutcome::removed);
  EXPECT_TRUE(failed.empty()) << failed.front();
  EXPECT_FALSE(Exists(gone));
  const DWORD attributes = GetFileAttributesW(WidePath(kept).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);

  SetFileAttributesW(WidePath(kept).c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(WidePath(kept).c_str());
  RemoveDirectoryW(WidePath(root).c_str());
}

// Windows refuses to replace a file another program holds open with access
// denied, not a sharing violation: the replace tries again for that, but
// not for a read-only file, which stays.
TEST(Win32RemovalTest, AHeldTargetIsBusyAReadOnlyOneIsNot) {
  Win32FileSystem files;
  const Text root = Scratch("hardclone-busy-test") + "\\";
  ASSERT_TRUE(!files.MakeDirectory(WithoutTrailingDelimiter(files.Rules(), root), false).Failed() ||
              files.DirectoryExists(root));
  for (const char* name : {"new", "held", "ro"}) {
    ASSERT_TRUE(MakeFile(root + name,
                         Text(name) == "ro" ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
  }
  Folder dest;
  dest.trail = &root;
  dest.length = root.size();
  HANDLE held = CreateFileW(WidePath(root + "held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Error busy = files.MoveOver(dest, "new", "held");
  CloseHandle(held);
  EXPECT_TRUE(busy.IsBusy()) << busy.code;
  const Error readOnly = files.MoveOver(dest, "new", "ro");
  EXPECT_TRUE(readOnly.Failed());
  EXPECT_FALSE(readOnly.IsBusy());
  EXPECT_FALSE(files.MoveOver(dest, "new", "held").Failed());
  EXPECT_FALSE(Exists(root + "new"));

  SetFileAttributesW(WidePath(root + "ro").c_str(), FILE_ATTRIBUTE_NORMAL);
  for (const char* name : {"held", "ro"}) DeleteFileW(WidePath(root + name).c_str());
  RemoveDirectoryW(WidePath(WithoutTrailingDelimiter(files.Rules(), root)).c_str());
}

// Two names of one file show one id in their folders' listings, and the
// listing's volume is the one their folders are identified by.
TEST(Win32RemovalTest, ListingsGiveTheIdsOfTheirEntries) {
  Win32FileSystem files;
  const Text root = Scratch("hardclone-ids-test");
  const Text from = root + "\\src\\";
  const Text to = root + "\\dst\\";
  for (const Text& path : {root, from, to}) {
    const Text folder = WithoutTrailingDelimiter(files.Rules(), path);
    ASSERT_TRUE(!files.MakeDirectory(folder, false).Failed() || files.DirectoryExists(folder))
        << folder;
  }
  ASSERT_TRUE(MakeFile(from + "a.txt"));
  ASSERT_TRUE(MakeFile(to + "other.txt"));
  ASSERT_TRUE(
      CreateHardLinkW(WidePath(to + "a.txt").c_str(), WidePath(from + "a.txt").c_str(), nullptr));
  Folder source;
  source.trail = &from;
  source.length = from.size();
  Folder dest;
  dest.trail = &to;
  dest.length = to.size();
  Listing sourceListing;
  Listing destListing;
  ASSERT_FALSE(files.List(source, Text(), sourceListing).Failed());
  ASSERT_TRUE(files.ListIds(dest, destListing));
  ASSERT_EQ(sourceListing.entries.size(), 1u);
  ASSERT_EQ(destListing.entries.size(), 2u);
  const FileId a = sourceListing.IdOf(sourceListing.entries[0]);
  EXPECT_TRUE(a.known);
  EXPECT_TRUE(SameFile(a, files.Identify(to + "a.txt")));
  for (const DirEntry& entry : destListing.entries) {
    EXPECT_EQ(SameFile(destListing.IdOf(entry), a), entry.name == "a.txt") << entry.name;
  }

  for (const Text& file : {from + "a.txt", to + "a.txt", to + "other.txt"}) {
    DeleteFileW(WidePath(file).c_str());
  }
  for (const Text& folder : {from, to, root}) {
    RemoveDirectoryW(WidePath(WithoutTrailingDelimiter(files.Rules(), folder)).c_str());
  }
}

}  // namespace
}  // namespace hardclone
