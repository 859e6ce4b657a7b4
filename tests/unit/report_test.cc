#include "report.h"

#include <gtest/gtest.h>

#include "fake_system.h"

namespace hardclone {
namespace {

TEST(ReportTest, NoParametersAlwaysAndNoSourceOnRequestBecomeUsage) {
  struct Case {
    ExitCode code;
    bool usageAsked;
    ExitCode expected;
  };
  const Case cases[] = {
      {ExitCode::noParameters, false, ExitCode::usage},
      {ExitCode::noParameters, true, ExitCode::usage},
      {ExitCode::noSource, false, ExitCode::noSource},
      {ExitCode::noSource, true, ExitCode::usage},
      {ExitCode::noSourceFile, true, ExitCode::noSourceFile},
      {ExitCode::sameFile, true, ExitCode::sameFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertCode(c.code, c.usageAsked), c.expected) << ToInt(c.code);
  }
}

// Written at once, without waiting for the console buffer to fill.
TEST(ReportTest, FailureLinesGiveTheSystemsReasonOrTheToolsOwn) {
  FakeSystem fs;
  Console console(fs);
  const Voice voice(fs, console, "hardclone");
  Error system;
  system.kind = ErrorKind::other;
  system.domain = ErrorDomain::system;
  system.code = 5;
  ReportFailure(voice, "C:\\d\\a.txt", system);
  ReportFailure(voice, "C:\\d\\sub", Refused(Refusal::folderLink));
  EXPECT_EQ(fs.output,
            "エラー: C:\\d\\a.txt (reason 5)\r\n"
            "エラー: C:\\d\\sub (フォルダーへのリンクのため、たどりません)\r\n");
}

}  // namespace
}  // namespace hardclone
