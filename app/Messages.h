#pragma once

#include "app/RunReport.h"
#include "platform/UserInteraction.h"

#include <QList>
#include <QString>

#include <cstdint>

enum class NcEventStatus : uint8_t; // writers/NcPlot.h

class BorvaneError;
struct FileOpenFailure;

// Every text the main window can show the user: captions of its running state, questions and
// messages. One list, so the user guide's table of messages can be checked against it.
namespace WindowText {

// Captions.
inline const QString Start = QStringLiteral("円座標取出し");
inline const QString Running = QStringLiteral("抽出中！");

// The run's end, as designed.
inline const QString NoCircles = QStringLiteral("このDXFには、真円データはありませんでした。");
inline const QString Succeeded = QStringLiteral("円情報を書き出しました。\r\n 続けてドロップ可能です。");
// Above everything else when a program leaves holes out: it must never look complete.
inline const QString NotMachinedHeading = QStringLiteral("%1 か所は加工しません。NC データに入っていない穴があります（下の一覧）。");
inline const QString Failed = QStringLiteral("正常に終了できませんでした。");
inline const QString Cancelled = QStringLiteral("中止しました。書きかけのファイルは残っていません。");
// Start-up checks, as designed.
inline const QString ExcelTemplateMissing = QStringLiteral("Excel temporary file does not exist.");
inline const QString NcTemplateMissing = QStringLiteral("Template file does not exist.");
inline const QString CancelRun = QStringLiteral("中止 (Esc)");
inline const QString MainONumberCaption = QStringLiteral("メインプロO番号");
inline const QString SubONumberCaption = QStringLiteral("サブプロO番号～");
inline const QString Cancelling = QStringLiteral("中止しています…");
// The writers' questions and notices, as the window words them.
inline const QString ReplaceWorkbookQuestion = QStringLiteral("エクセルファイルが存在しています。\n上書きしていいですか？");
inline const QString NcFolderExistsQuestion = QStringLiteral("ＮＣデータ用フォルダが存在します。中のファイルは上書きされます。");
inline const QString TooManyDiameters =
    QStringLiteral("穴径が %1 種類あります。ＮＣデータは %2 種類（工具 %2 本）までしか作成できません。");
// The reading of a drawing before anything is written, and the feature mode.
inline const QString Previewing = QStringLiteral("図面を読み込み中…");
inline const QString NoHolesInDrawing = QStringLiteral("穴になる円はありません");
inline const QString InchesConverted = QStringLiteral("図面の単位がインチのため、mm に直して読みました（× 25.4）。");
inline const QString FeaturesFound = QStringLiteral("工具表で加工する穴: %1");
inline const QString NoFeatures = QStringLiteral("工具表で加工できる穴はありませんでした。NC データは書いていません。");
// In the status bar while the run waits for another run writing into the same folder.
inline const QString WaitingForOutputs = QStringLiteral("同じフォルダーへのほかの書き出しが終わるのを待っています…");
inline const QString LooseCallouts = QStringLiteral("穴を指していないため使わなかった図面の指示があります: %1。");
inline const QString UnassignedHoles = QStringLiteral("%1は加工しません。");
// A drawing of arcs and no circles, read without 円弧中心も含める.
inline const QString ArcsOnly = QStringLiteral("円弧 %1 個（円弧中心も含める で穴として読めます）");
inline const QString ArcsNotRead =
    QStringLiteral("円弧が %1 個ありますが、穴として読んでいません。\n読み取りの［円弧中心も含める］にチェックを入れると、円弧の中心を穴として読みます。");

// Menus.
inline const QString FileMenu = QStringLiteral("ファイル(&F)");
inline const QString OpenDrawing = QStringLiteral("図面を開く(&O)…");
inline const QString RecentDrawings = QStringLiteral("最近使った図面(&R)");
inline const QString NoRecentDrawings = QStringLiteral("（なし）");
inline const QString CloseWindow = QStringLiteral("閉じる(&X)");
inline const QString HelpMenu = QStringLiteral("ヘルプ(&H)");
inline const QString UserGuide = QStringLiteral("使い方(&U)");
inline const QString AboutItem = QStringLiteral("バージョン情報(&A)");
inline const QString OpenDrawingTip = QStringLiteral("図面を開く (Ctrl+O)");
inline const QString OpenFolderTip = QStringLiteral("図面のフォルダを開く");
inline const QString HoleMapTip = QStringLiteral("穴の位置と加工順を図で確かめる (Ctrl+M)");
inline const QString InputOptions = QStringLiteral("読み取り");
inline const QString ArcsTip = QStringLiteral("円弧の中心も穴として数えます（次の起動ではオフに戻ります）");
inline const QString OpenDialogTitle = QStringLiteral("図面を開く");
// The open dialog's filters, one per drawing format (OpenDialogFilter), every drawing first
// when there are several.
inline const QString OpenDialogFormat = QStringLiteral("%1 図面 (%2)");
inline const QString OpenDialogEveryDrawing = QStringLiteral("すべての図面 (%1)");
inline const QString OpenDialogAllFiles = QStringLiteral("すべてのファイル (*)");

// Messages.
inline const QString GuideTitle = QStringLiteral("使い方 - Borvane");
inline const QString GuideMissing =
    QStringLiteral("使い方（ユーザーガイド）が見つかりません。\n"
                   "プログラムと一緒にインストールされる docs/guide/ja.html を探しました:\n%1");
inline const QString AskCancelOnClose =
    QStringLiteral("抽出中です。\n中止して閉じますか？（書きかけのファイルは残りません）");
inline const QString ONumberMissing =
    QStringLiteral("%1 が空欄か、数字ではありません。\n0〜9999 の番号を入れてから、もう一度押してください。");
inline const QString NotAnInteger = QStringLiteral("%1 が整数ではありません: 「%2」");
inline const QString UnexpectedError = QStringLiteral("思いがけないエラーで処理が止まりました。");
inline const QString SeveralDrawings = QStringLiteral("%1 ほか %2 件");
inline const QString FileNameMissing =
    QStringLiteral("%1 のファイル名が空欄です。\n名前を入れるか、%1 のチェックを外してから、もう一度押してください。");
inline const QString TemplatesMissing =
    QStringLiteral("テンプレートが揃っていないため、起動できません。\n"
                   "次の場所を順に探しました（全部揃った最初の場所を使います）:\n%1\n"
                   "直し方: 端末で borvane-batch --init-templates を実行すると、足りないテンプレートが %2 にコピーされます。");
inline const QString TemplatePlaceBesideProgram = QStringLiteral("プログラムと同じフォルダ");
inline const QString TemplatePlaceUserFolder = QStringLiteral("ユーザーのフォルダ");
inline const QString TemplatePlaceInstalled = QStringLiteral("インストール時の既定");
inline const QString ONumberTooLarge =
    QStringLiteral("O番号が大きすぎます: サブプロO番号 %1 から %2 本の工具で O%3 までになり、"
                   "%4 桁（%5 まで）を超えます。\nメインプロO番号とサブプロO番号を小さくしてください。");

// The result summary.
inline const QString SummaryWritten = QStringLiteral("書き出したもの:");
inline const QString SummarySkipped = QStringLiteral("書き出さなかったもの（キャンセルを選んだため）:");
inline const QString SummaryFailed = QStringLiteral("書き出せなかったもの:");
inline const QString SummaryNotReached = QStringLiteral("書き出さなかったもの（途中で終わったため）:");
inline const QString OutputTextReport = QStringLiteral("テキスト");
inline const QString OutputWorkbook = QStringLiteral("エクセル");
inline const QString OutputNcPrograms = QStringLiteral("ＮＣデータ");
inline const QString UnmergedRanges = QStringLiteral("エクセルの書き込み範囲にあった結合セル %1 か所を解除しました。");
inline const QString ONumbersWritten = QStringLiteral("メイン O%1、サブ %2");
inline const QString SkippedNote = QStringLiteral("%1を除外しました。");
inline const QString SeveralDone = QStringLiteral("%1 件の図面を処理しました（成功 %2 件）。");

// Errors of the run, by kind: %1 the file, %2 the reason.
inline const QString CannotRead = QStringLiteral("読み込めません: %1（%2）");
inline const QString CannotWrite = QStringLiteral("書き込めません: %1（%2）");
inline const QString BadDrawing = QStringLiteral("図面を読み取れません: %1（%2）");
inline const QString BadDrawingAtLine = QStringLiteral("図面を読み取れません: %1 の %3 行目付近（%2）");
// Drawings the reader refused, by what is wrong: %1 the file, %2 the place (line or byte).
inline const QString DrawingNotDxf =
    QStringLiteral("DXF 図面ではありません: %1\n画像や文書など、別の種類のファイルです。CAD から DXF 形式で書き出したファイルを開いてください。");
inline const QString DrawingCutOff =
    QStringLiteral("図面が %2 で途中で切れています: %1\nコピーか保存が終わっていない可能性があります。CAD からもう一度書き出してください。");
inline const QString DrawingBadNumber =
    QStringLiteral("図面の %2 に、数値のはずなのに数値でない値があります: %1\nCAD からもう一度書き出してください。");
inline const QString DrawingMissingValue =
    QStringLiteral("図面の %2 の円に、半径などの欠かせない値がありません: %1\nCAD からもう一度書き出してください。");
inline const QString DrawingBlockCycle =
    QStringLiteral("図面のブロックが自分自身を挿入しています（%2 付近）: %1\nCAD でブロックの定義を直してください。");
inline const QString DrawingTooDeep =
    QStringLiteral("ブロックの入れ子が深すぎて読み取れません（%2 付近）: %1\nCAD でブロックを分解してから書き出してください。");
inline const QString DrawingTooMany =
    QStringLiteral("ブロックで配置される図形が多すぎて読み取れません（%2 付近）: %1\nCAD で配列やブロックを減らしてから書き出してください。");
inline const QString AtLine = QStringLiteral("%1 行目");
inline const QString AtByte = QStringLiteral("%1 バイト目");
inline const QString BadValue = QStringLiteral("入力が正しくありません（%1）");
inline const QString OutOfMemory = QStringLiteral("メモリが足りません: %1（図面が大きすぎます）");
inline const QString OutputsBusy =
    QStringLiteral("図面のフォルダには、ほかの実行が書き込み中です: %1\n終わってから、もう一度実行してください。");
inline const QString OtherError = QStringLiteral("処理を続けられませんでした（%1）");
// The NC set failed its run on the control simulator: %1 the program, %2 the line, %3 the
// block, %4 what is wrong, %5 the rule and its English detail.
inline const QString NcProofFailed = QStringLiteral(
    "NC データは書いていません（前のデータはそのままです）。機械の動きを模擬して確かめたところ、%1 の %2 行目「%3」に誤りがあります: %4（%5）");
inline const QString NcProofFailedNoBlock = QStringLiteral(
    "NC データは書いていません（前のデータはそのままです）。機械の動きを模擬して確かめたところ、%1 に誤りがあります: %2（%3）");
// Errors of the Excel template and workbook: %1 the file, %2 the part, sheet, cell or reason.
inline const QString TemplateCannotRead = QStringLiteral("エクセルのテンプレートを読み込めません: %1（%2）");
inline const QString TemplateNotAWorkbook = QStringLiteral("エクセルのテンプレートが .xlsx 形式のブックではありません: %1");
inline const QString TemplateEncryptedOrLegacy =
    QStringLiteral("エクセルのテンプレートを開けません: %1\nパスワードで保護されたブックまたは古い .xls 形式です。"
                   "パスワードなしの .xlsx 形式で保存し直してください。");
inline const QString TemplateDamaged = QStringLiteral("エクセルのテンプレートが壊れています: %1（%2）");
inline const QString TemplateTooLarge = QStringLiteral("エクセルのテンプレートが大きすぎて開けません: %1（%2 が 1 GB を超えています）");
inline const QString SheetFull = QStringLiteral("円が多すぎて、エクセルのシートに入りきりません: %1");
inline const QString TemplateNoSheet = QStringLiteral("エクセルのテンプレートにワークシート「%2」がありません: %1");
inline const QString TemplateSharedFormula =
    QStringLiteral("エクセルのテンプレートのセル %2 には、ほかのセルと共有する数式があるため書き込めません: %1\n"
                   "その数式を書き込む範囲の外へ移してください。");
inline const QString WorkbookFormMismatch =
    QStringLiteral("エクセルファイルの名前が .xlsm ですが、テンプレート %2 にはマクロがありません: %1\n"
                   "［エクセル］の名前を .xlsx にしてください。");
// Reasons.
inline const QString ReasonNoPermissionWrite = QStringLiteral("フォルダに書き込み権限がありません");
inline const QString ReasonNoPermissionRead = QStringLiteral("読み込み権限がありません");
inline const QString ReasonMissing = QStringLiteral("ファイルまたはフォルダがありません");
inline const QString ReasonDiskFull = QStringLiteral("ディスクの空きがありません");
inline const QString ReasonReadOnly = QStringLiteral("読み取り専用の場所です");
inline const QString ReasonIsFolder = QStringLiteral("同じ名前のフォルダがあります");
inline const QString ReasonTooLarge = QStringLiteral("ファイルが大きすぎます");
inline const QString ReasonQuota = QStringLiteral("ディスクの割り当て容量を超えました");
inline const QString ReasonBadDrawing = QStringLiteral("途中で切れているか、DXF 図面ではありません");
inline const QString ReasonNoName = QStringLiteral("ファイル名がありません");
inline const QString ReasonNotRegularFile = QStringLiteral("普通のファイルではありません（パイプや装置など）");
// What of a damaged workbook is at fault: %1 the part or the sheet.
inline const QString DamagedArchive = QStringLiteral("zip 形式の中身が壊れています");
inline const QString DamagedPartMissing = QStringLiteral("%1 がありません");
inline const QString DamagedPartUnreadable = QStringLiteral("%1 を取り出せません");
inline const QString DamagedPartNotXml = QStringLiteral("%1 が正しい XML ではありません");
inline const QString DamagedSheet = QStringLiteral("シート「%1」の中身が正しくありません");
inline const QString ReasonIsTemplate = QStringLiteral("テンプレートのファイルそのものです。別の名前にしてください");
inline const QString ReasonUnknown = QStringLiteral("理由はわかりません");

// The user's words for an error that ended a run.
QString WordError(const BorvaneError& error);
// The user's words for a file the core could not open ("File Open Error").
QString WordFileOpenFailure(const FileOpenFailure& failure);
// The start-up message for a missing template: the designed line, the missing file, then
// every place searched (for a program in exeDir) and how to restore the templates.
QString WordMissingTemplates(bool workbook, const QString& missingPath, const QString& exeDir);
// The final message of one run, or of several drawings run in turn. When holes were left out
// its first line says how many (NotMachinedHeading, for several drawings their sum), and the
// window shows it in its warning form.
QString Summary(const RunReport& report);
QString Summary(const QList<RunReport>& reports);
// The holes the runs' NC programs leave out, summed.
size_t NotMachined(const QList<RunReport>& reports);
// Every message text above, for the user guide's table.
QStringList AllMessages();

// A writer's question in the window's words.
QString WordQuestion(Question question);

// Opening an NC program (ファイル → NC を開く…) and its backplot on the hole map.
inline const QString OpenNcProgram = QStringLiteral("NC を開く(&N)…");
inline const QString OpenNcDialogTitle = QStringLiteral("NC を開く（ファイルかフォルダー）");
inline const QString OpenNcDialogFilter = QStringLiteral("NC プログラム (*.nc *.NC *.txt *.TXT MainPro*);;すべてのファイル (*)");
inline const QString NcOpening = QStringLiteral("NC プログラムを模擬しています: %1");
// %1 the file, %2 the line, %3 the block, %4 what is wrong, %5 the rule and its English detail.
inline const QString NcFaultLine = QStringLiteral("%1 の %2 行目「%3」: %4（%5）");
inline const QString NcFaultNoLine = QStringLiteral("%1: %2（%3）");
// %1 the program, %2 the holes, %3 the tools, %4 the faults.
inline const QString NcSummary = QStringLiteral("NC の経路: %1　%2 穴　工具 %3　異常 %4 件");
inline const QString NcCannotOpen = QStringLiteral("NC プログラムを開けません: %1（%2）");
inline const QString NcOutOfMemory = QStringLiteral("メモリが足りません");
inline const QString NotAnNcText = QStringLiteral(
    "%1 は NC プログラムではありません（NC のブロックがありません。図面の報告などのテキストは開きません）。");
inline const QString NcLayerNone = QStringLiteral("表示する NC の経路がありません（NC データを書いた実行の後か、ファイル → NC を開く… で表示します）");
// What the NC program's fault means in the window's words; the rule's own name where none is given.
QString WordNcRule(const QString& rule);
// Compared with the drawing open in the window (see NcPlotDifference).
// %1 the program, %2 the holes, %3 the tools, %4 the faults, %5 the drawing, %6 the differences.
inline const QString NcCheckedSummary = QStringLiteral("NC の経路: %1　%2 穴　工具 %3　異常 %4 件　図面 %5 との違い %6 件");
// %1 file:line, %2 what differs, %3 X, %4 Y, %5 the T and the English detail.
inline const QString NcDifferenceLine = QStringLiteral("%1: %2　X%3 Y%4（%5）");
inline const QString NcDifferenceNoPlace = QStringLiteral("%1: %2（%3）");
// %1 the drawing, %2 why.
inline const QString NcCannotCheck = QStringLiteral("NC プログラムを図面 %1 と比べられません（%2）: 経路だけを表示します");
inline const QString NcFaultsAndDifferences = QStringLiteral("NC プログラムの異常と図面との違い");
// What a difference from the drawing means (NcEventStatus, Plain excluded).
QString WordNcDifference(NcEventStatus status);

// The open dialog's filter: each drawing format the program reads, then every file.
QString OpenDialogFilter();

} // namespace WindowText
