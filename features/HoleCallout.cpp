#include "features/HoleCallout.h"

#include "features/CalloutParser.h"
#include "features/ToolTable.h"
#include "util/Utility.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace callout {

const char* RoleName(size_t role)
{
    switch (role) {
    case kHole: return "the hole";
    case kThread: return "the thread";
    case kCbore: return "the counterbore";
    case kCsk: return "the countersink";
    case kTapDrill: return "the tap drill";
    }
    return "";
}

bool Parser::Run(HoleCallout& out)
{
    if (!CountPrefix())
        return false;
    while (At(m_i).type != Tk::End)
        if (!Item())
            return false;
    return ResolvePending() && Finish(out);
}

QString Parser::Quote(size_t first, size_t last) const
{
    const Token& a = At(first);
    const Token& b = At(std::max(first, last));
    return QLatin1Char('\'') + m_text.sliced(a.pos, b.pos + b.len - a.pos).toString() + QLatin1Char('\'');
}

bool Parser::Fail(const QString& what, size_t first, size_t last)
{
    problem = what + QStringLiteral(": ") + Quote(first, last);
    return false;
}

bool Parser::Fail(const QString& what, const Part& part)
{
    if (part.from == kNowhere) {
        problem = what;
        return false;
    }
    return Fail(what, part.from, part.to);
}

void Parser::Mention(Part& p, size_t from, size_t to)
{
    if (p.from == kNowhere) {
        p.from = from;
        p.to = to;
    }
}

bool Parser::SetCount(size_t num, size_t first, size_t last)
{
    const double v = At(num).value;
    if (v < 1 || v > kLargestCount)
        return Fail(QStringLiteral("a count of holes must be 1 to %1").arg(kLargestCount), first, last);
    const int count = static_cast<int>(v);
    if (m_countGiven && count != m_count)
        return Fail("a second count that differs from the first", first, last);
    m_count = count;
    m_countGiven = true;
    return true;
}

bool Parser::CountPrefix()
{
    if (At(0).type == Tk::LParen && IsInt(1) && At(2).type == Tk::RParen) {
        m_i = 3;
        return SetCount(1, 0, 2);
    }
    if (IsKey(0, Key::Typ) && IsInt(1) && IsKey(2, Key::Places)) {
        m_i = 3;
        m_typ = true;
        return SetCount(1, 0, 2);
    }
    if (IsInt(0) && (At(1).type == Tk::Dash || At(1).type == Tk::Times)) {
        m_i = 2;
        return SetCount(0, 0, 1);
    }
    if (IsInt(0) && IsKey(1, Key::Places)) {
        m_i = 2;
        if (IsKey(2, Key::Typ)) {
            m_typ = true;
            m_i = 3;
        }
        return SetCount(0, 0, 1);
    }
    return true;
}

bool Parser::CheckSize(size_t num, const char* what)
{
    const double v = At(num).value;
    if (v <= 0 || v > kLargestSize)
        return Fail(QStringLiteral("%1 must be above 0 and at most %2 mm").arg(QString::fromUtf8(what)).arg(kLargestSize),
                    num, num);
    return true;
}

bool Parser::ReadDiameter(Diameter& d)
{
    d.first = m_i;
    if (At(m_i + 1).type == Tk::Bad)
        return Fail(At(m_i + 1).why, m_i + 1, m_i + 1);
    if (At(m_i + 1).type != Tk::Num)
        return Fail("a diameter mark without its size", m_i, m_i);
    if (!CheckSize(m_i + 1, "a diameter"))
        return false;
    d.value = At(m_i + 1).value;
    m_i += 2;
    if (IsKey(m_i, Key::Mm) && !At(m_i).blankBefore)
        ++m_i;
    const Token& w = At(m_i);
    // A fit: hole letters and an IT grade, glued to the size or after one blank; "φ8 M6" is a thread.
    if (w.type == Tk::Word && IsInt(m_i + 1) && !At(m_i + 1).blankBefore && w.len <= 2 &&
        !(w.blankBefore && w.len == 1 && m_text[w.pos] == u'M')) {
        const QStringView letters = m_text.sliced(w.pos, w.len);
        static const QStringList kFits = {
            QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("CD"),
            QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("EF"), QStringLiteral("F"),
            QStringLiteral("FG"), QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("J"),
            QStringLiteral("JS"), QStringLiteral("K"), QStringLiteral("M"), QStringLiteral("N"),
            QStringLiteral("P"), QStringLiteral("R"), QStringLiteral("S"), QStringLiteral("T"),
            QStringLiteral("U"), QStringLiteral("V"), QStringLiteral("X"), QStringLiteral("Y"),
            QStringLiteral("Z"), QStringLiteral("ZA"), QStringLiteral("ZB"), QStringLiteral("ZC")};
        const double grade = At(m_i + 1).value;
        if (kFits.contains(letters.toString().toUpper())) {
            if (letters != letters.toString().toUpper())
                return Fail("a shaft's fit class on a hole", m_i, m_i + 1);
            if (grade < 1 || grade > 18)
                return Fail("no such fit class", m_i, m_i + 1);
            d.fit = letters.toString() + Short(grade);
            d.fitAt = m_i;
            m_i += 2;
        }
    }
    d.last = m_i - 1;
    return true;
}

