#include <gtest/gtest.h>

#include "run.h"
#include "texts.h"
#include "fake_system.h"

namespace hardclone {
namespace {

Text UsageScreen() {
  Text text = "hardclone version1.00\r\n";
  for (const char* line : UsageLines()) text += Format(line, {"hardclone"}) + "\r\n";
  return text;
}

Text ReportOf(int code) {
  return Text(MessageOf(static_cast<ExitCode>(code))) + "\r\n\r\n" + UsageScreen();
}

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.AddFolder("C:\\");
    fs.AddFolder("C:\\work");
    fs.AddFolder("C:\\s");
    fs.AddFile("C:\\s\\a.txt");
    fs.AddFolder("C:\\s\\sub");
    fs.AddFile("C:\\s\\sub\\b.txt");
    fs.AddFolder("D:\\");
  }

  int Run(const Text& parameters, const Text& input = "") {
    fs.commandLine = "C:\\tools\\hardclone.exe " + parameters;
    fs.input = input;
    return hardclone::Run(fs.AsPlatform());
  }

  FakeSystem fs;
};

TEST_F(FrontEndTest, UsageScreenAlone) {
  for (const char* params : {"", "-h", "/?", "-H"}) {
    fs.output.clear();
    EXPECT_EQ(Run(params), 99) << params;
    EXPECT_EQ(fs.output, UsageScreen()) << params;
  }
  EXPECT_EQ(UsageLines().size(), 15u);  // the first twelve as they always were
  EXPECT_EQ(Format(UsageLines()[0], {"x"}), "使用法: x [オプション]\u2025\u2025 Source [Dest]");
}

struct CodeCase {
  Text params;
  int code;
};

TEST_F(FrontEndTest, ReportsEachRejectedRequest) {
  fs.AddFile("C:\\work\\here.txt");
  const CodeCase cases[] = {
      {"-v", 2},
      {"-v -c", 4},  // "-c" is taken as the Source path
      {"C:\\missing\\*.txt", 3},
      {"C:\\s\\nothing.txt", 4},
      {"C:\\s\\a*\\x.txt", 4},  // a wildcard in the folder part is no mask
      {"C:\\s D:\\d", 5},
      {"C:\\s c:\\S\\", 8},
      {"C:\\s\\a.txt C:\\s", 9},
      {"C:\\work\\here.txt", 9},  // Dest omitted, the file lies in the current folder
      {"C:\\s\\*.txt \"C:\\S \"", 9},
      {"-d C:\\s\\sub C:\\s", 10},
      {"-c C:\\s C:\\s\\sub", 10},
  };
  for (const CodeCase& c : cases) {
    fs.output.clear();
    fs.calls.clear();
    EXPECT_EQ(Run(c.params), c.code) << c.params;
    EXPECT_EQ(fs.output, ReportOf(c.code)) << c.params;
    EXPECT_TRUE(fs.calls.empty()) << c.params;
  }
  EXPECT_TRUE(fs.Has("C:\\s\\sub\\b.txt"));
}

TEST_F(FrontEndTest, SystemAndVolumeChecks) {
  fs.windowsNT = false;
  EXPECT_EQ(Run("C:\\s C:\\d"), 7);
  EXPECT_EQ(fs.output, ReportOf(7));
  fs.windowsNT = true;
  fs.ntfs = false;
  fs.output.clear();
  EXPECT_EQ(Run("C:\\s C:\\d"), 6);
  EXPECT_EQ(fs.output, ReportOf(6));
}

TEST_F(FrontEndTest, UsageSwitchIsIgnoredWhenTheOperandsAreGood) {
  EXPECT_EQ(Run("-h C:\\s C:\\d"), 0);
  EXPECT_EQ(fs.output, "");
  EXPECT_EQ(fs.IdOf("C:\\d\\sub\\b.txt"), fs.IdOf("C:\\s\\sub\\b.txt"));
}

TEST_F(FrontEndTest, HundredParametersReportCodeTwoOrUsage) {
  Text params;
  for (int i = 0; i < 100; ++i) params += " C:\\s";
  EXPECT_EQ(Run(params), 2);
  fs.output.clear();
  EXPECT_EQ(Run("-h" + params), 99);
  EXPECT_EQ(fs.output, UsageScreen());
}

