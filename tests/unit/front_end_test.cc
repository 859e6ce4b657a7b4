/*
 * Drives hardclone::Run end to end against a FakeSystem whose folders, files, input, environment
 * and switches each test sets. Each test then checks the exit code, the text on output or errors,
 * the recorded calls, and whether two names report the same IdOf, which is how a made link is
 * recognised. FrontEndTest builds a Windows-style tree and passes one whole command line.
 * PosixFrontEndTest builds a POSIX tree and sets the argument vector directly. Many tests require
 * fs.calls to stay empty for a refused request, so every check must finish before the first
 * listing, making or deleting call.
 */
#include <gtest/gtest.h>

#include "fake_system.h"
#include "run.h"
#include "texts.h"

namespace hardclone {
namespace {

// Builds the expected usage screen from the same UsageLines table the program prints: the version
// line, then each line with the program name put in by Format and ended by CRLF. Tests compare
// output with it byte for byte.
Text UsageScreen() {
  Text text = "hardclone version1.00\r\n";
  for (const char* line : UsageLines()) text += Format(line, {"hardclone"}) + "\r\n";
  return text;
}

// Expected output for a refused request: the message for that exit code, a blank line, then the
// whole usage screen. For example, ReportOf(9) is MessageOf(ExitCode 9), CRLF CRLF, then
// UsageScreen().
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

  // Puts the executable path in front, so parameters is everything after the program name, and
  // input is what the question reads. fs is not reset between calls, so links and output from
  // earlier runs stay unless the test clears them.
  int Run(const Text& parameters, const Text& input = "") {
    fs.commandLine = "C:\\tools\\hardclone.exe " + parameters;
    fs.input = input;
    return hardclone::Run(fs.AsPlatform());
  }

  FakeSystem fs;
};

TEST_F(FrontEndTest, UsageScreenAlone) {
  // An empty command line and each usage switch, including the upper-case -H, print only the usage
  // screen and exit with 99.
  for (const char* params : {"", "-h", "/?", "-H"}) {
    fs.output.clear();
    EXPECT_EQ(Run(params), 99) << params;
    EXPECT_EQ(fs.output, UsageScreen()) << params;
  }
  EXPECT_EQ(UsageLines().size(), 16u);  // the first twelve as they always were
  // Format puts the given name into the first usage line.
  EXPECT_EQ(Format(UsageLines()[0], {"x"}), "使用法: x [オプション]\u2025\u2025 Source [Dest]");
}

struct CodeCase {
  Text params;
  int code;
};

TEST_F(FrontEndTest, ReportsEachRejectedRequest) {
  fs.AddFile("C:\\work\\here.txt");
  // Each set must exit with its code, print ReportOf that code and make no call. Code 2 means no
  // Source, 3 a missing folder under a mask, 4 a missing Source, and 5 a Source and Dest on
  // different drives. Code 8 means the same folder written with another case and a trailing
  // backslash, 9 a link that would land on the Source itself, and 10 a clearing switch with one
  // folder inside the other.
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
    // fs.calls is cleared before each run, so an empty list after it proves this request was
    // refused before any file system work.
    EXPECT_EQ(Run(c.params), c.code) << c.params;
    EXPECT_EQ(fs.output, ReportOf(c.code)) << c.params;
    EXPECT_TRUE(fs.calls.empty()) << c.params;
  }
  // The cases with -d and -c removed nothing from the tree.
  EXPECT_TRUE(fs.Has("C:\\s\\sub\\b.txt"));
}

TEST_F(FrontEndTest, SystemAndVolumeChecks) {
  // Without NT the run stops with code 7. With NT but a volume that is not NTFS it stops with code
  // 6. Both print the usage report.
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
  // -h is honoured only when the operands cannot be used; here the tree is linked silently and no
  // usage screen appears.
  EXPECT_EQ(Run("-h C:\\s C:\\d"), 0);
  EXPECT_EQ(fs.output, "");
  EXPECT_EQ(fs.IdOf("C:\\d\\sub\\b.txt"), fs.IdOf("C:\\s\\sub\\b.txt"));
}

TEST_F(FrontEndTest, HundredParametersReportCodeTwoOrUsage) {
  Text params;
  // A hundred operands give code 2 on their own, but with -h in front the usage screen wins and
  // the code is 99.
  for (int i = 0; i < 100; ++i) params += " C:\\s";
  EXPECT_EQ(Run(params), 2);
  fs.output.clear();
  EXPECT_EQ(Run("-h" + params), 99);
  EXPECT_EQ(fs.output, UsageScreen());
}

