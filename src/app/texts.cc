/*
 * Holds the tool's user-facing texts: Japanese ones for the Windows tool and English ones for the
 * GNU terms, as constants, as lookups keyed by ExitCode, Refusal and Step, and as the help and
 * version screens. N_ and NP_ change nothing at run time; they only mark texts for xgettext. NP_
 * fills a two-element array with the form for one first and the form for more second. Placeholders
 * are marked %s or %d, and callers in run.cc fill them through Format in the order each text lists
 * them, so moving a placeholder means changing its caller too.
 */
#include "texts.h"

#include <cstdio>

// Marks a message id for xgettext (tools/update-po.sh); the text is looked
// up when it is shown.
#define N_(text) text
// The same for a text with a count: the forms for one and for more.
#define NP_(one, many) \
  { one, many }

namespace hardclone {

// One message per report code for the Windows tool, none with a placeholder. Any code not listed
// gives an empty string.
const char* MessageOf(ExitCode code) {
  switch (code) {
    case ExitCode::noSource: return "ハードリンク対象が指定されていません。";
    case ExitCode::noMaskFolder: return "Sourceディレクトリが存在しません。";
    case ExitCode::noSourceFile: return "Sourceファイルが存在しません。";
    case ExitCode::differentVolumes: return "SourceとDestのドライブが同一ではありません。";
    case ExitCode::noLinkVolume: return "ファイルシステムがNTFSではありません。";
    case ExitCode::unsupportedSystem: return "WindowsNT系のOSではありません。";
    case ExitCode::sameFolder: return "Source と Dest が同じフォルダです。";
    case ExitCode::sameFile: return "Source と Dest が同じファイルです。";
    case ExitCode::removesSource:
      return "Dest を削除すると Source も削除されるため、処理を中止しました。";
    case ExitCode::destNotNamed:
      return "Dest が指定されていないため、-c、-d と -m は使用できません。";
    default: return "";
  }
}

// kQuestionTarget and kQuestionChoice make one question in two lines; the choice offers the
// letters F, D and C.
const char* const kCancelled = "処理はキャンセルされました。";
const char* const kQuestionTarget = "対象 %s はファイルですか？ディレクトリですか？";
const char* const kQuestionChoice = "それともキャンセルしますか？(F/D/C):";
const char* const kFailure = "エラー: %s (%s)";

// A known result picks its own text, and any other result keeps the generic one. The result then
// follows in hexadecimal inside the parenthesis, so 0x75 comes out as its text followed by 0x75.
Text ShellReasonOf(int result) {
  const char* text = "シェルのエラー";
  switch (result) {
    case 0x71: text = "元と先が同じファイルです"; break;
    case 0x73: text = "元と先のフォルダーが異なります"; break;
    case 0x74: text = "ルート フォルダーです"; break;
    case 0x75: text = "操作は取り消されました"; break;
    case 0x76: text = "先が元の中にあります"; break;
    case 0x78: text = "アクセスが拒否されました"; break;
    case 0x79: text = "パスが深すぎます"; break;
    case 0x7C: text = "パスが正しくありません"; break;
    case 0x7D: text = "元と先が同じフォルダーです"; break;
    case 0x81: text = "名前が長すぎます"; break;
    case 0x402: text = "不明なエラーです"; break;
    case 0x10000: text = "先でエラーが起きました"; break;
    default: break;
  }
  char code[16];
  (void)std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(result));  // 8 digits fit
  return Format("%s (シェル %s)", {text, code});
}