bool Parser::ResolvePending()
{
    if (!m_pending)
        return true;
    const Diameter d = *std::exchange(m_pending, std::nullopt);
    return GiveDiameter(kHole, d);
}

bool Parser::GiveDiameter(size_t role, const Diameter& d)
{
    Part& p = m_part[role];
    if (p.dia)
        return Fail(QStringLiteral("a second diameter for %1").arg(QString::fromUtf8(RoleName(role))), d.first,
                    d.last);
    if (!d.fit.isEmpty()) {
        if (role != kHole)
            return Fail(QStringLiteral("a fit class on %1").arg(QString::fromUtf8(RoleName(role))), d.first, d.last);
        m_fit = d.fit;
        m_fitAt = d.fitAt;
    }
    Mention(p, d.first, d.last);
    p.dia = d.value;
    m_current = role;
    return true;
}

bool Parser::SetDepth(size_t num, size_t first)
{
    if (!CheckSize(num, "a depth"))
        return false;
    if (m_current == kCsk)
        return Fail("a depth for a countersink, which its diameter decides", first, num);
    Part& p = m_part[m_current];
    if (p.through)
        return Fail(QStringLiteral("%1 is both through and to a depth").arg(QString::fromUtf8(RoleName(m_current))),
                    first, num);
    if (p.depth && !Same(*p.depth, At(num).value))
        return Fail(QStringLiteral("a second depth for %1").arg(QString::fromUtf8(RoleName(m_current))), first, num);
    Mention(p, first, num);
    p.depth = At(num).value;
    return true;
}

bool Parser::SetAngle(size_t num, size_t first, size_t last)
{
    if (m_current != kCsk)
        return Fail("an angle for something that is no countersink", first, last);
    const double v = At(num).value;
    if (v <= 0 || v >= 180)
        return Fail("a countersink angle must be above 0 and below 180 degrees", first, last);
    Part& p = m_part[kCsk];
    if (p.angle && !Same(*p.angle, v))
        return Fail("a second angle for the countersink", first, last);
    p.angle = v;
    return true;
}

bool Parser::FeatureWord(size_t role)
{
    const Token& word = At(m_i);
    const size_t at = m_i++;
    const bool postfix = role == kCbore && word.japanese && m_pending && At(m_i).type != Tk::Mark;
    if (!postfix && !ResolvePending())
        return false;
    Part& p = m_part[role];
    if (p.named)
        return Fail(QStringLiteral("%1 named twice").arg(QString::fromUtf8(RoleName(role))), at, at);
    p.named = true;
    Mention(p, at, at);
    p.back = std::exchange(m_back, false);
    m_current = role;
    if (At(m_i).type == Tk::Mark) {
        Diameter d;
        return ReadDiameter(d) && GiveDiameter(role, d);
    }
    if (postfix) {
        const Diameter d = *std::exchange(m_pending, std::nullopt);
        return GiveDiameter(role, d);
    }
    return true;
}

bool Parser::Item()
{
    const Token& t = At(m_i);
    const size_t at = m_i;
    switch (t.type) {
    case Tk::Mark: {
        Diameter d;
        if (!ReadDiameter(d) || !ResolvePending())
            return false;
        m_pending = d;
        return true;
    }
    case Tk::Word:
        if (t.len == 1 && m_text[t.pos] == u'M' && At(m_i + 1).type == Tk::Num && !At(m_i + 1).blankBefore)
            return ResolvePending() && MetricThread();
        return Fail("not a part of a hole callout", at, at);
    case Tk::Hash:
        return ResolvePending() && NumberedThread();
    case Tk::Num: {
        const Token& next = At(m_i + 1);
        if (next.type == Tk::Slash && !next.blankBefore)
            return ResolvePending() && FractionThread();
        if (next.type == Tk::DegreeSign || (next.type == Tk::Key && next.key == Key::Degree)) {
            m_i += 2;
            return ResolvePending() && SetAngle(at, at, at + 1);
        }
        if (next.type == Tk::Key && next.key == Key::Places) {
            m_i += 2;
            if (IsKey(m_i, Key::Typ)) {
                m_typ = true;
                ++m_i;
            }
            return SetCount(at, at, at + 1);
        }
        if (next.type == Tk::Key && next.key == Key::Deep) {
            m_i += 2;
            return ResolvePending() && SetDepth(at, at);
        }
        return Fail("a number that belongs to no part of the callout", at, at);
    }
    case Tk::Times:
        if (At(m_i + 1).type == Tk::Num &&
            (At(m_i + 2).type == Tk::DegreeSign || IsKey(m_i + 2, Key::Degree))) {
            m_i += 3;
            return ResolvePending() && SetAngle(at + 1, at, at + 2);
        }
        return Fail("'×' that joins nothing this reader knows", at, std::min(at + 1, m_t.size() - 2));
    case Tk::LParen:
        if (IsInt(m_i + 1) && At(m_i + 2).type == Tk::RParen) {
            m_i += 3;
            return SetCount(at + 1, at, at + 2);
        }
        return Fail("not a part of a hole callout", at, at);
    case Tk::Key:
        return KeyItem(t.key);
    case Tk::Bad:
        return Fail(t.why, at, at);
    default:
        return Fail("not a part of a hole callout", at, at);
    }
}