TEST_F(FrontEndTest, VerboseRunStartsWithTheVersionLineAndMakesTheDestChain) {
  // Dest C:\x\y does not exist, so it is made with its parent. -v starts the output with the
  // version line, a blank line, the From and To folders, a blank line and then each linked name
  // indented by two spaces. rfind with position 0 checks that the output starts with that text.
  EXPECT_EQ(Run("-v C:\\s\\a*.txt C:\\x\\y"), 0);
  EXPECT_EQ(fs.output.rfind(
                "hardclone version1.00\r\n\r\nFrom: C:\\s\r\nTo  : C:\\x\\y\r\n\r\n  a.txt\r\n", 0),
            0u)
      << fs.output;
  EXPECT_EQ(fs.IdOf("C:\\x\\y\\a.txt"), fs.IdOf("C:\\s\\a.txt"));
}

TEST_F(FrontEndTest, FileSourceWithDestOmittedLinksIntoTheCurrentFolder) {
  // With Dest omitted, a file Source is linked under its own name into C:\work.
  EXPECT_EQ(Run("C:\\s\\a.txt"), 0);
  EXPECT_EQ(fs.IdOf("C:\\work\\a.txt"), fs.IdOf("C:\\s\\a.txt"));
}

TEST_F(FrontEndTest, EnvironmentReferencesAreExpanded) {
  // %TOP% is replaced from fs.environment before the path is read. The answer "f" is for the
  // file-or-folder question, because C:\s\copy.txt does not exist yet.
  fs.environment["TOP"] = "C:\\s";
  EXPECT_EQ(Run("%TOP%\\a.txt C:\\s\\copy.txt", "f"), 0);
  EXPECT_EQ(fs.IdOf("C:\\s\\copy.txt"), fs.IdOf("C:\\s\\a.txt"));
}

TEST_F(FrontEndTest, QuestionAnswersFileFolderOrCancel) {
  // Dest does not exist and the Source is a file, so the run asks whether Dest is a file, a
  // folder, or whether to cancel.
  auto question = [](const Text& dest) {
    return "対象 " + dest +
           " はファイルですか？ディレクトリですか？\r\nそれともキャンセルしますか？(F/D/C):";
  };
  // The answer x is not taken: the output is the question followed by three backspaces, and then f
  // links C:\new as the file itself.
  EXPECT_EQ(Run("C:\\s\\a.txt C:\\new", "x\r\nf"), 0);
  EXPECT_EQ(fs.output, question("C:\\new") + "\b\b\b");
  EXPECT_EQ(fs.IdOf("C:\\new"), fs.IdOf("C:\\s\\a.txt"));

  fs.output.clear();
  // D, in upper case, makes C:\new2 a folder holding a.txt.
  EXPECT_EQ(Run("C:\\s\\a.txt C:\\new2", "D"), 0);
  EXPECT_EQ(fs.IdOf("C:\\new2\\a.txt"), fs.IdOf("C:\\s\\a.txt"));

  // Empty input, c, the byte 0x1A and q each cancel with code -1 and print the cancel message,
  // with one backspace only for q. No call is made, so nothing is touched.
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
  // A Dest ending in a backslash is taken as a folder without a question. Here it is a name
  // outside ASCII, which must keep its separator.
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
  // fs.placeholders marks C:\s\sub\cloud as a file that cannot be linked. With -d the run stops
  // before Dest is cleared: it prints the error line and a count of one, keeps old, links nothing,
  // and makes no call starting with Delete.
  fs.placeholders = {"C:\\s\\sub\\cloud"};
  EXPECT_EQ(Run("-d C:\\s C:\\d"), ToInt(ExitCode::failures));
  EXPECT_EQ(fs.output,
            "エラー: C:\\s\\sub\\cloud "
            "(クラウドまたはオフラインにあるファイルのため、リンクできません)\r\n"
            "1 件の処理に失敗しました。\r\n");
  EXPECT_TRUE(fs.Has("C:\\d\\old"));
  EXPECT_FALSE(fs.Has("C:\\d\\a.txt"));
  for (const Text& call : fs.calls) EXPECT_EQ(call.rfind("Delete", 0), Text::npos) << call;
  // Without a clearing switch the others are linked and the placeholder fails.
  fs.output.clear();
  EXPECT_EQ(Run("C:\\s C:\\d"), ToInt(ExitCode::failures));
  EXPECT_EQ(fs.IdOf("C:\\d\\a.txt"), fs.IdOf("C:\\s\\a.txt"));
  // The placeholder itself never gains a name under Dest.
  EXPECT_FALSE(fs.Has("C:\\d\\sub\\cloud"));
}

