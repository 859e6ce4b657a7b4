"""Every text the tool prints, written once as Unicode.

A target encodes them (code page 932 with CR LF for the Windows build,
UTF-8 with LF for the native one); nothing here knows about either.
"""

MESSAGES = {
    2: "ハードリンク対象が指定されていません。",
    3: "Sourceディレクトリが存在しません。",
    4: "Sourceファイルが存在しません。",
    5: "SourceとDestのドライブが同一ではありません。",
    6: "ファイルシステムがNTFSではありません。",
    7: "WindowsNT系のOSではありません。",
    8: "Source と Dest が同じフォルダです。",
    9: "Source と Dest が同じファイルです。",
    10: "Dest を削除すると Source も削除されるため、処理を中止しました。",
    12: "Dest が指定されていないため、-c、-d と -m は使用できません。",
}

# An exclude pattern refused before anything is done (exit 2); %s is the
# pattern, quoted on the native build.
PATTERN_NEVER = ("除外パターン %s はどの名前にも一致しません"
                 " (空のパターン、または空・「.」・「..」の部分)。")
PATTERN_OUTSIDE = "除外パターン %s は Source の中のパスではありません。"

QUESTION = "対象 %s はファイルですか？ディレクトリですか？"
PROMPT = "それともキャンセルしますか？(F/D/C):"  # written without a line end
CANCELLED = "処理はキャンセルされました。"
BACKSPACE = "\b"

ERROR_PREFIX = "エラー: "  # "エラー: <full path> (<system reason>)"
FAILED_COUNT = "%d 件の処理に失敗しました。"

# Native failure lines (after "hardclone: "), each saying what failed: the
# first %s is the failed path as written, the last the reason. A link or a
# replace names the Source file second.
FAILURE_LINES = {
    "link": "'%s' を '%s' へのリンクとして作成できません: %s",
    "replace": "'%s' を '%s' へのリンクに置き換えられません: %s",
    "remove": "'%s' を削除できません: %s",
    "make": "フォルダー '%s' を作成できません: %s",
    "open": "フォルダー '%s' を開けません: %s",
    "read": "フォルダー '%s' を読み取れません: %s",
    "attributes": "フォルダー '%s' に Source の属性を設定できません: %s",
    "mount": "フォルダー '%s' のファイルをリンクできません: %s",
    "other": "エラー: %s (%s)",
}
REASON_OTHER_MOUNT = "別のファイルシステムがマウントされています (--one-file-system で飛ばせます)"
SKIPPED_MOUNT = "フォルダー '%s' は別のファイルシステムにあるため、飛ばします"  # not a failure

# The reasons of the tool's own refusals, in place of a system reason.
REASON_FOLDER_LINK = "フォルダーへのリンクのため、たどりません"
REASON_NO_RECYCLE_BIN = "ごみ箱に移せないドライブのため、削除しません"
REASON_RECYCLE_UNAVAILABLE = "完全に削除されずにごみ箱へ移ることを確かめられないため、削除しません"
REASON_SHELL_NAME = "シェルが別の名前として扱うため、ごみ箱に移しません"
REASON_CASE_TWIN = "大文字と小文字だけが違う別の名前と同じ項目になるため、処理しません"

VERSION = "%s version1.00"

# "%s" is the program name. The two dots after "[オプション]" are U+2025
# (two-dot leader) twice.
USAGE_BASE = [
    "使用法: %s [オプション]\u2025\u2025 Source [Dest]",
    "",
    "Source のファイルを Dest に対してハードリンクします。",
    "",
    "Dest を省略した場合にはカレントディレクトリに対してハードリンクします。",
    "Source がディレクトリの場合、Source のディレクトリ構造を再帰的に Dest に"
    "再現しつつファイルのみハードリンクを行います。",
    "",
    "  -c      Source がディレクトリの場合、最初に Dest を削除してから処理します。",
    "          削除されたディレクトリはゴミ箱へ移動します。",
    "  -d      -c と同じですが、ゴミ箱へ移動しません。",
    "  -v      処理内容の詳細を表示します。",
    "  -h,-?   使い方を表示して終了します。",
]

# The Windows tool's usage screen: those lines, then its newer switches.
USAGE = USAGE_BASE + [
    "  -m      Source がディレクトリの場合、Source にない Dest の項目を削除します。",
    "  -n      何も変更せず、行う処理を表示します。",
    "  -x:パターン  パターンに一致する名前をリンクも削除もしません。",
    "  -k      何も変更せず、Dest が Source のハードリンクのままか確認します。",
]