TEST_F(FrontEndTest, VerboseRunStartsWithTheVersionLineAndMakesTheDestChain) {
  EXPECT_EQ(Run("-v C:\\s\\a*.txt C:\\x\\y"), 0);
  EXPECT_EQ(fs.output.rfind("hardclone version1.00\r\n\r\nFrom: C:\\s\r\nTo  : C:\\x\\y\r\n\r\n  a.txt\r\n", 0), 0u)
      << fs.output;
  EXPECT_EQ(fs.IdOf("C:\\x\\y\\a.txt"), fs.IdOf("C:\\s\\a.txt"));
}

TEST_F(FrontEndTest, FileSourceWithDestOmittedLinksIntoTheCurrentFolder) {
  EXPECT_EQ(Run("C:\\s\\a.txt"), 0);
  EXPECT_EQ(fs.IdOf("C:\\work\\a.txt"), fs.IdOf("C:\\s\\a.txt"));
}

TEST_F(FrontEndTest, EnvironmentReferencesAreExpanded) {
  fs.environment["TOP"] = "C:\\s";
  EXPECT_EQ(Run("%TOP%\\a.txt C:\\s\\copy.txt", "f"), 0);
  EXPECT_EQ(fs.IdOf("C:\\s\\copy.txt"), fs.IdOf("C:\\s\\a.txt"));
}

TEST_F(FrontEndTest, QuestionAnswersFileFolderOrCancel) {
  auto question = [](const Text& dest) {
    return "対象 " + dest + " はファイルですか？ディレクトリですか？\r\nそれともキャンセルしますか？(F/D/C):";
  };
  EXPECT_EQ(Run("C:\\s\\a.txt C:\\new", "x\r\nf"), 0);
  EXPECT_EQ(fs.output, question("C:\\new") + "\b\b\b");
  EXPECT_EQ(fs.IdOf("C:\\new"), fs.IdOf("C:\\s\\a.txt"));

  fs.output.clear();
  EXPECT_EQ(Run("C:\\s\\a.txt C:\\new2", "D"), 0);
  EXPECT_EQ(fs.IdOf("C:\\new2\\a.txt"), fs.IdOf("C:\\s\\a.txt"));

  for (const Text& input : {Text(""), Text("c"), Text("\x1a"), Text("q")}) {
    fs.output.clear();
    fs.calls.clear();
    EXPECT_EQ(Run("C:\\s\\a.txt C:\\new3", input), -1);
    const Text backspaces = input == "q" ? "\b" : "";
    EXPECT_EQ(fs.output, question("C:\\new3") + backspaces + "処理はキャンセルされました。\r\n");
    EXPECT_TRUE(fs.calls.empty());
  }
}

// Windows texts are UTF-8: ぁ is 0xE3 0x81 0x81, bytes that code page 932
// would read as leading a double-byte character that swallows the '\'.
TEST_F(FrontEndTest, NamesBeyondAsciiKeepTheirDelimiters) {
  fs.AddFolder("C:\\ぁ");
  fs.AddFile("C:\\ぁ\\a.txt");
  EXPECT_EQ(Run("C:\\ぁ\\a.txt C:\\表", "f"), 0);
  EXPECT_EQ(fs.IdOf("C:\\表"), fs.IdOf("C:\\ぁ\\a.txt"));
  EXPECT_NE(fs.output.find("対象 C:\\表 は"), Text::npos);
  EXPECT_EQ(Run("C:\\ぁ\\*.txt C:\\ā\\"), 0);
  EXPECT_EQ(fs.IdOf("C:\\ā\\a.txt"), fs.IdOf("C:\\ぁ\\a.txt"));
}

// C:\ is the root of drive C, never its current folder (C:\work here).
TEST_F(FrontEndTest, DriveRootAsDestIsTheRoot) {
  EXPECT_EQ(Run("C:\\s C:\\"), 0);
  EXPECT_EQ(fs.IdOf("C:\\a.txt"), fs.IdOf("C:\\s\\a.txt"));
  EXPECT_EQ(fs.IdOf("C:\\sub\\b.txt"), fs.IdOf("C:\\s\\sub\\b.txt"));
  fs.AddFile("C:\\s\\c.txt");
  EXPECT_EQ(Run("C:\\s\\c.txt C:\\"), 0);
  EXPECT_EQ(fs.IdOf("C:\\c.txt"), fs.IdOf("C:\\s\\c.txt"));
  EXPECT_FALSE(fs.Has("C:\\work\\a.txt") || fs.Has("C:\\work\\c.txt"));
  EXPECT_EQ(Run("C:\\s\\*.txt D:\\"), ToInt(ExitCode::differentVolumes));
}