TEST_F(FrontEndTest, AnInterruptedRunSaysItWasStopped) {
  fs.AddFolder("C:\\d");
  fs.AddFile("C:\\d\\old");
  // interruptAfterCalls set to 0 interrupts the run at once: the exit code is failures, the output
  // is only the stopped message, and Dest is left as it was.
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
  // Each pair is a set of switches and the call that must remove C:\d: -c recycles, -d deletes,
  // and -d with /C recycles.
  const std::pair<Text, Text> cases[] = {
      {"-c", "Recycle C:\\d"}, {"-d", "Delete C:\\d"}, {"-d /C", "Recycle C:\\d"}};
  for (const auto& c : cases) {
    // C:\d and old are added again on each pass, so the removal always has something to remove.
    fs.AddFolder("C:\\d");
    fs.AddFile("C:\\d\\old");
    fs.calls.clear();
    EXPECT_EQ(Run(c.first + " C:\\s C:\\d"), 0) << c.first;
    // Only the search of the Source for placeholders comes before it.
    const std::vector<Text> scan = {"List C:\\s\\*.*", "List C:\\s\\sub\\*.*"};
    ASSERT_GT(fs.calls.size(), scan.size());
    // begin() + 2 skips the two listings of the Source; the rest of the calls up to the removal
    // come from Dest.
    EXPECT_EQ(std::vector<Text>(fs.calls.begin(), fs.calls.begin() + 2), scan);
    // Then Dest's listings and, for good, its entries, before it goes.
    const auto gone = std::find(fs.calls.begin(), fs.calls.end(), c.second);
    ASSERT_NE(gone, fs.calls.end());
    for (auto it = fs.calls.begin() + 2; it != gone; ++it) {
      EXPECT_TRUE(it->rfind("List C:\\d\\", 0) == 0 || it->rfind("Delete C:\\d\\", 0) == 0) << *it;
    }
    // old is gone while the fresh tree is linked, so the removal came before the linking.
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
  // Each set has a clearing switch and only one usable operand, so Dest would be the current
  // folder.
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

TEST_F(FrontEndTest, RemovalNeverRestsOnAShiftedOrAmbiguousDest) {
  // An empty parameter is dropped, so the Source would become Dest; a
  // switch that is Dest as well may be a folder of that name.
  fs.AddFolder("C:\\d");
  fs.AddFile("C:\\d\\old");
  fs.AddFolder("C:\\work\\-d");
  fs.AddFile("C:\\work\\-d\\user.txt");
  // The first three sets put an empty quoted parameter among the operands next to a removal
  // switch. In the last three, the last operand is itself a switch: -d, /D or -m.
  for (const Text& params :
       {Text("-m C:\\s C:\\d \"\""), Text("-d C:\\s \"\" C:\\d"), Text("-c \"\" C:\\s C:\\d"),
        Text("C:\\s -d"), Text("C:\\s /D"), Text("-v C:\\s -m")}) {
    fs.output.clear();
    fs.calls.clear();
    EXPECT_EQ(Run(params), 12) << params;
    EXPECT_EQ(fs.output, ReportOf(12)) << params;
    EXPECT_TRUE(fs.calls.empty()) << params;
  }
  EXPECT_TRUE(fs.Has("C:\\d\\old"));
  // C:\work\-d is the folder that a trailing -d could name, so it must survive.
  EXPECT_TRUE(fs.Has("C:\\work\\-d\\user.txt"));
  // Without a removal switch an empty parameter changes nothing.
  EXPECT_EQ(Run("C:\\s \"\" C:\\e"), 0);
  // With no removal switch, the empty parameter is dropped and C:\e is made as Dest.
  EXPECT_EQ(fs.IdOf("C:\\e\\a.txt"), fs.IdOf("C:\\s\\a.txt"));
  // A Windows mask that matches nothing keeps its own outcome.
  EXPECT_EQ(Run("C:\\s\\*.zz C:\\f"), 0);
}

TEST_F(FrontEndTest, DestThatCannotBeHeldForRemovalIsNotRemoved) {
  fs.AddFolder("C:\\d");
  fs.AddFile("C:\\d\\old");
  // fs.unholdable stops C:\d from being held for removal, so -d ends with code 10 and old stays.
  fs.unholdable = {"C:\\d"};
  EXPECT_EQ(Run("-d C:\\s C:\\d"), 10);
  EXPECT_TRUE(fs.Has("C:\\d\\old"));
  // Said as it is: no claim that the Source lies inside.
  const Text first = fs.output.substr(0, fs.output.find("\r\n"));
  EXPECT_EQ(first, "C:\\d の最終パスまたは識別子を読み取れないため、処理を中止しました。");
}

TEST_F(FrontEndTest, AnotherNameOfTheSourceInItsFolderIsAlreadyDone) {
  // again.txt is made as a second name of a.txt. Linking it again succeeds quietly with code 0,
  // and both names keep one id.
  fs.AddFile("C:\\s\\again.txt", "C:\\s\\a.txt");
  EXPECT_EQ(Run("C:\\s\\a.txt C:\\s\\again.txt"), 0);
  EXPECT_EQ(fs.output, "");
  EXPECT_EQ(fs.IdOf("C:\\s\\again.txt"), fs.IdOf("C:\\s\\a.txt"));
  // The Source's own entry stays code 9.
  EXPECT_EQ(Run("C:\\s\\a.txt C:\\s\\a.txt"), 9);
}

TEST_F(FrontEndTest, FailedItemsEndTheRunWithCodeEleven) {
  // fs.failures makes the link to C:\d\a.txt fail with reason 5. The run goes on with the other
  // items, prints one error line and the count, and exits with 11.
  fs.failures["C:\\d\\a.txt"] = 5;
  EXPECT_EQ(Run("C:\\s C:\\d"), 11);
  EXPECT_EQ(fs.output, "エラー: C:\\d\\a.txt (reason 5)\r\n1 件の処理に失敗しました。\r\n");
  // The item after the failure was still linked.
  EXPECT_EQ(fs.IdOf("C:\\d\\sub\\b.txt"), fs.IdOf("C:\\s\\sub\\b.txt"));
}

}  // namespace
}  // namespace hardclone

