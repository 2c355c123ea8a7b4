#include "app/FeatureSummary.h"

#include "app/Messages.h"
#include "util/Utility.h"
#include "writers/SetupSheet.h"

#include <QStringList>

namespace {

// A size as a machinist writes it: φ6.6, φ5, φ17.5.
QString Size(Milli value)
{
    return QString::number(ToMillimetres(value), 'g', 12);
}

QString FeatureName(const FeatureCount& count, const ToolTable& table)
{
    const ToolRow& row = table.rows[count.row];
    const QString dia = Size(row.diaMilli);
    const QString predrill = row.predrillMilli ? Size(*row.predrillMilli) : QString();
    switch (count.kind) {
    case FeatureKind::Drilled: return QStringLiteral("φ%1 キリ").arg(dia);
    case FeatureKind::Reamed: return QStringLiteral("φ%1 リーマ").arg(dia);
    case FeatureKind::Counterbore: return QStringLiteral("φ%1 キリ φ%2 ザグリ").arg(predrill, dia);
    case FeatureKind::Countersink: return QStringLiteral("φ%1 キリ φ%2 皿モミ").arg(predrill, dia);
    case FeatureKind::Tapped: return QStringLiteral("M%1 タップ").arg(QString::number(row.dia, 'g', 12));
    }
    return QString();
}

QString Seen(const UnassignedGroup& group)
{
    QStringList sizes;
    for (const Milli d : group.diameters)
        sizes << QStringLiteral("φ") + Size(d);
    QString seen = group.diameters.size() == 1 ? QStringLiteral("%1 の円").arg(sizes.first())
                                               : QStringLiteral("%1 の同心円").arg(sizes.join(u'/'));
    for (const Milli d : group.threadArcs)
        seen = QStringLiteral("%1と φ%2 のねじの円弧").arg(seen, Size(d));
    if (!group.callout.isEmpty())
        seen += QStringLiteral("「%1」").arg(QString(group.callout).replace(u'\n', u' '));
    return QStringLiteral("%1（%2）").arg(seen, UnassignedReasonText(group.reason));
}

QString Place(Milli x, Milli y)
{
    std::string text = "X";
    AppendMilli(text, x);
    text += " Y";
    AppendMilli(text, y);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Places listed per kind of unassigned hole, at most this many (the hole map shows them all).
constexpr size_t kPlacesListed = 10;

} // namespace

QString FeatureCountsText(const Recognition& recognition, const ToolTable& table)
{
    QStringList parts;
    for (const FeatureCount& count : CountFeatures(recognition))
        parts << QStringLiteral("%1 %2 か所").arg(FeatureName(count, table)).arg(count.count);
    return parts.join(QStringLiteral("、"));
}

QString CycleTimeText(const NcCycleTime& time)
{
    if (!time.known)
        return QString();
    QStringList tools;
    for (const NcCycleTime::Tool& tool : time.tools)
        if (tool.t >= 0)
            tools << QStringLiteral("T%1 %2").arg(ZeroPadded(tool.t, 2), CycleTimeWords(tool.seconds));
    return QStringLiteral("加工時間の見積もり: %1（工具交換 %2 回）: %3")
        .arg(CycleTimeWords(time.seconds))
        .arg(time.toolChanges)
        .arg(tools.join(QStringLiteral("、")));
}

QString UnassignedHolesText(const Recognition& recognition)
{
    if (recognition.unassigned.empty())
        return QString();
    const std::vector<UnassignedGroup> groups = GroupUnassigned(recognition);
    QStringList kinds;
    for (const UnassignedGroup& group : groups)
        kinds << QStringLiteral("%1 %2 か所").arg(Seen(group)).arg(group.centres.size());
    QString text = WindowText::UnassignedHoles.arg(kinds.join(QStringLiteral("、")));
    for (const UnassignedGroup& group : groups) {
        QStringList places;
        for (size_t k = 0; k < group.centres.size() && k < kPlacesListed; ++k)
            places << Place(group.centres[k].first, group.centres[k].second);
        if (group.centres.size() > kPlacesListed)
            places << QStringLiteral("ほか %1 か所").arg(group.centres.size() - kPlacesListed);
        text += QStringLiteral("\r\n  %1: %2").arg(Seen(group), places.join(QStringLiteral("、")));
    }
    return text;
}

QString LooseCalloutsText(const Recognition& recognition)
{
    if (recognition.loose.empty())
        return QString();
    QStringList callouts;
    for (size_t k = 0; k < recognition.loose.size() && k < kPlacesListed; ++k) {
        const LooseCallout& callout = recognition.loose[k];
        callouts << QStringLiteral("「%1」（%2）").arg(callout.text, Place(ToMilli(callout.x), ToMilli(callout.y)));
    }
    if (recognition.loose.size() > kPlacesListed)
        callouts << QStringLiteral("ほか %1 件").arg(recognition.loose.size() - kPlacesListed);
    return WindowText::LooseCallouts.arg(callouts.join(QStringLiteral("、")));
}

ScanSummary ScanSummaryOf(const BorvaneSession& session)
{
    ScanSummary summary;
    if (!session.Result().FeatureMode) {
        summary.text = QStringLiteral("穴 %1 個・穴径 %2 種類").arg(session.Result().Holes.size()).arg(session.Result().Holes.Tools().size());
        return summary;
    }
    summary.text = QStringLiteral("穴形状 %1 か所・工具 %2 本")
                       .arg(session.Result().Features.features.size())
                       .arg(session.Result().Plan.tools.size());
    if (!session.Result().Features.unassigned.empty())
        summary.unassigned = QStringLiteral("割り当てなし %1 か所").arg(session.Result().Features.unassigned.size());
    return summary;
}
