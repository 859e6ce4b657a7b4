/*
 * Holds every shown text as UTF-8 literals. MessageOf maps each report code to its message. The
 * constants supply the question, failure, trace and temporary-name pieces, and UsageLines builds
 * the usage screen once as a function-local static. Codes without an entry, such as done, usage,
 * cancelled and failures, map to an empty string, which Report skips.
 */
#include "app/texts.h"

namespace hardclone {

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
    case ExitCode::removesSource: return "Dest を削除すると Source も削除されるため、処理を中止しました。";
    case ExitCode::destNotNamed: return "Dest が指定されていないため、-c と -d は使用できません。";
    default: return "";
  }
}

const char* const kCancelled = "処理はキャンセルされました。";
const char* const kQuestionTarget = "対象 %s はファイルですか？ディレクトリですか？";
const char* const kQuestionChoice = "それともキャンセルしますか？(F/D/C):";
const char* const kFailure = "エラー: %s (%s)";
const char* const kFailureCount = "%d 件の処理に失敗しました。";
// The leading space makes programName + kVersion read as the name, a space, then the version.
const char* const kVersion = " version1.00";
// Dispatch appends the process id and '-' to this prefix to form tempStem.
const char* const kTemporaryPrefix = ".hardclone-";
const char* const kTraceFrom = "From: ";
const char* const kTraceTo = "To  : ";
const char* const kTraceCreate = "Create Directory -> ";

const std::vector<const char*>& UsageLines() {
  // The leader after the option word is U+2025 twice (0x81 0x64 in code page 932).
  static const std::vector<const char*> lines = {
      "使用法: %s [オプション]‥‥ Source [Dest]",
      "",
      "Source のファイルを Dest に対してハードリンクします。",
      "",
      "Dest を省略した場合にはカレントディレクトリに対してハードリンクします。",
      "Source がディレクトリの場合、Source のディレクトリ構造を再帰的に Dest に再現しつつファイルのみハードリンクを行います。",
      "",
      "  -c      Source がディレクトリの場合、最初に Dest を削除してから処理します。",
      "          削除されたディレクトリはゴミ箱へ移動します。",
      "  -d      -c と同じですが、ゴミ箱へ移動しません。",
      "  -v      処理内容の詳細を表示します。",
      "  -h,-?   使い方を表示して終了します。",
  };
  // The static is built on the first call and lives until exit, so callers may keep the returned
  // reference and its pointers.
  return lines;
}

}  // namespace hardclone