TEST_F(FrontEndTest, PlaceholdersInTheSourceKeepDest) {
  fs.AddFolder("C:\\d");
  fs.AddFile("C:\\d\\old");
  fs.AddFile("C:\\s\\sub\\cloud");
  fs.placeholders = {"C:\\s\\sub\\cloud"};
  EXPECT_EQ(Run("-d C:\\s C:\\d"), ToInt(ExitCode::failures));
  EXPECT_EQ(fs.output,
            "エラー: C:\\s\\sub\\cloud (クラウドまたはオフラインにあるファイルのため、リンクできません)\r\n"
            "1 件の処理に失敗しました。\r\n");
  EXPECT_TRUE(fs.Has("C:\\d\\old"));
  EXPECT_FALSE(fs.Has("C:\\d\\a.txt"));
  for (const Text& call : fs.calls) EXPECT_EQ(call.rfind("Delete", 0), Text::npos) << call;
  // Without a clearing switch the others are linked and the placeholder fails.
  fs.output.clear();
  EXPECT_EQ(Run("C:\\s C:\\d"), ToInt(ExitCode::failures));
  EXPECT_EQ(fs.IdOf("C:\\d\\a.txt"), fs.IdOf("C:\\s\\a.txt"));
  EXPECT_FALSE(fs.Has("C:\\d\\sub\\cloud"));
}

TEST_F(FrontEndTest, AnInterruptedRunSaysItWasStopped) {
  fs.AddFolder("C:\\d");
  fs.AddFile("C:\\d\\old");
  fs.interruptAfterCalls = 0;
  EXPECT_EQ(Run("-d C:\\s C:\\d"), ToInt(ExitCode::failures));
  EXPECT_EQ(fs.output, "処理を中断しました。\r\n");
  EXPECT_TRUE(fs.Has("C:\\d\\old"));
  EXPECT_FALSE(fs.Has("C:\\d\\a.txt"));
}

TEST_F(FrontEndTest, ClearingSwitchesNeverRemoveARoot) {
  fs.AddFile("C:\\work\\precious.txt");
  for (const char* switches : {"-d", "-c", "/D"}) {
    fs.calls.clear();
    fs.output.clear();
    EXPECT_EQ(Run(Text(switches) + " C:\\s C:\\"), ToInt(ExitCode::removesSource)) << switches;
    EXPECT_TRUE(fs.calls.empty()) << switches;
    EXPECT_EQ(fs.output, ReportOf(10));
  }
  EXPECT_TRUE(fs.Has("C:\\work\\precious.txt"));
}

TEST_F(FrontEndTest, ClearingSwitchesRemoveAnExistingDestFolderFirst) {
  const std::pair<Text, Text> cases[] = {
      {"-c", "Recycle C:\\d"}, {"-d", "Delete C:\\d"}, {"-d /C", "Recycle C:\\d"}};
  for (const auto& c : cases) {
    fs.AddFolder("C:\\d");
    fs.AddFile("C:\\d\\old");
    fs.calls.clear();
    EXPECT_EQ(Run(c.first + " C:\\s C:\\d"), 0) << c.first;
    // Only the search of the Source for placeholders comes before it.
    const std::vector<Text> scan = {"List C:\\s\\*.*", "List C:\\s\\sub\\*.*"};
    ASSERT_GT(fs.calls.size(), scan.size());
    EXPECT_EQ(std::vector<Text>(fs.calls.begin(), fs.calls.begin() + 2), scan);
    EXPECT_EQ(fs.calls[2], c.second);
    EXPECT_FALSE(fs.Has("C:\\d\\old"));
    EXPECT_TRUE(fs.Has("C:\\d\\sub\\b.txt"));
  }
  // A file Source never removes an existing Dest.
  fs.AddFile("C:\\d\\old");
  EXPECT_EQ(Run("-c C:\\s\\a.txt C:\\d"), 0);
  EXPECT_TRUE(fs.Has("C:\\d\\old"));
}

