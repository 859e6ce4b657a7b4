/*
 * These tests check the shell removal helpers. CanRecycle allows recycling only for drive type 3,
 * and only when a bin is present. ShellRemovalOutcome turns a shell result and two flags into
 * success, a shell-domain error carrying that result, or a partialRemoval refusal. ShellReasonOf
 * gives the text for a shell code, with the code in hex.
 */
#include "shell_removal.h"

#include <gtest/gtest.h>

#include "texts.h"

namespace hardclone {
namespace {

TEST(ShellRemovalTest, OnlyAFixedDriveWithABinRecycles) {
  EXPECT_TRUE(CanRecycle(3, true));
  EXPECT_FALSE(CanRecycle(3, false));
  for (unsigned type : {0u, 1u, 2u, 4u, 5u, 6u}) {  // unknown, none, removable, remote, CD, RAM
    EXPECT_FALSE(CanRecycle(type, true)) << type;
  }
}

TEST(ShellRemovalTest, OutcomesSayWhatHappened) {
  EXPECT_FALSE(ShellRemovalOutcome(0, false, true).Failed());
  const Error shell = ShellRemovalOutcome(0x78, false, false);
  EXPECT_EQ(shell.domain, ErrorDomain::shell);
  EXPECT_EQ(shell.code, 0x78);
  // With a zero result, only the flag pair (false, true) succeeds. The other three pairs tried
  // here report a partial removal.
  for (const Error& partial :
       {ShellRemovalOutcome(0, true, false), ShellRemovalOutcome(0, false, false),
        ShellRemovalOutcome(0, true, true)}) {
    EXPECT_EQ(partial.domain, ErrorDomain::tool);
    EXPECT_EQ(partial.code, static_cast<int>(Refusal::partialRemoval));
  }
}

TEST(ShellRemovalTest, ShellResultsHaveTheirOwnTexts) {
  EXPECT_EQ(ShellReasonOf(0x78), "アクセスが拒否されました (シェル 0x78)");
  EXPECT_EQ(ShellReasonOf(0x7C), "パスが正しくありません (シェル 0x7C)");
  // A code with no text of its own gets the generic shell message, still followed by its code.
  EXPECT_EQ(ShellReasonOf(0x4C7), "シェルのエラー (シェル 0x4C7)");
}

}  // namespace
}  // namespace hardclone
