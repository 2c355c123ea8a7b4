#include "extract/FeatureHoleMap.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

HoleMap HoleMapFromPlan(const Recognition& recognition, const MachiningPlan& plan, const ToolTable& table,
                        PartGeometry part)
{
    HoleMap map;
    map.features = true;
    map.part = std::move(part);
    map.holes.reserve(recognition.features.size());

    // The feature at each centre (the recognition holds one per centre), not yet drawn.
    std::map<std::pair<Milli, Milli>, size_t> featureAt;
    for (size_t i = 0; i < recognition.features.size(); ++i)
        featureAt.emplace(std::make_pair(recognition.features[i].x, recognition.features[i].y), i);
    std::vector<bool> drawn(recognition.features.size(), false);

    for (const PlannedTool& planned : plan.tools) {
        const ToolRow& row = table.rows.at(planned.row);
        MapTool tool;
        tool.diameter = row.dia;
        tool.number = row.T;
        tool.name = row.name.toStdString();
        tool.positions = planned.points.size();
        tool.first = map.holes.size();
        const double r = ToMillimetres(row.diaMilli) / 2;
        for (size_t k = 0; k < planned.points.size(); ++k) {
            const PlanPoint& p = planned.points[k];
            tool.visits.push_back({ToMillimetres(p.x), ToMillimetres(p.y), r});
            if (k > 0) {
                const PlanPoint& q = planned.points[k - 1];
                tool.travel += std::hypot(ToMillimetres(p.x - q.x), ToMillimetres(p.y - q.y));
            }
            const auto found = featureAt.find({p.x, p.y});
            if (found == featureAt.end() || drawn[found->second])
                continue;
            if (recognition.features[found->second].row != planned.row)
                continue; // drawn with the tool that finishes it
            drawn[found->second] = true;
            map.holes.push_back({ToMillimetres(p.x), ToMillimetres(p.y), r});
            const HoleFeature& feature = recognition.features[found->second];
            HoleMap::FeatureNote note;
            for (const FeatureStep& step : feature.chain)
                note.steps.emplace_back(table.rows.at(step.row).T, step.bottom);
            note.callout = feature.callout.toStdString();
            map.notes.push_back(std::move(note));
        }
        tool.end = map.holes.size();
        map.totalTravel += tool.travel;
        map.tools.push_back(std::move(tool));
    }

    map.unassigned.reserve(recognition.unassigned.size());
    for (const UnassignedHole& hole : recognition.unassigned) {
        Milli largest = 0;
        for (const Milli d : hole.diameters)
            largest = std::max(largest, d);
        for (const Milli d : hole.threadArcs)
            largest = std::max(largest, d);
        map.unassigned.push_back({ToMillimetres(hole.x), ToMillimetres(hole.y), ToMillimetres(largest) / 2});
        QString why = UnassignedReasonText(hole.reason);
        if (!hole.callout.isEmpty())
            why += QStringLiteral("「%1」").arg(QString(hole.callout).replace(u'\n', u' '));
        map.unassignedWhy.push_back(why.toStdString());
    }
    return map;
}

std::vector<SetupSheetRow> SetupSheetRows(const ToolTable& table, const Recognition& recognition, const MachiningPlan& plan,
                                          double thickness, const NcCycleTime& time)
{
    std::map<std::pair<Milli, Milli>, const HoleFeature*> featureAt;
    for (const HoleFeature& feature : recognition.features)
        featureAt.emplace(std::make_pair(feature.x, feature.y), &feature);

    std::vector<SetupSheetRow> rows;
    rows.reserve(plan.tools.size());
    for (const PlannedTool& planned : plan.tools) {
        const ToolRow& row = table.rows.at(planned.row);
        SetupSheetRow out;
        out.T = row.T;
        out.H = row.H;
        out.S = row.S;
        out.F = row.Feed();
        out.name = row.name;
        out.kind = row.kind;
        out.dia = row.dia;
        out.pitch = row.pitch;
        out.through = false;
        for (const PlanDepth& depth : planned.depths)
            out.bottoms.push_back(depth.bottom);
        out.bottomZ = out.bottoms.empty() ? row.BottomZ(thickness) : out.bottoms.back();
        out.count = planned.points.size();
        // A callout of several lines (MTEXT) reads as one on the sheet's single line.
        QSet<QString> seen;
        for (const PlanPoint& p : planned.points) {
            const auto found = featureAt.find({p.x, p.y});
            const QString callout =
                found == featureAt.end() ? QString() : QString(found->second->callout).replace(u'\n', u' ').trimmed();
            if (!seen.contains(callout)) {
                seen.insert(callout);
                out.callouts.push_back(callout);
            }
        }
        if (time.known)
            for (const NcCycleTime::Tool& tool : time.tools)
                if (tool.t == row.T)
                    out.seconds = tool.seconds;
        rows.push_back(std::move(out));
    }
    return rows;
}

SetupSheet FeatureSetupSheet(HoleMap map, const ToolTable& table, const Recognition& recognition, const MachiningPlan& plan,
                             const NcCycleTime& time)
{
    SetupSheet sheet;
    sheet.thickness = plan.thickness;
    sheet.map = std::move(map);
    sheet.rows = SetupSheetRows(table, recognition, plan, plan.thickness, time);
    sheet.unassigned = SetupSheetUnassigned(recognition);
    if (time.known) {
        sheet.seconds = time.seconds;
        sheet.toolChanges = time.toolChanges;
    }
    return sheet;
}

QString UnassignedReasonText(UnassignedReason reason)
{
    switch (reason) {
    case UnassignedReason::NoTool: return QStringLiteral("工具表に合う工具がない");
    case UnassignedReason::Ambiguous: return QStringLiteral("工具表の複数の行に合う");
    case UnassignedReason::NoTapForPitch: return QStringLiteral("このねじの径とピッチのタップが工具表にない");
    case UnassignedReason::TapFeed: return QStringLiteral("タップの送り F が S × ピッチと違う");
    case UnassignedReason::NoThickness: return QStringLiteral("貫通なのに板厚がない");
    case UnassignedReason::BreaksThrough: return QStringLiteral("止まり穴なのに板の裏へ抜ける");
    case UnassignedReason::ThinFloor: return QStringLiteral("底に残る肉が 1.0 mm 未満");
    case UnassignedReason::TapBelowPredrill: return QStringLiteral("タップの先が下穴の底から 1 ピッチ以内に入る");
    case UnassignedReason::CalloutNotUnderstood: return QStringLiteral("図面の指示を読み取れない");
    case UnassignedReason::CalloutDisagrees: return QStringLiteral("図面の指示と円が合わない");
    case UnassignedReason::CalloutAmbiguous: return QStringLiteral("どの指示の穴か決められない");
    case UnassignedReason::BackSide: return QStringLiteral("裏側からの加工（別段取り）");
    case UnassignedReason::OtherView: return QStringLiteral("指示のない別の投影図");
    }
    return QString();
}


std::vector<QString> SetupSheetUnassigned(const Recognition& recognition)
{
    std::vector<QString> lines;
    for (const UnassignedHole& hole : recognition.unassigned) {
        std::string place = "X";
        AppendMilli(place, hole.x);
        place += " Y";
        AppendMilli(place, hole.y);
        QString line = QStringLiteral("%1  %2").arg(QString::fromLatin1(place.data(), static_cast<qsizetype>(place.size())),
                                                   UnassignedReasonText(hole.reason));
        if (!hole.callout.isEmpty())
            line += QStringLiteral("「%1」").arg(QString(hole.callout).replace(u'\n', u' '));
        lines.push_back(std::move(line));
    }
    return lines;
}