bool Parser::KeyItem(Key key)
{
    const size_t at = m_i;
    switch (key) {
    case Key::Drill:
    case Key::Ream:
        ++m_i;
        (key == Key::Drill ? m_drillWord : m_reamWord) = true;
        if (key == Key::Ream)
            m_ream.from = m_ream.to = at;
        if (m_pending) {
            const Diameter d = *std::exchange(m_pending, std::nullopt);
            if (!GiveDiameter(kHole, d))
                return false;
        }
        m_current = kHole;
        return true;
    case Key::Thru: {
        ++m_i;
        if (!ResolvePending())
            return false;
        if (m_current == kCbore || m_current == kCsk)
            return Fail(QStringLiteral("%1 cannot be through").arg(QString::fromUtf8(RoleName(m_current))), at, at);
        Part& p = m_part[m_current];
        if (p.depth)
            return Fail(QStringLiteral("%1 is both through and to a depth").arg(QString::fromUtf8(RoleName(m_current))),
                        at, at);
        Mention(p, at, at);
        p.through = true;
        return true;
    }
    case Key::Depth:
    case Key::Deep:
        if (At(m_i + 1).type != Tk::Num)
            return Fail("a depth word without its depth", at, at);
        m_i += 2;
        return ResolvePending() && SetDepth(at + 1, at);
    case Key::CboreDepth:
        if (!FeatureWord(kCbore))
            return false;
        if (At(m_i).type == Tk::Num) {
            ++m_i;
            return SetDepth(m_i - 1, at);
        }
        return true;
    case Key::Cbore: return FeatureWord(kCbore);
    case Key::Csk: return FeatureWord(kCsk);
    case Key::TapDrill: return FeatureWord(kTapDrill);
    case Key::Tap:
        ++m_i;
        m_tapWord = true;
        m_tap.from = m_tap.to = at;
        if (!ResolvePending())
            return false;
        m_current = kThread;
        return true;
    case Key::Back: {
        const Token& next = At(m_i + 1);
        if (!(next.type == Tk::Key && (next.key == Key::Cbore || next.key == Key::CboreDepth || next.key == Key::Csk)))
            return Fail("'裏' that names no counterbore or countersink", at, at);
        m_back = true;
        ++m_i;
        return true;
    }
    case Key::Mm:
        if (at > 0 && At(at - 1).type == Tk::Num) {
            ++m_i;
            return true;
        }
        return Fail("'mm' after no number", at, at);
    case Key::Typ:
        if (IsInt(m_i + 1) && IsKey(m_i + 2, Key::Places)) {
            m_i += 3;
            m_typ = true;
            return SetCount(at + 1, at, at + 2);
        }
        m_typ = true;
        m_typPart.from = m_typPart.to = at;
        ++m_i;
        return true;
    case Key::Places:
    case Key::Degree:
    case Key::None:
        break;
    }
    return Fail("a word out of its place", at, at);
}