namespace hardclone {
namespace {

class PosixFrontEndTest : public ::testing::Test {
 protected:
  // POSIX paths with current directory /w, and /s holding a and sub/b. Tests set fs.arguments and
  // call hardclone::Run themselves.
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
  // Calls are recorded in order, so indexes 0 and 1 show that /x is made before /x/y.
  EXPECT_EQ(fs.calls[0], "MakeDirectory /x");
  EXPECT_EQ(fs.calls[1], "MakePrivateDirectory /x/y");  // the walk gives it the Source's mode
  EXPECT_EQ(fs.IdOf("/x/y/sub/b"), fs.IdOf("/s/sub/b"));
}

TEST_F(PosixFrontEndTest, SeveralSourcesAllGoIntoDestAsAFolder) {
  // With several operands the last is Dest and is a folder. A file Source goes in under its name,
  // a folder Source as a subfolder of the same name.
  fs.arguments = {"-v", "/s/a", "/s", "/d"};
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
  // Code 10 with no call at all shows that every job is checked before the first removal. keep
  // marks the data that removal would lose.
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 10);
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_TRUE(fs.Has("/x/dest/a/inner/keep"));
}

TEST_F(PosixFrontEndTest, EverySourceIsCheckedBeforeAnyWork) {
  fs.arguments = {"/s/a", "/s/missing", "/d"};
  // The missing second Source gives code 4 before the first Source is linked or /d is made.
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 4);
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_FALSE(fs.Has("/d"));
}

TEST_F(PosixFrontEndTest, AnUnknownOptionIsRefusedBeforeAnythingIsDone) {
  // An unknown long or short option placed after the operands gives code 2 and the refusal with
  // the help hint on errors. Nothing goes to output.
  for (const Text option : {"--frobnicate", "-z"}) {
    fs.arguments = {"/s", "/d", option};
    fs.errors.clear();
    EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 2);
    EXPECT_EQ(fs.errors,
              "hardclone: unknown option '" + option + "'\r\nTry 'hardclone --help'.\r\n");
  }
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_EQ(fs.output, "");
}

