/*
 * These tests check how exit codes and failure lines are reported. ConvertCode decides when an
 * exit code becomes the usage code. ReportFailure writes one line per failure through a Voice over
 * a FakeSystem. In the default style these lines land in fs.output, keep a single form whatever
 * the step, and show a system error as "reason" plus its code. With the posix style, GNU-form
 * lines go to fs.errors instead: they name the failed step, quote the paths, and give the source
 * after "to".
 */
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
  // noParameters always becomes usage, and noSource becomes usage only when usage was asked for.
  // Every other code passes through unchanged, even when usage was asked for.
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
  // A tool refusal shows its own message in place of a numbered reason.
  ReportFailure(voice, "C:\\d\\sub", Refused(Refusal::folderLink));
  // The Windows tool's lines keep their one form whatever step failed.
  ReportFailure(voice, "C:\\d\\b.txt", During(system, Step::link, "C:\\s\\b.txt"), "C:\\s\\b.txt");
  ReportFailure(voice, "C:\\d\\x", During(system, Step::makeFolder));
  EXPECT_EQ(fs.output,
            "エラー: C:\\d\\a.txt (reason 5)\r\n"
            "エラー: C:\\d\\sub (フォルダーへのリンクのため、たどりません)\r\n"
            "エラー: C:\\d\\b.txt (reason 5)\r\n"
            "エラー: C:\\d\\x (reason 5)\r\n");
}

// GNU terms: each step's line, the paths quoted, a link's new name first.
TEST(ReportTest, GnuFailureLinesSayWhatFailed) {
  FakeSystem fs;
  // Switching to the posix style moves the lines to fs.errors and into the GNU form.
  fs.style = PathStyle::posix;
  Console console(fs);
  const Voice voice(fs, console, "hardclone");
  Error system;
  system.kind = ErrorKind::other;
  system.domain = ErrorDomain::system;
  system.code = 1;
  const struct {
    Step step;
    const char* line;
  } cases[] = {
      {Step::none, "hardclone: 'd/a\\n': reason 1\r\n"},
      {Step::link, "hardclone: cannot link 'd/a\\n' to 's/a': reason 1\r\n"},
      {Step::replace, "hardclone: cannot replace 'd/a\\n' with a link to 's/a': reason 1\r\n"},
      {Step::remove, "hardclone: cannot remove 'd/a\\n': reason 1\r\n"},
      {Step::makeFolder, "hardclone: cannot make folder 'd/a\\n': reason 1\r\n"},
      {Step::openFolder, "hardclone: cannot open folder 'd/a\\n': reason 1\r\n"},
      {Step::readFolder, "hardclone: cannot read folder 'd/a\\n': reason 1\r\n"},
      {Step::attributes,
       "hardclone: cannot give folder 'd/a\\n' its Source's attributes: reason 1\r\n"},
      {Step::linkFolder, "hardclone: cannot link the files of folder 'd/a\\n': reason 1\r\n"},
  };
  for (const auto& c : cases) {
    // Clearing the captured text before each case means the check sees exactly one line.
    fs.errors.clear();
    // The literal "d/a\\n" is a backslash followed by n, not a newline. It needs no escape and
    // shows inside plain quotes.
    ReportFailure(voice, "d/a\\n", During(system, c.step), "s/a");
    EXPECT_EQ(fs.errors, c.line);
  }
  fs.errors.clear();
  // A real newline in a path switches that path to the shell's $'\n' escape form, and both paths
  // here get it.
  ReportFailure(voice, "d/two\nlines", During(system, Step::link), "s/two\nlines");
  EXPECT_EQ(fs.errors,
            "hardclone: cannot link 'd/two'$'\\n''lines' to 's/two'$'\\n''lines': reason 1\r\n");
}

}  // namespace
}  // namespace hardclone