// There is no default case, so a compiler that warns on unhandled enumerators flags any Refusal
// added without a text here. The empty string after the switch is reached only by a value outside
// the enumeration.
const char* ReasonOf(Refusal refusal) {
  switch (refusal) {
    case Refusal::folderLink: return "フォルダーへのリンクのため、たどりません";
    case Refusal::noRecycleBin: return "ごみ箱に移せないドライブのため、削除しません";
    case Refusal::partialRemoval: return "一部しか削除されませんでした";
    case Refusal::placeholder:
      return "クラウドまたはオフラインにあるファイルのため、リンクできません";
    case Refusal::mountPoint: return "別のボリュームがマウントされているため、削除しません";
    case Refusal::linkNotOpened: return "リンクそのものを開けないため、削除しません";
    case Refusal::entryChanged: return "確認の後に置き換えられたため、削除しません";
    case Refusal::linkInRecycle: return "リンクまたはマウントを含むため、ごみ箱に移しません";
    case Refusal::destIsSource: return "元として読むフォルダーのため、書き込みません";
    case Refusal::folderCycle: return "先のフォルダーそのもののため、たどりません";
    case Refusal::readOnly: return "確認モードのため、変更しません";
    // Returned with its two %d still in it; whoever shows it fills the file's name count first,
    // then the file system's limit.
    case Refusal::linkLimit: return kLinkLimit;
    case Refusal::recycleUnavailable:
      return "完全に削除されずにごみ箱へ移ることを確かめられないため、削除しません";
    case Refusal::notRecyclable: return "ごみ箱に入らず完全に削除されるため、削除しません";
    case Refusal::deletedForGood: return "ごみ箱に移されず、完全に削除されました";
    case Refusal::caseTwin:
      return "大文字と小文字だけが違う別の名前と同じ項目になるため、処理しません";
    case Refusal::shellName: return "シェルが別の名前として扱うため、ごみ箱に移しません";
    case Refusal::otherMount: return "別のファイルシステムのため、リンクできません";
  }
  return "";
}

// Only five refusals have English texts of their own; every other refusal returns exactly what
// ReasonOf gives.
const char* GnuReasonOf(Refusal refusal) {
  switch (refusal) {
    case Refusal::destIsSource: return N_("a Source folder of this run; nothing written into it");
    case Refusal::folderCycle: return N_("Dest or a folder of Dest above; not entered");
    case Refusal::readOnly: return N_("the check changes nothing");
    case Refusal::otherMount:
      return N_("another file system is mounted there (--one-file-system skips it)");
    case Refusal::caseTwin:
      return N_("another Source name, differing only in case, has this entry");
    default: return ReasonOf(refusal);
  }
}
const char* const kFailureCount = "%d 件の処理に失敗しました。";
// Each pattern text takes the refused pattern as its one %s.
const char* const kPatternNever =
    "除外パターン %s はどの名前にも一致しません (空のパターン、または空・「.」・「..」の部分)。";
const char* const kPatternOutside = "除外パターン %s は Source の中のパスではありません。";
const char* const kStopped = "処理を中断しました。";
const char* const kUnchecked = "%s の最終パスまたは識別子を読み取れないため、処理を中止しました。";
const char* const kLinkLimit =
    "このファイルには名前が %d 個あり、このファイルシステムの上限 %d 個に達しています";
// This text and kGnuCheckSummary both take six numbers. CheckJobs in run.cc fills them, already
// turned into text, in this order: linked, split, missing, extra, kind, then split bytes.
const char* const kCheckSummary =
    "確認結果: リンク済み %d、分離 %d、欠落 %d、余分 %d、種類違い %d (分離により二重の %d バイト)";
// The version number also stands in the first line of GnuVersionLines; the two are separate
// literals and agree only if both are changed.
const char* const kVersion = " version1.00";
// Names a run's temporary entries. Dispatch in run.cc appends the process id and a dash, so
// process 4242 uses the stem .hardclone-4242-. The check mode is handed only the bare prefix.
const char* const kTemporaryPrefix = ".hardclone-";
// TraceLine in run.cc lists these prefixes so that the words before a name stay out of the
// terminal-safe rewrite. The leading "  - " of kTraceRemoved is written there as its own literal,
// so a change to any of them needs the same change there.
const char* const kTraceFrom = "From: ";
const char* const kTraceTo = "To  : ";
const char* const kTraceCreate = "Create Directory -> ";
const char* const kTraceRemoved = "  - %s";