TEST_F(FrontEndTest, ClearingNeedsANamedDest) {
  // The current folder would be removed: code 12, nothing touched.
  fs.AddFile("C:\\work\\mine.txt");
  for (const Text& params : {Text("-d C:\\s"), Text("-c C:\\s"), Text("C:\\d -d C:\\s")}) {
    fs.output.clear();
    fs.calls.clear();
    EXPECT_EQ(Run(params), 12) << params;
    EXPECT_EQ(fs.output, ReportOf(12)) << params;
    EXPECT_TRUE(fs.calls.empty()) << params;
  }
  EXPECT_TRUE(fs.Has("C:\\work\\mine.txt"));
  // A file Source removes nothing, so it may go without a named Dest.
  EXPECT_EQ(Run("-d C:\\s\\a.txt"), 0);
}

TEST_F(FrontEndTest, DestThatCannotBeHeldForRemovalIsNotRemoved) {
  fs.AddFolder("C:\\d");
  fs.AddFile("C:\\d\\old");
  fs.unholdable = {"C:\\d"};
  EXPECT_EQ(Run("-d C:\\s C:\\d"), 10);
  EXPECT_TRUE(fs.Has("C:\\d\\old"));
}

TEST_F(FrontEndTest, AnotherNameOfTheSourceInItsFolderIsAlreadyDone) {
  fs.AddFile("C:\\s\\again.txt", "C:\\s\\a.txt");
  EXPECT_EQ(Run("C:\\s\\a.txt C:\\s\\again.txt"), 0);
  EXPECT_EQ(fs.output, "");
  EXPECT_EQ(fs.IdOf("C:\\s\\again.txt"), fs.IdOf("C:\\s\\a.txt"));
  // The Source's own entry stays code 9.
  EXPECT_EQ(Run("C:\\s\\a.txt C:\\s\\a.txt"), 9);
}

TEST_F(FrontEndTest, FailedItemsEndTheRunWithCodeEleven) {
  fs.failures["C:\\d\\a.txt"] = 5;
  EXPECT_EQ(Run("C:\\s C:\\d"), 11);
  EXPECT_EQ(fs.output, "エラー: C:\\d\\a.txt (reason 5)\r\n1 件の処理に失敗しました。\r\n");
  EXPECT_EQ(fs.IdOf("C:\\d\\sub\\b.txt"), fs.IdOf("C:\\s\\sub\\b.txt"));
}

}  // namespace
}  // namespace hardclone

namespace hardclone {
namespace {

class PosixFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.style = PathStyle::posix;
    fs.currentDirectory = "/w";
    fs.AddFolder("/");
    fs.AddFolder("/w");
    fs.AddFolder("/s");
    fs.AddFile("/s/a");
    fs.AddFolder("/s/sub");
    fs.AddFile("/s/sub/b");
  }

  FakeSystem fs;
};

TEST_F(PosixFrontEndTest, ShortNamesBelowTheRootAreMadeLikeAnyFolder) {
  fs.arguments = {"/s", "/x/y"};  // "/s" is a path here, not a switch
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_EQ(fs.calls[0], "MakeDirectory /x");
  EXPECT_EQ(fs.calls[1], "MakePrivateDirectory /x/y");  // the walk gives it the Source's mode
  EXPECT_EQ(fs.IdOf("/x/y/sub/b"), fs.IdOf("/s/sub/b"));
}

TEST_F(PosixFrontEndTest, SeveralSourcesAllGoIntoDestAsAFolder) {
  fs.arguments = {"-v", "/s/a", "", "/s", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_EQ(fs.IdOf("/d/a"), fs.IdOf("/s/a"));
  EXPECT_EQ(fs.IdOf("/d/s/sub/b"), fs.IdOf("/s/sub/b"));
  EXPECT_EQ(fs.output.rfind("hardclone version1.00\r\n\r\nFrom: /s\r\nTo  : /d\r\n", 0), 0u);
}

TEST_F(PosixFrontEndTest, EveryJobIsCheckedBeforeAnyDestIsRemoved) {
  // The first job's Dest holds the second job's Source.
  fs.AddFolder("/x");
  fs.AddFolder("/x/a");
  fs.AddFolder("/x/dest");
  fs.AddFolder("/x/dest/a");
  fs.AddFolder("/x/dest/a/inner");
  fs.AddFile("/x/dest/a/inner/keep");
  fs.arguments = {"-d", "/x/a", "/x/dest/a/inner", "/x/dest"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 10);
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_TRUE(fs.Has("/x/dest/a/inner/keep"));
}

TEST_F(PosixFrontEndTest, EverySourceIsCheckedBeforeAnyWork) {
  fs.arguments = {"/s/a", "/s/missing", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 4);
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_FALSE(fs.Has("/d"));
}

TEST_F(PosixFrontEndTest, AnUnknownOptionIsRefusedBeforeAnythingIsDone) {
  for (const Text option : {"--frobnicate", "-z"}) {
    fs.arguments = {"/s", "/d", option};
    fs.errors.clear();
    EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 2);
    EXPECT_EQ(fs.errors, "hardclone: unknown option '" + option +
                             "'\r\nTry 'hardclone --help'.\r\n");
  }
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_EQ(fs.output, "");
}