TEST_F(PosixFrontEndTest, HelpAndVersionAnswerOnStandardOutputAndDoNothingElse) {
  fs.arguments = {"/s", "-h", "/d"};
  // A help switch anywhere among the operands prints help and exits with 0 without linking.
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  // GNU layout: usage first; --help and --version the last options; the
  // exit status and where to report bugs at the end.
  EXPECT_EQ(fs.output.rfind("Usage: hardclone [OPTION]... ", 0), 0u);
  const std::size_t help = fs.output.find("  -h, --help ");
  const std::size_t version = fs.output.find("      --version ");
  EXPECT_LT(fs.output.find("  -v, --verbose"), help);
  EXPECT_LT(fs.output.find("      --stats"), help);
  // The line after --help's line starts with --version's entry.
  EXPECT_EQ(fs.output.find("\r\n", help) + 2, version);
  EXPECT_LT(version, fs.output.find("HARDCLONE_WORKERS"));
  EXPECT_LT(fs.output.find("Exit status:"), fs.output.find("Report bugs"));
  fs.output.clear();
  // --version before the operands answers the same way, with the version and licence lines.
  fs.arguments = {"--version", "/s", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_EQ(fs.output.rfind("hardclone 1.00\r\nCopyright (C) 2026 the hardclone developers.\r\n"
                            "License: ",
                            0),
            0u);
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_EQ(fs.errors, "");
}

TEST_F(PosixFrontEndTest, ErrorsNameTheOperandsInTheUsersLanguageOnStandardError) {
  // The hint follows a command line that is wrong as written, not a
  // Source that is missing.
  struct Case {
    std::vector<Text> arguments;
    int code;
    Text message;
    bool hint;
  };
  const Case cases[] = {
      {{}, 2, "no Source given", true},
      {{"-v"}, 2, "no Source given", true},
      {{"-m", "/s"}, 12, "-c, -d and -m need a named Dest", true},
      {{"/s/missing", "/d"}, 4, "cannot find Source '/s/missing'", false},
      {{"/gone/*.txt", "/d"}, 3, "cannot find the folder of '/gone/*.txt'", false},
      {{"/s", "/s/"}, 8, "'/s' and '/s/' are the same folder", false},
      {{"/s/a", "/s"}, 9, "'/s/a' and '/s' are the same file", false},
      {{"/s/a"}, 9, "'/s/a' and '.' are the same file", false},  // Dest omitted: here
      // Names with controls stay on the line, in a form the shell reads back.
      {{"/s/new\nline", "/d"}, 4, "cannot find Source '/s/new'$'\\n''line'", false},
      {{"/s/it's", "/d"}, 4, "cannot find Source '/s/it'\\''s'", false},
  };
  // From current folder /s, the omitted Dest '.' is the folder that holds /s/a, which gives code 9
  // in the "same file" case.
  fs.currentDirectory = "/s";
  for (const Case& c : cases) {
    fs.arguments = c.arguments;
    fs.errors.clear();
    EXPECT_EQ(hardclone::Run(fs.AsPlatform()), c.code) << c.message;
    EXPECT_EQ(fs.errors,
              "hardclone: " + c.message + "\r\n" + (c.hint ? "Try 'hardclone --help'.\r\n" : ""));
  }
  // fs.translations maps the English message format to the user's language, and %s is filled with
  // the quoted operand.
  fs.translations["cannot find Source '%s'"] = "'%s': Sourceファイルが存在しません。";
  fs.arguments = {"/s/missing"};
  fs.errors.clear();
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 4);
  EXPECT_EQ(fs.errors, "hardclone: '/s/missing': Sourceファイルが存在しません。\r\n");
  EXPECT_EQ(fs.output, "");
}

TEST_F(PosixFrontEndTest, OperandsThatNameNothingOrOneDestPathAreRefusedBeforeAnyWork) {
  fs.AddFolder("/a");
  fs.AddFolder("/a/x");
  fs.AddFile("/a/x/one");
  fs.AddFolder("/b");
  fs.AddFolder("/b/x");
  fs.AddFile("/b/f");
  fs.AddFile("/a/f");
  fs.AddFolder("/d");
  fs.AddFile("/d/keep");
  struct Case {
    std::vector<Text> arguments;
    Text message;
  };
  // Each set must be refused with code 2 and no call. The reasons are an empty Source or Dest
  // operand, or two Sources with the same last name that would be written to one path under Dest;
  // -t names Dest before the Sources.
  const Case cases[] = {
      {{"", "/d"}, "Source '' is empty"},
      {{"/s", "", "/d"}, "Source '' is empty"},
      {{""}, "Source '' is empty"},
      {{"-m", "/s", "/a", ""}, "Dest '' is empty; write '.' for the current folder"},
      {{"-d", "/s", ""}, "Dest '' is empty; write '.' for the current folder"},
      {{"-t", "", "/s"}, "Dest '' is empty; write '.' for the current folder"},
      {{"-m", "/a/x", "/b/x", "/d"}, "'/a/x' and '/b/x' would both be written to '/d/x'"},
      {{"/a/x", "/s", "/b/x", "/d/"}, "'/a/x' and '/b/x' would both be written to '/d/x'"},
      {{"/a/f", "/b/f", "/d"}, "'/a/f' and '/b/f' would both be written to '/d/f'"},
      {{"-t", "/d", "/a/f", "/b/f"}, "'/a/f' and '/b/f' would both be written to '/d/f'"},
  };
  for (const Case& c : cases) {
    fs.arguments = c.arguments;
    fs.errors.clear();
    fs.calls.clear();
    EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 2) << c.message;
    EXPECT_EQ(fs.errors, "hardclone: " + c.message + "\r\n");
    EXPECT_TRUE(fs.calls.empty()) << c.message;
  }
  // keep survives and /d/x was never made.
  EXPECT_TRUE(fs.Has("/d/keep"));
  EXPECT_FALSE(fs.Has("/d/x"));
  // Two masks may share a folder: each name is its own.
  fs.arguments = {"/a/x/*", "/b/*", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_EQ(fs.IdOf("/d/one"), fs.IdOf("/a/x/one"));
  EXPECT_EQ(fs.IdOf("/d/f"), fs.IdOf("/b/f"));
}