// The Windows tool's help, one entry per screen line, with "" for a blank line. It is built once
// on first call and returned by reference.
const std::vector<const char*>& UsageLines() {
  // The leader after the option word is U+2025 twice (0x81 0x64 in code page 932).
  static const std::vector<const char*> lines = {
      "使用法: %s [オプション]‥‥ Source [Dest]",
      "",
      "Source のファイルを Dest に対してハードリンクします。",
      "",
      "Dest を省略した場合にはカレントディレクトリに対してハードリンクします。",
      // One line of the screen, written in two parts.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "Source がディレクトリの場合、Source のディレクトリ構造を再帰的に Dest "
      "に再現しつつファイルのみハードリンクを行います。",
      "",
      "  -c      Source がディレクトリの場合、最初に Dest を削除してから処理します。",
      "          削除されたディレクトリはゴミ箱へ移動します。",
      "  -d      -c と同じですが、ゴミ箱へ移動しません。",
      "  -v      処理内容の詳細を表示します。",
      "  -h,-?   使い方を表示して終了します。",
      "  -m      Source がディレクトリの場合、Source にない Dest の項目を削除します。",
      "  -n      何も変更せず、行う処理を表示します。",
      "  -x:パターン  パターンに一致する名前をリンクも削除もしません。",
      "  -k      何も変更せず、Dest が Source のハードリンクのままか確認します。",
  };
  return lines;
}

// Placeholders follow the operand lists OperandsOf in run.cc builds. The missing mask folder,
// missing Source and link-volume codes take one operand. Different volumes, same folder and same
// file take Source then Dest. removesSource takes Dest before Source.
const char* GnuMessageOf(ExitCode code) {
  switch (code) {
    case ExitCode::noSource: return N_("no Source given");
    case ExitCode::noMaskFolder: return N_("cannot find the folder of '%s'");
    case ExitCode::noSourceFile: return N_("cannot find Source '%s'");
    case ExitCode::differentVolumes: return N_("'%s' and '%s' are on different mounts");
    case ExitCode::noLinkVolume: return N_("the file system of '%s' cannot hold hard links");
    case ExitCode::unsupportedSystem: return N_("this system is not supported");
    case ExitCode::sameFolder: return N_("'%s' and '%s' are the same folder");
    case ExitCode::sameFile: return N_("'%s' and '%s' are the same file");
    case ExitCode::removesSource:
      return N_("removing '%s' would remove Source '%s' as well; nothing was done");
    case ExitCode::destNotNamed: return N_("-c, -d and -m need a named Dest");
    default: return "";
  }
}

// Work in run.cc reports a cancelled question through ReportCancelled and returns the cancelled
// code at once, with no other report.
const char* const kGnuCancelled = N_("cancelled");
const char* const kGnuUnchecked =
    N_("cannot read the final path or the identity of '%s'; nothing was removed");
const char* const kGnuQuestionTarget = N_("is '%s' a file or a directory?");
const char* const kGnuQuestionChoice = N_("file, directory, or cancel? (F/D/C):");
// TRANSLATORS: the failed path, then the system's reason.
const char* const kGnuFailure = N_("'%s': %s");
// TRANSLATORS: the failure lines that say what failed: the path as
// written (for a link, the new name first, then the Source file), then the
// system's reason.
const char* GnuFailureOf(Step step) {
  // Step::none breaks out to the generic kGnuFailure, which holds two placeholders, while the step
  // forms hold two or three. The arguments passed must fit whichever form comes back.
  switch (step) {
    case Step::none: break;
    case Step::link: return N_("cannot link '%s' to '%s': %s");
    case Step::replace: return N_("cannot replace '%s' with a link to '%s': %s");
    case Step::remove: return N_("cannot remove '%s': %s");
    case Step::makeFolder: return N_("cannot make folder '%s': %s");
    case Step::openFolder: return N_("cannot open folder '%s': %s");
    case Step::readFolder: return N_("cannot read folder '%s': %s");
    case Step::attributes: return N_("cannot give folder '%s' its Source's attributes: %s");
    case Step::linkFolder: return N_("cannot link the files of folder '%s': %s");
  }
  return kGnuFailure;
}
const char* const kGnuSkippedMount = N_("skipping folder '%s': it is on another file system");
// Index 0 is the form for one and index 1 the form for more, as NP_ lays them out.
const char* const kGnuFailureCount[2] = NP_("%d item failed", "%d items failed");
const char* const kGnuUnknownOption = N_("unknown option '%s'");
const char* const kGnuMissingValue = N_("option '%s' needs an argument");
const char* const kGnuHint = N_("Try '%s --help'.");
const char* const kGnuPatternNever =
    N_("exclude pattern '%s' can never match: it is empty or has an empty, '.' or '..' part");
