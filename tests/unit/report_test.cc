#include "app/report.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hardclone