TEST_F(PosixFrontEndTest, AMaskThatMatchesNoFileMakesNothing) {
  // A mask that matches no file gives code 4 and the message, and /d is not made.
  fs.arguments = {"/s/*.zz", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 4);
  EXPECT_EQ(fs.errors, "hardclone: no file matches '/s/*.zz'\r\n");
  EXPECT_FALSE(fs.Has("/d"));
  // A mask that matches only a folder links nothing either.
  fs.arguments = {"/s/su*", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 4);
  EXPECT_FALSE(fs.Has("/d"));
  // ? matches the one-letter name a, so the link is made.
  fs.arguments = {"/s/?", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_EQ(fs.IdOf("/d/a"), fs.IdOf("/s/a"));
}

TEST_F(PosixFrontEndTest, TargetOptionsDecideWhatDestIsWithoutAQuestion) {
  struct Case {
    std::vector<Text> arguments;
    Text made;  // the name that must be the Source's file
    Text source;
  };
  // -t with a separate, joined or equals-sign value makes Dest a folder. -T and
  // --no-target-directory make Dest the name itself, so no question is asked and errors stay
  // empty.
  const Case cases[] = {
      {{"-t", "/t1", "/s/a"}, "/t1/a", "/s/a"},
      {{"--target-directory=/t2", "/s"}, "/t2/s/sub/b", "/s/sub/b"},
      {{"/s/a", "/s/sub", "-t/t3"}, "/t3/sub/b", "/s/sub/b"},
      {{"-T", "/s/a", "/w/q"}, "/w/q", "/s/a"},
      {{"--no-target-directory", "/s", "/t4"}, "/t4/sub/b", "/s/sub/b"},
  };
  for (const Case& c : cases) {
    fs.arguments = c.arguments;
    fs.errors.clear();
    EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0) << c.made;
    EXPECT_EQ(fs.IdOf(c.made), fs.IdOf(c.source)) << c.made;
    EXPECT_EQ(fs.errors, "") << c.made;
  }
  // The -T case made /w/q as a file, not a folder.
  EXPECT_FALSE(fs.IsFolder("/w/q"));
  // -T allows a single Source, so the third operand is extra and nothing is made.
  fs.arguments = {"-T", "/s/a", "/s/sub", "/w/r"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 2);
  EXPECT_EQ(fs.errors, "hardclone: extra operand '/w/r'\r\nTry 'hardclone --help'.\r\n");
  EXPECT_FALSE(fs.Has("/w/r"));
  fs.errors.clear();
  // -T together with -t is refused before anything is made.
  fs.arguments = {"-T", "-t", "/w/r", "/s/a"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 2);
  EXPECT_EQ(fs.errors,
            "hardclone: cannot combine --target-directory (-t) and --no-target-directory (-T)"
            "\r\nTry 'hardclone --help'.\r\n");
  EXPECT_FALSE(fs.Has("/w/r"));
}

TEST_F(PosixFrontEndTest, TheAnswerIsALineAndAnythingElseCancels) {
  struct Case {
    Text input;
    bool terminal;
    int code;      // 0 linked, -1 cancelled
    bool file;     // linked as the file /w/q, else into the folder /w/q
    int prompts;   // how often the choice was asked
    bool newline;  // the tool ended the prompt's line itself
  };
  const Case cases[] = {
      // From a pipe nothing echoes the answer: the tool ends the line.
      {"f\n", false, 0, true, 1, true},
      {" File \n", false, 0, true, 1, true},
      {"D\n", false, 0, false, 1, true},
      {"folder\n", false, 0, false, 1, true},
      {"d", false, 0, false, 1, true},  // no line end: the answer all the same
      {"c\n", false, -1, false, 1, true},
      {"y\ny\ny\n", false, -1, false, 1, true},  // `yes |`: one question, then cancelled
      {"", false, -1, false, 1, true},           // </dev/null
      {"x\nf\n", true, 0, true, 2, false},       // a terminal asks again
      {"x\n", true, -1, false, 2, true},
  };
  const Text prompt = "file, directory, or cancel? (F/D/C):";
  // Each case links /s/a to the missing /w/q. The expected errors are the question line, the
  // prompt once for each time it was asked, CRLF when the tool ends the line itself, and then the
  // cancel line for a nonzero code.
  for (const Case& c : cases) {
    fs.arguments = {"/s/a", "/w/q"};
    fs.input = c.input;
    fs.inputTerminal = c.terminal;
    fs.errors.clear();
    EXPECT_EQ(hardclone::Run(fs.AsPlatform()), c.code) << c.input;
    Text expected = "hardclone: is '/w/q' a file or a directory?\r\n";
    for (int i = 0; i < c.prompts; ++i) expected += prompt;
    if (c.newline) expected += "\r\n";
    if (c.code != 0) expected += "hardclone: cancelled\r\n";
    EXPECT_EQ(fs.errors, expected) << c.input;
    if (c.code == 0) {
      EXPECT_EQ(fs.IdOf(c.file ? "/w/q" : "/w/q/a"), fs.IdOf("/s/a")) << c.input;
    } else {
      EXPECT_FALSE(fs.Has("/w/q")) << c.input;
    }
    // Forget removes what the case made, so the next case finds /w/q missing again.
    fs.Forget("/w/q/a");
    fs.Forget("/w/q");
  }
  // Neither the question nor the cancel message reached standard output.
  EXPECT_EQ(fs.output, "");
}

