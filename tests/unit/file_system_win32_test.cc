// The Win32 file-system services; built into the Windows unit tests only,
// which run under Wine.
#include "file_system_win32.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "wide_win32.h"

namespace hardclone {
namespace {

Text SystemDrive() {
  char windows[MAX_PATH];
  if (GetWindowsDirectoryA(windows, MAX_PATH) == 0) return Text();
  return Text(windows, 2);
}

TEST(Win32FileSystemTest, ComparisonKeyIsUpperCaseTrimmed) {
  Win32FileSystem files;
  EXPECT_EQ(files.ComparisonKey(" c:\\Data\\x \t"), "C:\\DATA\\X");
  EXPECT_EQ(files.ComparisonKey(""), "");
  // The true names: é folds to É, never to E; ソ and ａ are not ASCII.
  EXPECT_EQ(files.ComparisonKey("c:\\café\\ソ\\ａ"), "C:\\CAFÉ\\ソ\\Ａ");
  EXPECT_NE(files.ComparisonKey("café"), files.ComparisonKey("cafe"));
  EXPECT_EQ(files.ComparisonKey("😀"), "😀");
}

TEST(Win32FileSystemTest, VolumesAnswerByHandle) {
  Win32FileSystem files;
  const Text drive = SystemDrive();
  ASSERT_FALSE(drive.empty());
  const VolumeInfo system = VolumeOf(drive + "\\windows");
  EXPECT_TRUE(system.known);
  EXPECT_EQ(system.fileSystem, "NTFS");
  EXPECT_TRUE(files.CanHoldLinks(drive + "\\windows"));
  EXPECT_FALSE(VolumeOf("Q:\\").known);
  EXPECT_FALSE(files.CanHoldLinks("Q:\\"));  // no such drive: no links either
  // A missing Dest counts by the nearest folder above it that exists.
  EXPECT_TRUE(files.SameVolume(drive + "\\windows", drive + "\\no such\\folder"));
  EXPECT_FALSE(files.SameVolume(drive + "\\windows", "Q:\\x"));
}

TEST(Win32FileSystemTest, FullPathResolvesAnyLengthWithoutPrefix) {
  Win32FileSystem files;
  const Text drive = SystemDrive();
  EXPECT_EQ(files.FullPath(drive + "\\a\\..\\b"), drive + "\\b");
  EXPECT_EQ(files.FullPath(drive + "\\한글\\😀"), drive + "\\한글\\😀");
  const Text deep = drive + "\\" + Text(400, 'x') + "\\y";
  EXPECT_EQ(files.FullPath(deep), deep);
  EXPECT_EQ(files.FullPath("\\\\?\\" + deep), deep);
  EXPECT_EQ(files.FullPath(""), "");
}

// A scratch folder of its own under the system's temporary folder.
Text ScratchFolder(const char* name) {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  return n == 0 ? Text() : Utf8(temp, n) + name;
}

TEST(Win32FileSystemTest, TrueNamesAndLongPathsReachTheDisk) {
  Win32FileSystem files;
  const Text root = ScratchFolder("hardclone-wide-test");
  ASSERT_FALSE(root.empty());
  ASSERT_TRUE(!files.MakeDirectory(root, false).Failed() || files.DirectoryExists(root));
  // Beyond 259 characters, and beyond the 248 a folder may have without
  // the \\?\ form, with names no code page spells.
  Text path = root;
  std::vector<Text> made;
  while (path.size() < 400) {
    path += "\\한글-😀-é-" + Text(40, 'x');
    ASSERT_FALSE(files.MakeDirectory(path, false).Failed()) << path.size();
    made.push_back(path);
  }
  EXPECT_TRUE(files.DirectoryExists(path));
  EXPECT_FALSE(files.FileExists(path));
  const FileId id = files.Identify(path);
  EXPECT_TRUE(id.known);
  // Wine 8 answers no final path beyond 259 characters (error 234).
  EXPECT_EQ(files.ComparisonKey(files.RealPath(made.front())), files.ComparisonKey(made.front()));
  EXPECT_FALSE(files.DirectoryExists(path + "\\cafe"));
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(WidePath(*it).c_str());
  RemoveDirectoryW(WidePath(root).c_str());
  EXPECT_FALSE(files.DirectoryExists(made.front()));
}

// Makes folder the walk's view of the folder at path (with its delimiter),
// which must outlive it.
void Place(Folder& folder, const Text& path) {
  folder.trail = &path;
  folder.length = path.size();
}

// Removes empty folders, in the order given, with or without a delimiter.
void RemoveFolders(std::initializer_list<Text> folders) {
  Win32FileSystem files;
  for (const Text& folder : folders) {
    RemoveDirectoryW(WidePath(WithoutTrailingDelimiter(files.Rules(), folder)).c_str());
  }
}

// Links are made from a handle on the entry itself, under the native form
// of the new name: long paths and names no code page spells must reach the
// right folder, a read-only file takes a second name, and a name that is
// there already is an `exists` error, as the replace sequence expects.
TEST(Win32FileSystemTest, LinksNameTheEntryItself) {
  Win32FileSystem files;
  const Text root = ScratchFolder("hardclone-link-test");
  ASSERT_FALSE(root.empty());
  ASSERT_TRUE(!files.MakeDirectory(root, false).Failed() || files.DirectoryExists(root));
  const Text from = root + "\\src-한글-" + Text(220, 'x') + "\\";
  const Text to = root + "\\dst-😀-" + Text(220, 'y') + "\\";
  ASSERT_FALSE(files.MakeDirectory(WithoutTrailingDelimiter(files.Rules(), from), false).Failed());
  ASSERT_FALSE(files.MakeDirectory(WithoutTrailingDelimiter(files.Rules(), to), false).Failed());
  const std::wstring file = WidePath(from + "é.txt");
  HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);