bool Parser::Finish(HoleCallout& out)
{
    Part& hole = m_part[kHole];
    Part& thread = m_part[kThread];
    Part& cbore = m_part[kCbore];
    Part& csk = m_part[kCsk];
    Part& drill = m_part[kTapDrill];
    if (m_typ && !m_countGiven)
        return Fail(QStringLiteral("TYP without a count of the holes"), m_typPart);
    out.count = m_count;
    out.countGiven = m_countGiven;
    out.backSide = cbore.back || csk.back;

    if (m_thread) {
        if (!m_fit.isEmpty())
            return Fail("a fit class on a thread", m_fitAt, m_fitAt + 1);
        if (m_reamWord)
            return Fail(QStringLiteral("a reamed hole with a thread"), m_ream);
        if (cbore.named || csk.named)
            return Fail(QStringLiteral("a counterbore or countersink on a tapped hole is not read"),
                        cbore.named ? cbore : csk);
        // ASME gives the tap drill first and bare: "⌀6.8 ↧20 M8×1.25 ↧15".
        if (hole.dia || hole.depth || hole.through || m_drillWord) {
            if (drill.named)
                return Fail(QStringLiteral("the tap drill is given twice"), drill);
            drill = hole;
        }
        if (thread.depth && drill.through)
            return Fail(QStringLiteral("a thread to a depth in a hole drilled through is not read"), drill);
        if (drill.depth && !thread.depth)
            return Fail(QStringLiteral("a depth for the tap drill, and none for the thread"), drill);
        if (drill.depth && *drill.depth <= *thread.depth)
            return Fail(QStringLiteral("the tap drill (%1) is no deeper than the thread (%2)")
                            .arg(Short(*drill.depth), Short(*thread.depth)),
                        drill);
        // A drill at or above the nominal size leaves nothing to cut; one far below the minor
        // diameter breaks the tap.
        if (drill.dia && (*drill.dia >= m_thread->nominal || *drill.dia < m_thread->nominal - 1.25 * m_thread->pitch))
            return Fail(QStringLiteral("a tap drill of %1 mm does not fit %2")
                            .arg(Short(*drill.dia), m_thread->designation),
                        drill);
        out.kind = CalloutKind::Tapped;
        out.thread = m_thread;
        out.through = !thread.depth;
        out.depth = thread.depth;
        out.tapDrillDia = drill.dia;
        out.tapDrillDepth = drill.depth;
        return true;
    }

    if (m_tapWord)
        return Fail(QStringLiteral("a tap without a thread size"), m_tap);
    if (drill.named)
        return Fail(QStringLiteral("a tap drill belongs only to a thread"), drill);
    const bool reamed = !m_fit.isEmpty() || m_reamWord;
    if (!m_fit.isEmpty() && m_drillWord && !m_reamWord)
        return Fail("a fit class asks for a reamed hole, and the callout for a drilled one", m_fitAt, m_fitAt + 1);
    out.kind = reamed ? CalloutKind::Reamed : CalloutKind::Drilled;
    if (cbore.named && csk.named)
        return Fail(QStringLiteral("both a counterbore and a countersink"), csk.from > cbore.from ? csk : cbore);
    for (const size_t role : {kCbore, kCsk}) {
        const Part& p = m_part[role];
        if (!p.named)
            continue;
        const QString name = QString::fromUtf8(RoleName(role));
        if (!p.dia)
            return Fail(QStringLiteral("%1 without its diameter").arg(name), p);
        if (hole.dia && *p.dia <= *hole.dia)
            return Fail(QStringLiteral("%1 (%2) no larger than the hole (%3)").arg(name, Short(*p.dia), Short(*hole.dia)),
                        p);
        if (reamed)
            return Fail(QStringLiteral("a reamed hole with %1 is not read").arg(name), p);
        out.kind = role == kCbore ? CalloutKind::Counterbore : CalloutKind::Countersink;
    }
    if (cbore.named && hole.depth && cbore.depth && *hole.depth <= *cbore.depth)
        return Fail(QStringLiteral("the hole (%1 deep) no deeper than its counterbore (%2)")
                        .arg(Short(*hole.depth), Short(*cbore.depth)),
                    cbore);
    if ((out.kind == CalloutKind::Drilled || out.kind == CalloutKind::Reamed) && !hole.dia)
        return Fail(QStringLiteral("no diameter for the hole"), hole);
    out.dia = hole.dia.value_or(0.0);
    out.fit = m_fit;
    // キリ alone means a drill through; with a depth it is a blind drilled hole.
    out.through = hole.through || (m_drillWord && !hole.depth);
    out.depth = hole.depth;
    if (cbore.named) {
        out.counterboreDia = cbore.dia;
        out.counterboreDepth = cbore.depth;
    }
    if (csk.named) {
        out.countersinkDia = csk.dia;
        out.countersinkAngle = csk.angle.value_or(90.0);
    }
    return true;
}

} // namespace callout

using namespace callout;

CalloutParse ParseHoleCallout(QStringView text)
{
    CalloutParse result;
    const QString normal = NormaliseCalloutText(text);
    const std::vector<Token> tokens = Tokenise(normal);
    if (!LooksLikeCallout(normal, tokens))
        return result;
    Parser parser(normal, tokens);
    if (parser.Run(result.callout)) {
        result.status = CalloutParse::Status::Understood;
    } else {
        result.status = CalloutParse::Status::NotUnderstood;
        result.callout = HoleCallout();
        result.problem = parser.problem;
    }
    return result;
}