# The native tool's --help under a Japanese locale, in the GNU layout:
# usage, what it does, the options (each with its long form) with --help
# and --version last, how to answer the question, environment, exit status.
POSIX_HELP = [
    "使用法: %s [オプション]\u2025\u2025 Source [Dest]",
    "  または: %s [オプション]\u2025\u2025 Source\u2025\u2025 Dest",
    "  または: %s [オプション]\u2025\u2025 -t Dest Source\u2025\u2025",
    "Source のファイルを Dest に対してハードリンクします。",
    "",
    "Dest を省略した場合にはカレントディレクトリに対してハードリンクします。",
    "Source がディレクトリの場合、Source のディレクトリ構造を再帰的に Dest に"
    "再現しつつファイルのみハードリンクを行います。",
    "",
    "  -c, --trash            Source がディレクトリの場合、最初に Dest を削除してから処理します。",
    "                           削除されたディレクトリはゴミ箱へ移動します。",
    "  -d, --delete           -c と同じですが、ゴミ箱へ移動しません。",
    "  -m, --mirror           Source がディレクトリの場合、Source にない Dest の項目を削除します。",
    "  -x, --exclude=パターン  パターンに一致する名前をリンクも削除もしません。",
    "  -n, --dry-run          何も変更せず、行う処理を表示します。",
    "  -0, --null             -n の各行を NUL で終え、名前をそのまま表示します。",
    "  -t, --target-directory=DIR  すべての Source をディレクトリ DIR にリンクします。",
    "  -T, --no-target-directory   Dest を名前そのものとし、リンク先のディレクトリとはしません。",
    "      --one-file-system  Source の下の別のマウントにあるディレクトリを飛ばします。",
    "  -k, --check            何も変更せず、Dest が Source のハードリンクのままか確認します。",
    "  -v, --verbose          処理内容の詳細を表示します。",
    "  -q, --quiet            進行状況の行を表示しません。",
    "      --progress         端末でなくても進行状況の行を表示します。",
    "      --stats            終了時に集計を標準エラー出力に表示します。",
    "  -h, --help     使い方を表示して終了します。",
    "      --version  バージョン情報を表示して終了します。",
    "",
    "Source がファイルで Dest がファイルでもディレクトリでもない場合は、どちらかを",
    "尋ねます。キーボードがなければ、標準入力に 1 行で答えてください",
    "(f か file、d か folder、c で取り消し)。-t、-T、'/' で終わる Dest でも答えられます。",
    "",
    "環境変数:",
    "  HARDCLONE_WORKERS  同時に処理するディレクトリの数",
    "",
    "終了コード:",
    "   0  すべてのファイルをリンクしました",
    "   1  --check: 分離・欠落・種類違い (-m では余分も) のエントリーがあります",
    "   2  Source がないか、オプションかオペランドが正しくありません",
    "   3  マスクのディレクトリが存在しません",
    "   4  Source が存在しないか、マスクに一致するファイルがありません",
    "   5  Source と Dest のマウントが異なります",
    "   6  ファイルシステムがハードリンクを持てません",
    "   8  Source と Dest が同じディレクトリです",
    "   9  Source と Dest が同じファイルです",
    "  10  Dest を削除すると Source も削除されます",
    "  11  一部の処理に失敗したか、出力を書き込めませんでした",
    "  12  Dest を指定せずに -c、-d、-m を指定しました",
    " 255  質問で取り消されました",
    "",
    "バグは hardclone の開発者にプロジェクトの課題管理で報告してください。",
]

# Native: the line after a usage error, and the refusal of an option.
HINT = "詳しくは '%s --help' を実行してください。"
UNKNOWN_OPTION = "'%s' は不明なオプションです。"
NO_MATCH = "'%s' に一致するファイルがありません。"
EMPTY_SOURCE = "Source '' が空です。"
EMPTY_DEST = "Dest '' が空です。カレントディレクトリには '.' と指定してください。"
NO_LINKS = "'%s': このファイルシステムにはハードリンクを作れません。"  # native code 6
SAME_DEST = "'%s' と '%s' がどちらも '%s' に書き込まれるため、処理を中止しました。"

CANCEL_EXIT = 255  # exit code -1 as the shell sees it

PROGRAM = "hardclone"


def version_line(program=PROGRAM):
    return VERSION % program


def usage_lines(program=PROGRAM):
    return [version_line(program)] + [
        line % program if "%s" in line else line for line in USAGE
    ]


def report_lines(code, program=PROGRAM):
    """Lines of a report: message and empty line (not for 99), version, usage."""
    head = [] if code == 99 else [MESSAGES[code], ""]
    return head + usage_lines(program)


def question_line(dest_shown):
    return QUESTION % dest_shown


def posix_help_lines(program=PROGRAM):
    """The native tool's --help under a Japanese locale."""
    return [line % program if "%s" in line else line for line in POSIX_HELP]


def hint_line(program=PROGRAM):
    return HINT % program


# The check's last line: linked, split, missing, extra, other kind, bytes
# held twice by split files.
CHECK_SUMMARY = ("確認結果: リンク済み %d、分離 %d、欠落 %d、余分 %d、種類違い %d"
                 " (分離により二重の %d バイト)")
