#pragma once

// The feature mode's results in the window's words: the features found, the holes no row of
// the tool table machines (never machined, so the user must be told where they are), and the
// line under the drawing's path after a scan.

#include "extract/BorvaneSession.h"
#include "extract/FeatureHoleMap.h"

#include <QString>

// "M6 タップ 12 か所、φ6.6 キリ φ11 ザグリ 8 か所"; empty when none was found.
QString FeatureCountsText(const Recognition& recognition, const ToolTable& table);
// "φ30 の円 1 か所、φ8/φ12 の同心円 2 か所は工具表にないため加工しません。" and the places of
// each; empty when every hole was assigned.
QString UnassignedHolesText(const Recognition& recognition);
// "穴を指していない図面の指示があります: 「4-M6」（X10.000 Y20.000）"; empty when every callout
// points at a hole.
QString LooseCalloutsText(const Recognition& recognition);

// The NC set's estimated cycle time, in total and per tool, and its tool changes (the control
// simulator's rates); empty when no set was written.
QString CycleTimeText(const NcCycleTime& time);
// The line under the path after a scan: "穴 9 個・穴径 3 種類", or in the feature mode the
// features and (apart, to be shown in red) the unassigned holes.
struct ScanSummary {
    QString text;
    QString unassigned; // empty when none
};
ScanSummary ScanSummaryOf(const BorvaneSession& session);