TEST_F(PosixFrontEndTest, FailedWritesToStandardOutputFailTheRun) {
  // outputFailure 28 makes every write to standard output fail. Help, version, a dry run and a
  // plain run each print one write error on errors and exit with 2 or 11.
  fs.outputFailure = 28;
  const std::pair<std::vector<Text>, int> cases[] = {
      {{"--help"}, 2}, {{"--version"}, 2}, {{"-n", "/s", "/d"}, 11}, {{"/s", "/d"}, 11}};
  for (const auto& c : cases) {
    fs.arguments = c.first;
    fs.errors.clear();
    EXPECT_EQ(hardclone::Run(fs.AsPlatform()), c.second) << c.first[0];
    EXPECT_EQ(fs.errors, "hardclone: write error: reason 28\r\n") << c.first[0];
  }
  // A run that failed already keeps its code.
  fs.arguments = {"/s/missing", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 4);
}

TEST_F(PosixFrontEndTest, StatsGiveTheSummaryOnStandardErrorWithPluralForms) {
  // --stats writes "1 folder" and "1 file" in the singular but "0 files" in the plural, and the
  // line ends in " s".
  fs.arguments = {"--stats", "/s/sub", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  const Text head = "1 folder made, 1 file linked, 0 files already linked, ";
  EXPECT_EQ(fs.errors.rfind(head, 0), 0u) << fs.errors;
  EXPECT_EQ(fs.errors.substr(fs.errors.size() - 4), " s\r\n");
  EXPECT_EQ(fs.output, "");
  fs.errors.clear();
  fs.arguments = {"/s", "/e"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  // Without --stats, and with no terminal, nothing goes to errors.
  EXPECT_EQ(fs.errors, "");  // not asked for, and no terminal
}

// Each failure line names what failed, with the names as the user wrote
// them; a Source folder on another mount is one line, or one skip line
// with --one-file-system, which is no failure.
TEST_F(PosixFrontEndTest, FailureLinesSayWhatFailedWithTheNamesAsWritten) {
  struct Case {
    std::vector<Text> arguments;
    Text failing;     // a path whose link or folder fails
    Text otherMount;  // a Source folder on another mount
    int code;
    Text errors;
  };
  const Case cases[] = {
      {{"../s", "d"},
       "/w/d/a",
       "",
       11,
       "hardclone: cannot link 'd/a' to '../s/a': reason 13\r\n"
       "hardclone: 1 item failed\r\n"},
      {{"../s/a", "d/"},
       "/w/d/a",
       "",
       11,
       "hardclone: cannot link 'd/a' to '../s/a': reason 13\r\n"
       "hardclone: 1 item failed\r\n"},
      {{"../s", "d"},
       "/w/d/sub",
       "",
       11,
       "hardclone: cannot make folder 'd/sub': reason 13\r\n"
       "hardclone: 2 items failed\r\n"},
      {{"../s", "d"},
       "",
       "/s/sub",
       11,
       "hardclone: cannot link the files of folder '../s/sub': another file system is mounted "
       "there (--one-file-system skips it)\r\nhardclone: 1 item failed\r\n"},
      {{"--one-file-system", "../s", "d"},
       "",
       "/s/sub",
       0,
       "hardclone: skipping folder '../s/sub': it is on another file system\r\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh system with current folder /w, so the operands ../s and d name /s and
    // /w/d, while messages keep the names as written.
    FakeSystem run;
    run.style = PathStyle::posix;
    run.currentDirectory = "/w";
    for (const char* folder : {"/", "/w", "/s", "/s/sub"}) run.AddFolder(folder);
    run.AddFile("/s/a");
    run.AddFile("/s/sub/b");
    // failures makes that path's link or folder fail with reason 13, and otherMounts marks a
    // Source folder as lying on another mount.
    if (!c.failing.empty()) run.failures[c.failing] = 13;
    if (!c.otherMount.empty()) run.otherMounts.push_back(c.otherMount);
    run.arguments = c.arguments;
    EXPECT_EQ(hardclone::Run(run.AsPlatform()), c.code) << c.errors;
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, "");
    // A folder that failed or was skipped is never linked file by file.
    EXPECT_EQ(run.Has("/w/d/sub/b"), c.failing == "/w/d/a" && c.arguments[0] == "../s");
  }
}

// Bytes with a second name: the sizes of the files that gained a name,
// replaced ones too, and not those already linked; with one worker or four.
TEST_F(PosixFrontEndTest, StatsCountTheBytesOfTheFilesThatGainedAName) {
  // The same tree is run with one worker and with four, and the counts must not change.
  for (unsigned processors : {1u, 4u}) {
    FakeSystem run;
    run.style = PathStyle::posix;
    run.currentDirectory = "/w";
    run.processors = processors;
    run.listsIds = true;
    for (const char* folder : {"/", "/w", "/s", "/s/sub", "/s/sub2", "/d", "/d/sub"}) {
      run.AddFolder(folder);
    }
    const std::pair<const char*, std::uint64_t> files[] = {
        {"/s/a", 1000}, {"/s/sub/b", 200}, {"/s/sub/c", 30}, {"/s/sub2/e", 4}};
    for (const auto& file : files) {
      run.AddFile(file.first);
      run.sizes[file.first] = file.second;
    }
    // Bytes: a shares its id already and counts 0, while b (replaced), c and e count 200 + 30 + 4
    // = 234.
    run.AddFile("/d/a", "/s/a");  // already linked
    run.AddFile("/d/sub/b");      // another file: replaced
    run.arguments = {"--stats", "/s", "/d"};
    EXPECT_EQ(hardclone::Run(run.AsPlatform()), 0);
    EXPECT_NE(run.errors.find(", 1 file already linked, 1 file replaced, "), Text::npos)
        << run.errors;
    // The 1000 bytes of a are left out because /d/a already had its id.
    EXPECT_NE(run.errors.find(", 234 bytes with a second name, "), Text::npos) << run.errors;
  }
}

TEST_F(PosixFrontEndTest, TraceAndDryRunKeepEachNameOnItsLine) {
  fs.AddFile("/s/two\nlines");
  // A name that holds a newline: -n prints each planned link on one CRLF line, with the name
  // quoted in shell form.
  fs.arguments = {"-n", "/s", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_NE(fs.output.find("link 'two'$'\\n''lines'\r\n"), Text::npos) << fs.output;
  fs.output.clear();
  // -n0 prints the raw name ended by a NUL: "link two\nlines" is 14 bytes, plus the NUL makes 15.
  // No CRLF appears anywhere.
  fs.arguments = {"-n0", "/s", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_NE(fs.output.find(Text("link two\nlines\0", 15)), Text::npos) << fs.output;
  EXPECT_EQ(fs.output.find("\r\n"), Text::npos);
  fs.output.clear();
  // -v indents the same shell-quoted name by two spaces.
  fs.arguments = {"-v", "/s", "/v"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_NE(fs.output.find("  'two'$'\\n''lines'\r\n"), Text::npos) << fs.output;
}

TEST_F(PosixFrontEndTest, DestEndingInASlashIsAFolderWithoutAQuestion) {
  // The trailing slash makes /new a folder, so no question appears on errors.
  fs.arguments = {"/s/a", "/new/"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 0);
  EXPECT_EQ(fs.IdOf("/new/a"), fs.IdOf("/s/a"));
  EXPECT_EQ(fs.errors, "");
}

TEST_F(PosixFrontEndTest, TheQuestionAndItsCancelGoToStandardError) {
  fs.arguments = {"/s/a", "/w/q"};
  fs.input = "c\n";
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), -1);
  EXPECT_EQ(fs.errors,
            "hardclone: is '/w/q' a file or a directory?\r\n"
            "file, directory, or cancel? (F/D/C):\r\nhardclone: cancelled\r\n");
  EXPECT_EQ(fs.output, "");
}

TEST_F(PosixFrontEndTest, AFolderThatCannotBeMadeGivesOneLineAndTheCount) {
  fs.AddFolder("/d");
  // Making /d/sub fails with reason 20. The folder and its file b both count, so 2 items failed,
  // while the -v trace still names b and a is linked.
  fs.failures["/d/sub"] = 20;
  fs.arguments = {"-v", "/s", "/d"};
  EXPECT_EQ(hardclone::Run(fs.AsPlatform()), 11);
  EXPECT_EQ(fs.errors,
            "hardclone: cannot make folder '/d/sub': reason 20\r\nhardclone: 2 items failed\r\n");
  EXPECT_NE(fs.output.find("  b\r\n"), Text::npos);  // the trace names it all the same
  EXPECT_EQ(fs.IdOf("/d/a"), fs.IdOf("/s/a"));
}

}  // namespace
}  // namespace hardclone
