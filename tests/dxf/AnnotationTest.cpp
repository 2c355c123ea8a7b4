// The texts of the drawing (hole callouts): read from ezdxf's drawings in Shift_JIS, UTF-8 and
// binary, placed through blocks as ezdxf places them; the MTEXT codes and escapes as a table.

#include "dxf/Annotations.h"
#include "dxf/Circles.h"
#include "dxf/Outline.h"
#include "dxf/Walk.h"
#include "extract/DxfScanner.h"

#include "DxfText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* SourceName(dxf::AnnotationSource source)
{
    switch (source) {
    case dxf::AnnotationSource::Text: return "Text";
    case dxf::AnnotationSource::MText: return "MText";
    case dxf::AnnotationSource::Attrib: return "Attrib";
    case dxf::AnnotationSource::Dimension: return "Dimension";
    case dxf::AnnotationSource::Leader: return "Leader";
    case dxf::AnnotationSource::MultiLeader: return "MultiLeader";
    }
    return "?";
}

dxf::AnnotationOptions Decoding()
{
    dxf::AnnotationOptions options;
    options.decode = DecodeDrawingText;
    return options;
}

std::vector<dxf::Annotation> Collect(const std::string& bytes, const dxf::AnnotationOptions& options = Decoding(),
                                     const dxf::WalkOptions& walk = {})
{
    dxf::AnnotationCollector collector(bytes, options);
    dxf::WalkModelSpace(bytes, collector, walk);
    return collector.Take();
}

constexpr double kClose = 1e-6;