TEST_F(PosixFrontEndTest, HelpAndVersionAnswerOnStandardOutputAndDoNothingElse) {
  fs.arguments = {"/s", "-h", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_EQ(fs.output.rfind("hardclone version1.00\r\nUsage: hardclone [OPTION]... ", 0), 0u);
  fs.output.clear();
  fs.arguments = {"--version", "/s", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_EQ(fs.output, "hardclone version1.00\r\n");
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_EQ(fs.errors, "");
}

TEST_F(PosixFrontEndTest, ErrorsNameTheOperandsInTheUsersLanguageOnStandardError) {
  struct Case {
    std::vector<Text> arguments;
    int code;
    Text message;
  };
  const Case cases[] = {
      {{}, 2, "no Source given"},
      {{"-v"}, 2, "no Source given"},
      {{"/s/missing", "/d"}, 4, "cannot find Source '/s/missing'"},
      {{"/gone/*.txt", "/d"}, 3, "cannot find the folder of '/gone/*.txt'"},
      {{"/s", "/s/"}, 8, "'/s' and '/s/' are the same folder"},
      {{"/s/a", "/s"}, 9, "'/s/a' and '/s' are the same file"},
      {{"/s/a"}, 9, "'/s/a' and '.' are the same file"},  // Dest omitted: here
  };
  fs.currentDirectory = "/s";
  for (const Case& c : cases) {
    fs.arguments = c.arguments;
    fs.errors.clear();
    EXPECT_EQ(hardclone::Run(fs.AsPlatform()), c.code) << c.message;
    EXPECT_EQ(fs.errors, "hardclone: " + c.message + "\r\nTry 'hardclone --help'.\r\n");
  }
  fs.translations["cannot find Source '%s'"] = "'%s': Sourceファイルが存在しません。";
  fs.arguments = {"/s/missing"};
  fs.errors.clear();
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 4);
  EXPECT_EQ(fs.errors,
            "hardclone: '/s/missing': Sourceファイルが存在しません。\r\nTry 'hardclone --help'.\r\n");
  EXPECT_EQ(fs.output, "");
}

TEST_F(PosixFrontEndTest, DestEndingInASlashIsAFolderWithoutAQuestion) {
  fs.arguments = {"/s/a", "/new/"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_EQ(fs.IdOf("/new/a"), fs.IdOf("/s/a"));
  EXPECT_EQ(fs.errors, "");
}

TEST_F(PosixFrontEndTest, TheQuestionAndItsCancelGoToStandardError) {
  fs.arguments = {"/s/a", "/w/q"};
  fs.input = "xc";
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), -1);
  EXPECT_EQ(fs.errors,
            "hardclone: is '/w/q' a file or a directory?\r\n"
            "file, directory, or cancel? (F/D/C):\bhardclone: cancelled\r\n");
  EXPECT_EQ(fs.output, "");
}

TEST_F(PosixFrontEndTest, AFolderThatCannotBeMadeGivesOneLineAndTheCount) {
  fs.AddFolder("/d");
  fs.failures["/d/sub"] = 20;
  fs.arguments = {"-v", "/s", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 11);
  EXPECT_EQ(fs.errors, "hardclone: '/d/sub': reason 20\r\nhardclone: 2 items failed\r\n");
  EXPECT_NE(fs.output.find("  b\r\n"), Text::npos);  // the trace names it all the same
  EXPECT_EQ(fs.IdOf("/d/a"), fs.IdOf("/s/a"));
}

}  // namespace
}  // namespace hardclone
