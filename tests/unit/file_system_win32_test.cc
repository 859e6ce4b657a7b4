// The Win32 file-system services; built into the Windows unit tests only,
// which run under Wine.
#include "general/file_system_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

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
  if (GetACP() == 932) {
    // The second byte of a double-byte character is never folded.
    EXPECT_EQ(files.ComparisonKey("c:\\\x83\x61"), "C:\\\x83\x61");
  }
}

TEST(Win32FileSystemTest, NtfsIsAskedOfTheDriveRoot) {
  const Text drive = SystemDrive();
  ASSERT_FALSE(drive.empty());
  EXPECT_TRUE(IsNtfsVolume(drive + "\\no such folder\\file:stream"));
  EXPECT_FALSE(IsNtfsVolume("Q:\\"));  // no such drive: same as not NTFS
}

TEST(Win32FileSystemTest, FullPathResolvesAndNeverCuts) {
  Win32FileSystem files;
  const Text drive = SystemDrive();
  EXPECT_EQ(files.FullPath(drive + "\\a\\..\\b"), drive + "\\b");
  EXPECT_EQ(files.FullPath(Text(300, 'x')), "");  // beyond the limit: never cut
}

}  // namespace
}  // namespace hardclone
