#pragma once

// The setup sheet (段取り表): one A4 page for the machinist setting up the machine, with the
// drawing's name and date, the hole map and the list of tools in the order they are used
// (T, name, kind, size, depths, S, F, H, count, time), each with the drawing's callouts of what
// it machines, as many as its line holds.

#include "writers/SetupSheetData.h"

#include <QString>
#include <QStringList>

// The sheet's words for a tool's kind (スポット, ドリル, リーマ, ザグリ, 皿モミ, タップ), size
// ("φ6.6", a tap "M6×1") and depths ("Z-2.000", several as "Z-3.500, -4.400", "through" as
// "貫通 Z-7.800"); SetupSheetDepths gives each apart, the first with its "Z".
QString SetupSheetKind(ToolKind kind);
QString SetupSheetSize(const SetupSheetRow& row);
QString SetupSheetDepth(const SetupSheetRow& row);
QStringList SetupSheetDepths(const SetupSheetRow& row);
// The callouts as the sheet words them: 「M6 深さ12」, or 図面の指示なし for places without one.
QStringList SetupSheetCallouts(const SetupSheetRow& row);
// An estimated time in the sheet's and the window's words: "約 45 秒", "約 12 分 34 秒", "約 1 時間 5 分".
QString CycleTimeWords(double seconds);

// Writes the sheet as a one-page A4 PDF; the file is replaced only once complete, so a
// failure leaves no half file and keeps what stood there. Throws BorvaneError naming the path.
void WriteSetupSheet(const QString& path, const SetupSheet& sheet);