  Folder source;
  Place(source, from);
  Folder dest;
  Place(dest, to);
  EXPECT_FALSE(files.Link(source, "é.txt", dest, "second.txt").Failed());
  EXPECT_TRUE(SameFile(files.Identify(from + "é.txt"), files.Identify(to + "second.txt")));
  EXPECT_TRUE(files.Link(source, "é.txt", dest, "second.txt").IsExists());
  const Error missing = files.Link(source, "none.txt", dest, "third.txt");
  EXPECT_TRUE(missing.Failed());
  EXPECT_FALSE(missing.IsExists());
  EXPECT_FALSE(files.FileExists(to + "third.txt"));

  for (const Text& name : {from + "é.txt", to + "second.txt"}) {
    SetFileAttributesW(WidePath(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(WidePath(name).c_str());
  }
  RemoveFolders({from, to, root});
}

// A junction at link to target, as the system makes one: an empty folder
// given mount point data (substitute name, then print name). False where
// the system makes none (Wine 8).
bool MakeJunction(const Text& link, const Text& target) {
  const std::wstring substitute = L"\\??\\" + Wide(target);
  const std::wstring print = Wide(target);
  const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const WORD printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
  const WORD names = static_cast<WORD>(substituteBytes + printBytes + 2 * sizeof(wchar_t));
  std::vector<char> data(16 + names, 0);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD header[6] = {static_cast<WORD>(8 + names),
                          0,
                          0,
                          substituteBytes,
                          static_cast<WORD>(substituteBytes + sizeof(wchar_t)),
                          printBytes};
  std::memcpy(data.data(), &tag, sizeof tag);
  std::memcpy(data.data() + 4, header, sizeof header);
  std::memcpy(data.data() + 16, substitute.data(), substituteBytes);
  std::memcpy(data.data() + 16 + substituteBytes + 2, print.data(), printBytes);
  if (!CreateDirectoryW(WidePath(link).c_str(), nullptr)) return false;
  HANDLE folder = CreateFileW(WidePath(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD ignored = 0;
  const bool made = folder != INVALID_HANDLE_VALUE &&
                    DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                                    static_cast<DWORD>(data.size()), nullptr, 0, &ignored, nullptr);
  if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
  if (!made) RemoveDirectoryW(WidePath(link).c_str());
  return made;
}

// A junction in the Source is listed as an entry to link, never as a folder
// to enter, and Link makes the same junction again in Dest; a second run
// finds it made. Wine 8 makes no junctions, so there the case is skipped.
TEST(Win32FileSystemTest, JunctionsAreMadeAgainNotEntered) {
  Win32FileSystem files;
  const Text root = ScratchFolder("hardclone-junction-test");
  ASSERT_FALSE(root.empty());
  const Text from = root + "\\src\\";
  const Text to = root + "\\dst\\";
  const Text target = root + "\\target";
  for (const Text& path : {root, from, to, target}) {
    const Text folder = WithoutTrailingDelimiter(files.Rules(), path);
    ASSERT_TRUE(!files.MakeDirectory(folder, false).Failed() || files.DirectoryExists(folder))
        << folder;
  }
  if (!MakeJunction(from + "jn", target)) {
    RemoveFolders({target, from, to, root});
    GTEST_SKIP() << "this system makes no junctions";
  }
  Folder source;
  Place(source, from);
  Folder dest;
  Place(dest, to);
  Listing listing;
  ASSERT_FALSE(files.List(source, Text(), listing).Failed());
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].kind, EntryKind::file);
  EXPECT_FALSE(files.Link(source, "jn", dest, "jn").Failed());
  const DWORD both = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  EXPECT_EQ(GetFileAttributesW(WidePath(to + "jn").c_str()) & both, both);
  EXPECT_FALSE(files.Link(source, "jn", dest, "jn").Failed());  // made by the first run
  RemoveFolders({from + "jn", to + "jn", target, from, to, root});
}

}  // namespace
}  // namespace hardclone
