// The Win32 file-system services; built into the Windows unit tests only,
// which run under Wine.
#include "general/file_system_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "general/wide_win32.h"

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
  ASSERT_TRUE(files.MakeDirectory(root, false) || files.DirectoryExists(root));
  // Beyond 259 characters, and beyond the 248 a folder may have without
  // the \\?\ form, with names no code page spells.
  Text path = root;
  std::vector<Text> made;
  while (path.size() < 400) {
    path += "\\한글-😀-é-" + Text(40, 'x');
    ASSERT_TRUE(files.MakeDirectory(path, false)) << path.size();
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

}  // namespace
}  // namespace hardclone