// TRANSLATORS: folders made, files linked, already linked, failed, files per
// second, then the folder being worked on.
const char* const kGnuProgress = N_("%d folders, %d linked, %d already, %d failed, %d/s  %s");
// TRANSLATORS: the parts of the summary at the end of a run (--stats), joined
// by ", ".
const char* const kGnuSummaryFolders[2] = NP_("%d folder made", "%d folders made");
const char* const kGnuSummaryLinked[2] = NP_("%d file linked", "%d files linked");
const char* const kGnuSummaryAlready[2] = NP_("%d file already linked", "%d files already linked");
const char* const kGnuSummaryReplaced[2] = NP_("%d file replaced", "%d files replaced");
const char* const kGnuSummaryRemoved[2] = NP_("%d entry removed", "%d entries removed");
const char* const kGnuSummaryFailed[2] = NP_("%d failure", "%d failures");
// Bytes are counted only with --stats: Dispatch in run.cc sets countBytes from that option alone.
const char* const kGnuSummaryBytes[2] =
    NP_("%d byte with a second name", "%d bytes with a second name");
// TRANSLATORS: the last part of the summary; %s is the time taken in seconds.
const char* const kGnuSummaryTime = N_("%s s");
const char* const kGnuJoin = N_(", ");
// TRANSLATORS: the option as written, then the long options it could mean,
// each quoted and after a space.
const char* const kGnuAmbiguous = N_("option '%s' is ambiguous; possibilities:%s");
// WorkGnu in run.cc fills it with reading.extra quoted through QuotedInner, adds the kGnuHint line
// with the program name, and returns the unknown-option code.
const char* const kGnuExtraOperand = N_("extra operand '%s'");
// WorkGnu tests the conflict before any extra operand, so when both occur only this text is shown.
const char* const kGnuTargetConflict =
    N_("cannot combine --target-directory (-t) and --no-target-directory (-T)");
// EmptyOperand in run.cc picks one of these texts, looking at the Sources before Dest. Either one
// ends Prepare with the noSource code.
const char* const kGnuEmptySource = N_("Source '' is empty");
const char* const kGnuEmptyDest = N_("Dest '' is empty; write '.' for the current folder");
// Prepare in run.cc fills it with both Source operands as written, then Dest as written joined
// with the shared name. Sources a/x and b/x going into out give 'a/x' and 'b/x' would both be
// written to 'out/x'.
const char* const kGnuSameDest = N_("'%s' and '%s' would both be written to '%s'");
// Prepare sets it when a GNU mask resolves but MaskMatchesAFile finds nothing; the code is then
// noSourceFile, with the mask as its one operand.
const char* const kGnuNoMatch = N_("no file matches '%s'");
// Run in run.cc checks standard output once, after all work. A write failure on an otherwise clean
// run turns exit 0 into the unknown-option code after help or version, and into the failures code
// otherwise.
const char* const kGnuWriteError = N_("write error: %s");

// TRANSLATORS: the check's last line; the last number is the bytes held
// twice by files that were split off.
const char* const kGnuCheckSummary = N_(
    "check: %d linked, %d split, %d missing, %d extra, %d of the other kind (%d bytes held twice)");

