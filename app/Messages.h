#pragma once

#include <QList>
#include <QString>

// Every text the main window can show the user: captions of its running state, questions and
// messages. One list, so the user guide's table of messages can be checked against it.
namespace WindowText {

// Captions.
inline const QString Start = QStringLiteral("円座標取出し");
inline const QString Running = QStringLiteral("抽出中！");
inline const QString CancelRun = QStringLiteral("中止 (Esc)");
inline const QString Cancelling = QStringLiteral("中止しています…");

// Menus.
inline const QString FileMenu = QStringLiteral("ファイル(&F)");
inline const QString OpenDrawing = QStringLiteral("図面を開く(&O)…");
inline const QString RecentDrawings = QStringLiteral("最近使った図面(&R)");
inline const QString NoRecentDrawings = QStringLiteral("（なし）");
inline const QString CloseWindow = QStringLiteral("閉じる(&X)");
inline const QString HelpMenu = QStringLiteral("ヘルプ(&H)");
inline const QString UserGuide = QStringLiteral("使い方(&U)");
inline const QString AboutItem = QStringLiteral("バージョン情報(&A)");
inline const QString OpenDialogTitle = QStringLiteral("図面を開く");
inline const QString OpenDialogFilter = QStringLiteral("DXF 図面 (*.dxf *.DXF);;すべてのファイル (*)");

// Messages.
inline const QString GuideMissing =
    QStringLiteral("使い方（ユーザーガイド）が見つかりません。\n"
                   "プログラムと一緒にインストールされる docs/guide/ja.html を探しました:\n%1");
inline const QString AskCancelOnClose =
    QStringLiteral("抽出中です。\n中止して閉じますか？（書きかけのファイルは残りません）");
inline const QString ONumberMissing =
    QStringLiteral("%1 が空欄か、数字ではありません。\n0〜9999 の番号を入れてから、もう一度押してください。");
inline const QString SeveralDrawings = QStringLiteral("%1 ほか %2 件");

} // namespace WindowText
