#include "dxf/Annotations.h"

#include "dxf/TextContext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace dxf {

namespace {

unsigned long long HandleOf(std::string_view text)
{
    unsigned long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return result.ec == std::errc() ? value : 0;
}

Vec3 Unit(Vec3 v, Vec3 fallback)
{
    const double length = Length(v);
    return length > 0.0 ? (1.0 / length) * v : fallback;
}

// The world box of a text's rectangle [x0, x1] along dir by [y0, y1] along up, from origin (all
// in the coordinates of the space the text stands in).
void SetBox(Annotation& a, const Transform& toWorld, Vec3 origin, Vec3 dir, Vec3 up, double x0, double x1, double y0,
            double y1)
{
    bool first = true;
    for (const double x : {x0, x1}) {
        for (const double y : {y0, y1}) {
            const Vec3 w = toWorld.Apply(origin + x * dir + y * up);
            if (first) {
                a.minX = a.maxX = w.x;
                a.minY = a.maxY = w.y;
                first = false;
            } else {
                a.minX = std::min(a.minX, w.x);
                a.maxX = std::max(a.maxX, w.x);
                a.minY = std::min(a.minY, w.y);
                a.maxY = std::max(a.maxY, w.y);
            }
        }
    }
}

// The estimated size of an MTEXT's lines (MULTILEADER content alike): the widest line, and
// the lines at 5/3 of the height apart.
struct TextSize {
    double width, tall;
};
TextSize MTextSize(std::string_view plain, double height)
{
    double width = 0.0;
    const std::vector<std::string_view> lines = Lines(plain);
    for (const std::string_view line : lines)
        width = std::max(width, WidthInHeights(line) * height);
    return {width, height * (static_cast<double>(lines.size()) * 5.0 / 3.0 - 2.0 / 3.0)};
}

bool SameTransform(const Transform& a, const Transform& b)
{
    const auto same = [](Vec3 p, Vec3 q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    if (a.identity || b.identity)
        return a.identity == b.identity;
    return same(a.c0, b.c0) && same(a.c1, b.c1) && same(a.c2, b.c2) && same(a.offset, b.offset);
}

// The point of codes c, c+10, c+20 of an entity; absent parts 0.
Vec3 PointOf(const Entity& entity, int code, bool* present = nullptr)
{
    Vec3 p;
    bool found = false;
    for (const Pair& pair : entity.pairs) {
        if (pair.code == code)
            p.x = Coordinate(pair), found = true;
        else if (pair.code == code + 10)
            p.y = Coordinate(pair);
        else if (pair.code == code + 20)
            p.z = Coordinate(pair);
    }
    if (present)
        *present = found;
    return p;
}

Vec3 ExtrusionOf(const Entity& entity)
{
    Vec3 n{0, 0, 1};
    for (const Pair& pair : entity.pairs) {
        if (pair.code == 210)
            n.x = Real(pair);
        else if (pair.code == 220)
            n.y = Real(pair);
        else if (pair.code == 230)
            n.z = Real(pair);
    }
    return n;
}

// The number as a dimension shows it: decimals places, trailing zeros dropped when the style's
// DIMZIN says so (8). Always with '.', which the callout reader expects.
std::string FormatMeasurement(double value, const DimStyleInfo& style)
{
    const int decimals = std::clamp(style.decimals, 0, 8);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    if ((style.zeros & 8) != 0 && text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

} // namespace

struct AnnotationCollector::Kept {
    Annotation annotation;
    unsigned long long handle = 0; // an MTEXT's, for the LEADER that names it
    Transform toWorld;
    bool claimed = false;
};

struct AnnotationCollector::Meta {
    unsigned long long handle = 0; // an MTEXT's, for the LEADER that names it
    size_t placement = 0;          // its transform in m_placements, where handle is set
    bool claimed = false;
};

void AnnotationCollector::Keep(Kept&& kept)
{
    Meta meta;
    if (kept.handle != 0) {
        meta.handle = kept.handle;
        meta.placement = m_placements.size();
        m_placements.push_back(kept.toWorld);
    }
    m_meta.push_back(meta);
    m_texts.push_back(std::move(kept.annotation));
}

struct AnnotationCollector::PendingLeader {
    unsigned long long annotation = 0; // group 340
    Transform toWorld;
    std::pair<double, double> tip;
};

AnnotationCollector::AnnotationCollector(std::string_view bytes, const AnnotationOptions& options)
    : m_context(ReadContext(bytes, options))
{
    if (m_context->options.storage)
        m_texts = m_context->options.storage();
}

AnnotationCollector::AnnotationCollector(std::shared_ptr<const TextContext> context) : m_context(std::move(context))
{
    if (m_context->options.storage)
        m_texts = m_context->options.storage();
}

AnnotationCollector::~AnnotationCollector() = default;

void AnnotationCollector::ModelSpace(const Entity& entity, const Transform& toWorld)
{
    const std::string_view type = entity.type;
    if (type == "TEXT")
        ReadText(entity, toWorld, false);
    else if (type == "ATTRIB")
        ReadText(entity, toWorld, true);
    else if (type == "MTEXT")
        ReadMText(entity, toWorld);
    else if (type == "DIMENSION")
        ReadDimension(entity, toWorld);
    else if (type == "LEADER")
        ReadLeader(entity, toWorld);
    else if (type == "MULTILEADER" || type == "MLEADER")
        ReadMultiLeader(entity, toWorld);
}

std::unique_ptr<EntityVisitor> AnnotationCollector::Fork() const
{
    return std::unique_ptr<EntityVisitor>(new AnnotationCollector(m_context));
}

void AnnotationCollector::Join(EntityVisitor& ahead, size_t line)
{
    auto& other = static_cast<AnnotationCollector&>(ahead);
    for (Annotation& text : other.m_texts)
        text.position += line - 1;
    for (Meta& meta : other.m_meta)
        meta.placement += m_placements.size();
    m_texts.insert(m_texts.end(), std::make_move_iterator(other.m_texts.begin()), std::make_move_iterator(other.m_texts.end()));
    m_meta.insert(m_meta.end(), other.m_meta.begin(), other.m_meta.end());
    m_placements.insert(m_placements.end(), other.m_placements.begin(), other.m_placements.end());
    m_leaders.insert(m_leaders.end(), other.m_leaders.begin(), other.m_leaders.end());
    other.m_texts.clear();
    other.m_meta.clear();
    other.m_placements.clear();
    other.m_leaders.clear();
}

// TEXT and ATTRIB: the first alignment point (10) for text left on its base line, else the
// second (11); height 40, rotation 50, width factor 41, mirror flags 71, justification 72 and
// 73 (ATTRIB: 74), all in the entity's OCS.
void AnnotationCollector::ReadText(const Entity& entity, const Transform& toWorld, bool attrib)
{
    std::string_view raw, styleName;
    double height = 0.0, rotation = 0.0;
    std::optional<double> widthFactor;
    long long flags = 0, horizontal = 0, vertical = 0, attribFlags = 0;
    for (const Pair& pair : entity.pairs) {
        switch (pair.code) {
        case 1: raw = Text(pair); break;
        case 7: styleName = Text(pair); break;
        case 40: height = Real(pair); break;
        case 41: widthFactor = Real(pair); break;
        case 50: rotation = Real(pair); break;
        case 70: attribFlags = Integer(pair); break;
        case 71: flags = Integer(pair); break;
        case 72: horizontal = Integer(pair); break;
        case 73: if (!attrib) vertical = Integer(pair); break;
        case 74: if (attrib) vertical = Integer(pair); break;
        default: break;
        }
    }
    if (attrib && (attribFlags & 1) != 0)
        return; // invisible
    const StyleInfo style = m_context->Style(styleName);
    std::string plain = text::PlainText(m_context->Decode(raw), style.gdt, m_context->options);
    if (Blank(plain))
        return;
    const Vec3 first = PointOf(entity, 10);
    bool haveSecond = false;
    const Vec3 second = PointOf(entity, 11, &haveSecond);
    const bool aligned = horizontal == 3 || horizontal == 5;
    const bool leftBaseline = horizontal == 0 && vertical == 0;
    const Ocs ocs(ExtrusionOf(entity));
    const Vec3 anchorOcs = leftBaseline || !haveSecond ? first : aligned ? first : second;
    const double radians = rotation * std::numbers::pi / 180.0;
    Vec3 dirOcs{std::cos(radians), std::sin(radians), 0};
    double length = WidthInHeights(plain) * height * widthFactor.value_or(style.widthFactor);
    if (aligned && haveSecond) {
        const Vec3 run = second - first;
        if (Length(run) > 0.0) {
            dirOcs = Unit(run, dirOcs);
            length = Length(run);
        }
    }
    Vec3 upOcs{-dirOcs.y, dirOcs.x, 0};
    if (flags & 2)
        dirOcs = -1.0 * dirOcs; // written backwards (mirrored in X)
    if (flags & 4)
        upOcs = -1.0 * upOcs; // upside down
    double x0 = 0.0, x1 = length;
    if (!aligned && (horizontal == 1 || horizontal == 4))
        x0 = -length / 2, x1 = length / 2;
    else if (!aligned && horizontal == 2)
        x0 = -length, x1 = 0.0;
    double y0 = 0.0, y1 = height;
    if (vertical == 2 || horizontal == 4)
        y0 = -height / 2, y1 = height / 2;
    else if (vertical == 3)
        y0 = -height, y1 = 0.0;

    Kept kept;
    Annotation& a = kept.annotation;
    a.source = attrib ? AnnotationSource::Attrib : AnnotationSource::Text;
    a.text = std::move(plain);
    a.position = entity.position;
    const Vec3 anchor = toWorld.Apply(ocs.ToWorld(anchorOcs));
    a.x = anchor.x;
    a.y = anchor.y;
    const Vec3 up = ocs.ToWorld(upOcs);
    a.height = height * Length(toWorld.Linear(up));
    SetBox(a, toWorld, ocs.ToWorld(anchorOcs), ocs.ToWorld(dirOcs), up, x0, x1, y0, y1);
    Keep(std::move(kept));
}

// MTEXT: the insertion point (10) and the direction of its lines (11, or rotation 50 in the
// plane of 210) are world points of the space it stands in; 71 is where the insertion point is
// on the text's box (1 top left ... 9 bottom right).
void AnnotationCollector::ReadMText(const Entity& entity, const Transform& toWorld)
{
    std::string raw;
    std::string_view styleName;
    double height = 0.0, rotation = 0.0;
    long long attachment = 1;
    unsigned long long handle = 0;
    for (const Pair& pair : entity.pairs) {
        switch (pair.code) {
        case 1: case 3: raw += Text(pair); break;
        case 5: handle = HandleOf(Text(pair)); break;
        case 7: styleName = Text(pair); break;
        case 40: height = Real(pair); break;
        case 50: rotation = Real(pair); break;
        case 71: attachment = Integer(pair); break;
        default: break;
        }
    }
    const StyleInfo style = m_context->Style(styleName);
    std::string plain = text::PlainMText(m_context->Decode(raw), style.gdt, m_context->options);
    if (Blank(plain))
        return;
    const Vec3 normal = Unit(ExtrusionOf(entity), {0, 0, 1});
    bool haveDirection = false;
    const Vec3 direction = PointOf(entity, 11, &haveDirection);
    const double radians = rotation * std::numbers::pi / 180.0;
    const Vec3 byRotation = Ocs(normal).ToWorld({std::cos(radians), std::sin(radians), 0});
    const Vec3 dir = haveDirection ? Unit(direction, byRotation) : byRotation;
    const Vec3 up = Unit(Cross(normal, dir), {-dir.y, dir.x, 0});

    Kept kept;
    kept.handle = handle;
    kept.toWorld = toWorld;
    Annotation& a = kept.annotation;
    a.source = AnnotationSource::MText;
    a.position = entity.position;
    const Vec3 insert = PointOf(entity, 10);
    const Vec3 anchor = toWorld.Apply(insert);
    a.x = anchor.x;
    a.y = anchor.y;
    a.height = height * Length(toWorld.Linear(up));
    const auto [width, tall] = MTextSize(plain, height);
    const long long column = (std::clamp(attachment, 1LL, 9LL) - 1) % 3, row = (std::clamp(attachment, 1LL, 9LL) - 1) / 3;
    const double x0 = column == 0 ? 0.0 : column == 1 ? -width / 2 : -width;
    const double y1 = row == 0 ? 0.0 : row == 1 ? tall / 2 : tall;
    SetBox(a, toWorld, insert, dir, up, x0, x0 + width, y1 - tall, y1);
    a.text = std::move(plain);
    Keep(std::move(kept));
}

// DIMENSION of a diameter (70 & 7 == 3: 10 and 15 the ends of a chord through the centre) or a
// radius (4: 10 the centre, 15 on the circle), both world points of the space it stands in.
// Its text: the override (1) with "<>" as the measured value, or the measured value alone.
void AnnotationCollector::ReadDimension(const Entity& entity, const Transform& toWorld)
{
    long long type = 0;
    std::string_view raw, styleName;
    bool haveOverride = false;
    std::optional<double> measured;
    double textRotation = 0.0;
    for (const Pair& pair : entity.pairs) {
        switch (pair.code) {
        case 1: raw = Text(pair), haveOverride = true; break;
        case 3: styleName = Text(pair); break;
        case 42: measured = Real(pair); break;
        case 53: textRotation = Real(pair); break;
        case 70: type = Integer(pair); break;
        default: break;
        }
    }
    const bool diameter = (type & 7) == 3;
    if (!diameter && (type & 7) != 4)
        return;
    DimStyleInfo style;
    if (const auto found = m_context->dimStyles.find(Upper(styleName.empty() ? "STANDARD" : styleName));
        found != m_context->dimStyles.end())
        style = found->second;
    // Overrides of this dimension alone: XDATA "ACAD" { 1070 code, value ... }.
    bool dstyle = false;
    long long overridden = -1; // the code whose value comes next
    for (const Pair& pair : entity.pairs) {
        if (pair.code == 1000 && Text(pair) == "DSTYLE") {
            dstyle = true;
            continue;
        }
        if (!dstyle || pair.code < 1000)
            continue;
        if (pair.code == 1001)
            break;
        if (overridden < 0) {
            if (pair.code == 1070)
                overridden = Integer(pair);
            continue;
        }
        switch (overridden) {
        case 40: if (pair.code == 1040) style.scale = Real(pair); break;
        case 78: if (pair.code == 1070) style.zeros = static_cast<int>(Integer(pair)); break;
        case 140: if (pair.code == 1040) style.textHeight = Real(pair); break;
        case 271: if (pair.code == 1070) style.decimals = static_cast<int>(Integer(pair)); break;
        default: break;
        }
        overridden = -1;
    }

    const Vec3 p10 = PointOf(entity, 10), p15 = PointOf(entity, 15);
    const Vec3 centre = diameter ? 0.5 * (p10 + p15) : p10;
    const double ownSize = (diameter ? 1.0 : 2.0) * Length(p15 - p10);
    const double value = measured && *measured > 0.0 ? *measured : diameter ? ownSize : ownSize / 2;
    std::string shown = (diameter ? "\u2300" : "R") + FormatMeasurement(value, style);
    std::string text = m_context->Decode(raw);
    if (!haveOverride || text.empty() || text == "<>") {
        text = shown;
    } else {
        for (size_t at = text.find("<>"); at != std::string::npos; at = text.find("<>", at + shown.size()))
            text.replace(at, 2, shown);
    }
    std::string plain = text::PlainMText(text, false, m_context->options);
    if (Blank(plain))
        return; // the text suppressed (an override of blanks)

    Kept kept;
    Annotation& a = kept.annotation;
    a.source = AnnotationSource::Dimension;
    a.position = entity.position;
    a.measuresCircle = true;
    const Vec3 worldCentre = toWorld.Apply(centre);
    a.centreX = worldCentre.x;
    a.centreY = worldCentre.y;
    a.measuredDiameter = (diameter ? 1.0 : 2.0) * Length(toWorld.Apply(p15) - toWorld.Apply(p10));
    const Ocs ocs(ExtrusionOf(entity));
    bool haveMiddle = false;
    const Vec3 middleOcs = PointOf(entity, 11, &haveMiddle);
    const Vec3 middle = haveMiddle ? ocs.ToWorld(middleOcs) : diameter ? centre : p15;
    const Vec3 anchor = toWorld.Apply(middle);
    a.x = anchor.x;
    a.y = anchor.y;
    const double radians = textRotation * std::numbers::pi / 180.0;
    const Vec3 dir = ocs.ToWorld({std::cos(radians), std::sin(radians), 0});
    const Vec3 up = ocs.ToWorld({-std::sin(radians), std::cos(radians), 0});
    const double height = style.textHeight * (style.scale > 0.0 ? style.scale : 1.0);
    a.height = height * Length(toWorld.Linear(up));
    const double width = WidthInHeights(plain) * height;
    SetBox(a, toWorld, middle, dir, up, -width / 2, width / 2, -height / 2, height / 2);
    a.text = std::move(plain);
    Keep(std::move(kept));
}

// LEADER: its arrow tip is the first vertex (10), a world point of the space it stands in; its
// text the MTEXT that 340 names, tied to it once the walk is done.
void AnnotationCollector::ReadLeader(const Entity& entity, const Transform& toWorld)
{
    PendingLeader leader;
    std::optional<Vec3> tip;
    const auto& pairs = entity.pairs;
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (pairs[k].code == 340) {
            leader.annotation = HandleOf(Text(pairs[k]));
        } else if (pairs[k].code == 10 && !tip) {
            tip = Vec3{Coordinate(pairs[k]), 0, 0};
            for (size_t j = k + 1; j < pairs.size() && j <= k + 2; ++j) {
                if (pairs[j].code == 20)
                    tip->y = Coordinate(pairs[j]);
                else if (pairs[j].code == 30)
                    tip->z = Coordinate(pairs[j]);
            }
        }
    }
    if (!tip || leader.annotation == 0)
        return;
    const Vec3 world = toWorld.Apply(*tip);
    leader.tip = {world.x, world.y};
    leader.toWorld = toWorld;
    m_leaders.push_back(leader);
}

// MULTILEADER: the content and the leaders in its context data (300 "CONTEXT_DATA{" ... 301),
// each leader (302 "LEADER{" ... 303) with its lines (304 "LEADER_LINE{" ... 305), whose first
// vertex (10) is the arrow tip. 304 outside a leader is the MTEXT content, 12 its place, 13
// its direction, 41 its height. All world points of the space it stands in.
void AnnotationCollector::ReadMultiLeader(const Entity& entity, const Transform& toWorld)
{
    bool inContext = false, inLeader = false, inLine = false, lineTipTaken = false;
    std::string raw;
    bool haveText = false;
    Vec3 location, direction{1, 0, 0}, normal{0, 0, 1};
    double height = 0.0;
    long long attachment = 1;
    std::vector<Vec3> tips;
    const auto& pairs = entity.pairs;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const Pair& pair = pairs[k];
        const auto point = [&] {
            Vec3 p{Coordinate(pair), 0, 0};
            for (size_t j = k + 1; j < pairs.size() && j <= k + 2; ++j) {
                if (pairs[j].code == pair.code + 10)
                    p.y = Coordinate(pairs[j]);
                else if (pairs[j].code == pair.code + 20)
                    p.z = Coordinate(pairs[j]);
            }
            return p;
        };
        if (!inContext) {
            if (pair.code == 300 && Text(pair) == "CONTEXT_DATA{")
                inContext = true;
            continue;
        }
        if (inLine) {
            if (pair.code == 305)
                inLine = false;
            else if (pair.code == 10 && !lineTipTaken)
                tips.push_back(point()), lineTipTaken = true;
            continue;
        }
        if (inLeader) {
            if (pair.code == 303)
                inLeader = false;
            else if (pair.code == 304 && Text(pair) == "LEADER_LINE{")
                inLine = true, lineTipTaken = false;
            continue;
        }
        switch (pair.code) {
        case 301: inContext = false; break;
        case 302: if (Text(pair) == "LEADER{") inLeader = true; break;
        case 304: raw += Text(pair), haveText = true; break;
        case 12: location = point(); break;
        case 13: direction = point(); break;
        case 11: normal = point(); break;
        case 41: height = Real(pair); break;
        case 171: attachment = Integer(pair); break;
        default: break;
        }
    }
    if (!haveText)
        return;
    std::string plain = text::PlainMText(m_context->Decode(raw), false, m_context->options);
    if (Blank(plain))
        return;
    Kept kept;
    Annotation& a = kept.annotation;
    a.source = AnnotationSource::MultiLeader;
    a.position = entity.position;
    const Vec3 anchor = toWorld.Apply(location);
    a.x = anchor.x;
    a.y = anchor.y;
    const Vec3 dir = Unit(direction, {1, 0, 0});
    const Vec3 up = Unit(Cross(Unit(normal, {0, 0, 1}), dir), {-dir.y, dir.x, 0});
    a.height = height * Length(toWorld.Linear(up));
    const auto [width, tall] = MTextSize(plain, height);
    const double x0 = attachment == 2 ? -width / 2 : attachment == 3 ? -width : 0.0;
    SetBox(a, toWorld, location, dir, up, x0, x0 + width, -tall, 0.0);
    for (const Vec3& tip : tips) {
        const Vec3 world = toWorld.Apply(tip);
        a.leaderTips.emplace_back(world.x, world.y);
    }
    a.text = std::move(plain);
    Keep(std::move(kept));
}

std::vector<Annotation> AnnotationCollector::Take()
{
    std::unordered_multimap<unsigned long long, size_t> byHandle;
    for (size_t k = 0; k < m_meta.size(); ++k)
        if (m_texts[k].source == AnnotationSource::MText && m_meta[k].handle != 0)
            byHandle.emplace(m_meta[k].handle, k);
    for (const PendingLeader& leader : m_leaders) {
        // The MTEXT of the same placement (a block placed twice holds both twice); one not yet
        // tied to a leader first.
        std::optional<size_t> found;
        const auto [from, to] = byHandle.equal_range(leader.annotation);
        for (auto it = from; it != to; ++it) {
            const Meta& meta = m_meta[it->second];
            if (!SameTransform(m_placements[meta.placement], leader.toWorld))
                continue;
            if (!found || (m_meta[*found].claimed && !meta.claimed) ||
                (m_meta[*found].claimed == meta.claimed && it->second < *found))
                found = it->second;
        }
        if (!found)
            continue;
        m_meta[*found].claimed = true;
        Annotation& a = m_texts[*found];
        a.source = AnnotationSource::Leader;
        a.leaderTips.push_back(leader.tip);
    }
    std::vector<Annotation> out = std::move(m_texts);
    m_texts.clear();
    m_meta.clear();
    m_placements.clear();
    m_leaders.clear();
    return out;
}

} // namespace dxf