// TRANSLATORS: the reason of a failed link: the file's names, then the most
// names the file system gives a file.
const char* const kGnuLinkLimit = N_("it has %d names, the most this file system allows is %d");

// The exit status numbers below are plain text with no tie to ExitCode, so a changed code has to
// be changed in these lines by hand.
const std::vector<const char*>& GnuUsageLines() {
  // GNU layout: usage, what the tool does, the options with --help and
  // --version last, how to answer the question, the environment, the exit
  // status, where to report bugs.
  static const std::vector<const char*> lines = {
      N_("Usage: %s [OPTION]... Source [Dest]"),
      N_("  or:  %s [OPTION]... Source... Dest"),
      N_("  or:  %s [OPTION]... -t Dest Source..."),
      N_("Links the files of Source into Dest by hard links."),
      "",
      N_("Without Dest, the links go into the current folder."),
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line in two parts
      N_("When Source is a folder, its folder tree is rebuilt under Dest and only the files "
         "are hard-linked."),
      "",
      N_("  -c, --trash            when Source is a folder, remove Dest first,"),
      N_("                           moving it to the trash"),
      N_("  -d, --delete           like -c, but delete Dest for good"),
      N_("  -m, --mirror           when Source is a folder, remove from Dest what Source lacks"),
      N_("  -x, --exclude=PATTERN  neither link nor remove names matching PATTERN"),
      N_("  -n, --dry-run          change nothing; show what would be done"),
      N_("  -0, --null             with -n, end each line with NUL and show names as they are"),
      N_("  -t, --target-directory=DIR  link every Source into the folder DIR"),
      N_("  -T, --no-target-directory   Dest is the name itself, never a folder to link into"),
      N_("      --one-file-system  skip folders on other mounts below Source"),
      N_("  -k, --check            change nothing; tell where Dest is no longer linked to Source"),
      N_("  -v, --verbose          show every folder and file as it is done"),
      N_("  -q, --quiet            show no progress line"),
      N_("      --progress         show the progress line even when not on a terminal"),
      N_("      --stats            show a summary on standard error at the end"),
      N_("  -h, --help     display this help and exit"),
      N_("      --version  output version information and exit"),
      "",
      N_("When Source is a file and Dest is neither a file nor a folder, the tool asks"),
      N_("which it is. Without a keyboard, give the answer as a line on standard input"),
      N_("(f or file, d or folder, c to cancel), or use -t, -T or a Dest ending in '/'."),
      "",
      N_("Environment:"),
      N_("  HARDCLONE_WORKERS  how many folders are walked at once (a number)"),
      "",
      N_("Exit status:"),
      N_("   0  every file linked"),
      N_("   1  --check: an entry split, missing, of the other kind, or extra with -m"),
      N_("   2  no Source, or a wrong option or operand"),
      N_("   3  the folder of a mask does not exist"),
      N_("   4  Source does not exist, or a mask matches no file"),
      N_("   5  Source and Dest are on different mounts"),
      N_("   6  the file system cannot hold hard links"),
      N_("   8  Source and Dest are the same folder"),
      N_("   9  Source and Dest are the same file"),
      N_("  10  removing Dest would remove Source"),
      N_("  11  some items failed, or output could not be written"),
      N_("  12  -c, -d or -m without a named Dest"),
      N_(" 255  cancelled at the question"),
      "",
      N_("Report bugs to the hardclone developers through the project's issue tracker."),
  };
  return lines;
}

// Built once on first call. The first line is not wrapped in N_, so xgettext does not collect it.
const std::vector<const char*>& GnuVersionLines() {
  static const std::vector<const char*> lines = {
      "%s 1.00",
      N_("Copyright (C) 2026 the hardclone developers."),
      N_("License: MIT (see the file copyright among the tool's documentation)."),
      N_("This is free software: you are free to change and redistribute it."),
      N_("There is NO WARRANTY, to the extent permitted by law."),
  };
  return lines;
}

}  // namespace hardclone