void ExpectLike(const std::vector<dxf::Annotation>& got, const std::string& jsonPath)
{
    QFile file(QString::fromStdString(jsonPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << jsonPath;
    const QJsonArray expected = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(got.size(), static_cast<size_t>(expected.size()));
    for (size_t k = 0; k < got.size(); ++k) {
        const QJsonObject e = expected[static_cast<qsizetype>(k)].toObject();
        const dxf::Annotation& a = got[k];
        SCOPED_TRACE("annotation " + std::to_string(k) + " at " + std::to_string(a.position) + ": " + a.text);
        EXPECT_EQ(SourceName(a.source), e["source"].toString().toStdString());
        EXPECT_EQ(a.text, e["text"].toString().toStdString());
        EXPECT_NEAR(a.x, e["x"].toDouble(), kClose);
        EXPECT_NEAR(a.y, e["y"].toDouble(), kClose);
        if (!e["height"].isNull()) {
            EXPECT_NEAR(a.height, e["height"].toDouble(), kClose);
        }
        // The box is estimated, but holds the anchor of a text of one line, however placed.
        if (a.text.find('\n') == std::string::npos) {
            EXPECT_LE(a.minX, a.x + kClose);
            EXPECT_GE(a.maxX, a.x - kClose);
            EXPECT_LE(a.minY, a.y + kClose);
            EXPECT_GE(a.maxY, a.y - kClose);
        }
        const QJsonArray tips = e["tips"].toArray();
        ASSERT_EQ(a.leaderTips.size(), static_cast<size_t>(tips.size()));
        for (size_t t = 0; t < a.leaderTips.size(); ++t) {
            EXPECT_NEAR(a.leaderTips[t].first, tips[static_cast<qsizetype>(t)].toArray()[0].toDouble(), kClose);
            EXPECT_NEAR(a.leaderTips[t].second, tips[static_cast<qsizetype>(t)].toArray()[1].toDouble(), kClose);
        }
        EXPECT_EQ(a.measuresCircle, !e["circle"].isNull());
        if (a.measuresCircle) {
            const QJsonArray circle = e["circle"].toArray();
            EXPECT_NEAR(a.centreX, circle[0].toDouble(), kClose);
            EXPECT_NEAR(a.centreY, circle[1].toDouble(), kClose);
            EXPECT_NEAR(a.measuredDiameter, circle[2].toDouble(), kClose);
        }
    }
}

// Counts the joins of its forks: whether the walk did read ahead.
class Joins : public dxf::EntityVisitor {
public:
    void ModelSpace(const dxf::Entity&, const dxf::Transform&) override {}
    std::unique_ptr<dxf::EntityVisitor> Fork() const override { return std::make_unique<Joins>(); }
    void Join(dxf::EntityVisitor&, size_t) override { ++count; }
    int count = 0;
};

} // namespace

class AnnotationFixture : public testing::TestWithParam<const char*> {};

TEST_P(AnnotationFixture, TextsWhereEzdxfPlacesThem)
{
    const std::string base = std::string(BORVANE_READER_FIXTURES "/") + GetParam();
    ExpectLike(Collect(ReadAll(base + ".dxf")), base + ".json");
}

// The helper may begin at any circle: what it reads is handed on at the lines the walk would name.
TEST_P(AnnotationFixture, ReadAheadFromAnyCircleAsOnOneThread)
{
    const std::string bytes = ReadAll(std::string(BORVANE_READER_FIXTURES "/") + GetParam() + ".dxf");
    if (bytes.starts_with(dxf::kBinarySentinel))
        GTEST_SKIP() << "a binary drawing is read on one thread";
    const std::vector<dxf::Annotation> alone = Collect(bytes);
    size_t last = std::string_view::npos;
    int starts = 0;
    for (size_t from = 1; from < bytes.size(); from += 97) {
        const size_t at = dxf::FindCircleFrom(bytes, from);
        if (at == std::string_view::npos || at == last)
            continue;
        last = at;
        ++starts;
        dxf::WalkOptions walk;
        walk.aheadFrom = 1;
        walk.aheadAt = at;
        const std::vector<dxf::Annotation> ahead = Collect(bytes, Decoding(), walk);
        ASSERT_EQ(ahead.size(), alone.size()) << "helper from byte " << at;
        for (size_t k = 0; k < ahead.size(); ++k) {
            ASSERT_EQ(ahead[k].text, alone[k].text) << "helper from byte " << at;
            ASSERT_EQ(ahead[k].position, alone[k].position) << "helper from byte " << at;
            ASSERT_EQ(ahead[k].leaderTips, alone[k].leaderTips) << "helper from byte " << at;
        }
    }
    EXPECT_GT(starts, 3);
}

INSTANTIATE_TEST_SUITE_P(Drawings, AnnotationFixture,
                         testing::Values("annot_r12", "annot_r2000", "annot_r2000_bin", "annot_r2018"));

// Read ahead on a helper thread beside the holes and the outline, the texts come as one
// thread reads them: in file order, each LEADER tied to its MTEXT across the join.
TEST(Annotations, ReadAheadBesideHolesAndOutline)
{
    std::string body;
    for (int k = 0; k < 400; ++k) {
        const std::string n = std::to_string(k);
        body += Dxf({"0", "CIRCLE", "10"}) + n + "\n" + Dxf({"20", "0", "40", "1"});
        if (k % 50 == 10) // the LEADER before the join, its MTEXT after it, and the other way round
            body += Dxf({"0", "LEADER", "340", "A1", "10"}) + n + "\n" + Dxf({"20", "-5"});
        if (k % 50 == 20)
            body += Dxf({"0", "TEXT", "10"}) + n + "\n" + Dxf({"20", "0", "40", "2.5", "1"}) + "T" + n + "\n";
        if (k == 300)
            body += Dxf({"0", "MTEXT", "5", "A1", "10", "1", "20", "2", "40", "2", "1", "M\\Pfar"});
    }
    const std::string bytes = Section("ENTITIES", body) + Dxf({"0", "EOF"});
    const std::vector<dxf::Annotation> alone = Collect(bytes);

    dxf::OutlineCollector outline;
    dxf::AnnotationCollector texts(bytes, Decoding());
    dxf::VisitorPair both(outline, texts);
    Joins joins;
    dxf::VisitorPair all(both, joins);
    dxf::HoleOptions options;
    options.alongside = &all;
    options.walk.aheadFrom = 1;
    options.walk.aheadAt = bytes.size() / 2;
    size_t holes = 0;
    dxf::ReadHoles(bytes, options, [&](const dxf::Hole&) { ++holes; });
    const std::vector<dxf::Annotation> ahead = texts.Take();

    EXPECT_EQ(joins.count, 1);
    EXPECT_EQ(holes, 400u);
    ASSERT_EQ(ahead.size(), alone.size());
    ASSERT_EQ(ahead.size(), 9u); // eight texts and the MTEXT, tied to the last of the leaders naming it
    for (size_t k = 0; k < ahead.size(); ++k) {
        EXPECT_EQ(ahead[k].text, alone[k].text);
        EXPECT_EQ(ahead[k].position, alone[k].position);
        EXPECT_EQ(ahead[k].leaderTips, alone[k].leaderTips);
    }
    EXPECT_EQ(ahead[6].text, "M\nfar");
    EXPECT_EQ(ahead[6].source, dxf::AnnotationSource::Leader);
    EXPECT_EQ(ahead[6].leaderTips.size(), 8u);
}

// One text of a drawing's encoding through the reader: header, then the entity.
std::string OneText(const char* version, const char* codePage, const std::string& type, const std::string& raw,
                    const std::string& style = "Standard")
{
    return Section("HEADER", Dxf({"9", "$ACADVER", "1", version, "9", "$DWGCODEPAGE", "3", codePage})) +
           Section("TABLES", Dxf({"0", "TABLE", "2", "STYLE", "0", "STYLE", "2", "GDT", "3", "gdt.shx", "0", "STYLE",
                                  "2", "Symbols", "3", "Arial.ttf", "4", "AIGDT.shx", "0", "ENDTAB"})) +
           Section("ENTITIES", Dxf({"0", type.c_str(), "7", style.c_str(), "10", "0", "20", "0", "40", "1", "1"}) + raw +
                                   "\n") +
           Dxf({"0", "EOF"});
}

TEST(Annotations, Encodings)
{
    struct Case {
        const char* what;
        const char* version;
        const char* codePage;
        const char* type;
        std::string raw;
        std::string expected;
        bool decoder = true;
    };
    // 表 in Shift_JIS: 0x95 0x5C, the second byte a backslash.
    const std::string hyo = "\x95\x5C";
    const Case cases[] = {
        {"Shift_JIS MTEXT, a trail byte no code", "AC1015", "ANSI_932", "MTEXT", hyo + "\\P" + hyo, "表\n表"},
        {"Shift_JIS TEXT", "AC1009", "ANSI_932", "TEXT", "M6" + hyo, "M6表"},
        {"UTF-8 from 2007 on, whatever the code page", "AC1021", "ANSI_932", "MTEXT", "\xE8\xA1\xA8\\P", "表\n"},
        {"\\U+ escapes in any version", "AC1015", "ANSI_1252", "TEXT", "\\U+8868\\U+2300", "表⌀"},
        {"\\M+1 escapes: Shift_JIS bytes", "AC1015", "ANSI_1252", "MTEXT", "\\M+1955C\\M+1835C", "表ソ"},
        {"no decoder: a lead byte takes its trail byte", "AC1015", "ANSI_932", "MTEXT", hyo + "P", "\uFFFDP", false},
        {"Latin-1", "AC1015", "ANSI_1252", "TEXT", "\xB1" "0.1", "±0.1"},
        {"invalid UTF-8", "AC1027", "ANSI_1252", "TEXT", "a\xFF" "b", "a\uFFFDb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dxf::AnnotationOptions options = c.decoder ? Decoding() : dxf::AnnotationOptions{};
        const auto got = Collect(OneText(c.version, c.codePage, c.type, c.raw), options);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, c.expected);
    }
}

TEST(Annotations, GdtFontsByStyleAndInline)
{
    const auto read = [](const std::string& type, const std::string& raw, const std::string& style) {
        const auto got = Collect(OneText("AC1015", "ANSI_1252", type, raw, style));
        return got.empty() ? std::string("(none)") : got[0].text;
    };
    EXPECT_EQ(read("TEXT", "n6.6 vw x", "GDT"), "⌀6.6 ⌴⌵ ↧");
    EXPECT_EQ(read("TEXT", "n6.6", "Symbols"), "⌀6.6"); // the big font
    EXPECT_EQ(read("TEXT", "n6.6", "Standard"), "n6.6");
    EXPECT_EQ(read("MTEXT", "n{\\Fgdt;n{\\fArial|b0;n}x}n", "Standard"), "n⌀n↧n");
    EXPECT_EQ(read("MTEXT", "n{\\fArial;n}", "GDT"), "⌀n");
}

TEST(Annotations, MTextCodesAsPlainText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a\\Pb", "a\nb"},
        {"\\A1;\\H2.5x;\\W0.8;\\Q15;\\T1.1;\\C1;\\c255;\\pxqc;text", "text"},
        {"{\\fArial|b1|i0|c0|p34;bold} \\Lunder\\l \\Oover\\o \\Kstrike\\k", "bold under over strike"},
        {"\\S1/2; \\S+0.1^-0.2; \\S3#4;", "1/2 +0.1/-0.2 3/4"},
        {"a\\~b \\\\ \\{x\\}", "a b \\ {x}"},
        {"%%c6 %%C6 %%d %%p %%% %%u%%o", "⌀6 ⌀6 ° ± % "},
        {"\\U+00D8\\U+2300 \\U+12", "Ø⌀ U+12"},
        {"one^Jtwo", "one\ntwo"},
        {"{{nested}}", "nested"},
        {"}}unbalanced{", "unbalanced"},
        {"\\Hcut", ""},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(dxf::text::PlainMText(raw, false), expected) << raw;
    // A single-line text shows MTEXT codes as they are; only escapes and %% codes count.
    EXPECT_EQ(dxf::text::PlainText("a\\Pb %%c5 \\U+00B0", false), "a\\Pb ⌀5 °");
}

TEST(Annotations, DimensionTextsAndWhatTheyMeasure)
{
    struct Case {
        const char* what;
        std::vector<const char*> pairs;
        std::string text; // "(none)": not handed on
        double diameter;
    };
    const Case cases[] = {
        {"diameter, measured value alone", {"70", "3", "10", "0", "20", "0", "15", "8", "25", "0"}, "⌀8", 8},
        {"diameter, override with <>", {"70", "35", "1", "4-<>THRU", "10", "0", "20", "0", "15", "6.6", "25", "0"},
         "4-⌀6.6THRU", 6.6},
        {"group 42 wins for the text", {"70", "3", "42", "10.00001", "10", "0", "20", "0", "15", "10", "25", "0"}, "⌀10",
         10},
        {"radius", {"70", "4", "1", "<>", "10", "5", "20", "5", "15", "8", "25", "9"}, "R5", 10},
        {"override without <>", {"70", "3", "1", "M6 tap", "10", "0", "20", "0", "15", "5", "25", "0"}, "M6 tap", 5},
        {"linear: not read", {"70", "0", "1", "<>", "10", "0", "20", "0"}, "(none)", 0},
        {"XDATA decimals override", {"70", "3", "10", "0", "20", "0", "15", "6.26", "25", "0", "1001", "ACAD", "1000",
                                     "DSTYLE", "1002", "{", "1070", "271", "1070", "1", "1002", "}"},
         "⌀6.3", 6.26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string entity = Dxf({"0", "DIMENSION"});
        for (const char* p : c.pairs)
            entity += std::string(p) + "\n";
        const std::string bytes =
            Section("TABLES", Dxf({"0", "TABLE", "2", "DIMSTYLE", "0", "DIMSTYLE", "2", "Standard", "78", "8", "271", "2",
                                   "140", "2.5", "40", "2", "0", "ENDTAB"})) +
            Section("ENTITIES", entity) + Dxf({"0", "EOF"});
        const auto got = Collect(bytes);
        ASSERT_EQ(got.empty() ? std::string("(none)") : got[0].text, c.text);
        if (got.empty())
            continue;
        EXPECT_TRUE(got[0].measuresCircle);
        EXPECT_NEAR(got[0].measuredDiameter, c.diameter, 1e-9);
        EXPECT_NEAR(got[0].height, 5.0, 1e-9); // DIMTXT x DIMSCALE
    }
}
