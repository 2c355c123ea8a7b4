// Reading the second half of the ENTITIES section on a helper thread must change nothing: for
// every drawing and every place the helper could begin at, the holes, their order, the skip
// counts and any error (kind, line, words) are those of the walk on one thread.

#include "dxf/Circles.h"
#include "dxf/DxfError.h"
#include "dxf/Outline.h"
#include "dxf/Tokenizer.h"
#include "dxf/Walk.h"
#include "tests/dxf/DxfText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every kind of entity the hole reader treats in its own way, around plain circles: arcs (one
// all the way round), a two-half-arc LWPOLYLINE, a POLYLINE sequence, a block reference, paper
// space by flag and by owner, a circle seen from below, a comment, and entities it passes over.
std::string Mixed(int copies)
{
    std::string out;
    for (int k = 0; k < copies; ++k) {
        const std::string n = std::to_string(k);
        out += "0\nCIRCLE\n5\n1" + n + "\n330\n1F\n8\n0\n10\n" + n + ".5\n20\n2\n30\n0\n40\n1.25\n";
        out += Dxf({"0", "ARC", "10", "3", "20", "4", "40", "2", "50", "10", "51", "100"});
        out += Dxf({"0", "LINE", "10", "0", "20", "0", "11", "5", "21", "5"});
        out += Dxf({"0", "ARC", "10", "7", "20", "8", "40", "1", "50", "30", "51", "390"});
        out += Dxf({"0", "LWPOLYLINE", "90", "2", "70", "1", "10", "10", "20", "2", "42", "1", "10", "12", "20", "2",
                      "42", "1"});
        out += Dxf({"0", "POLYLINE", "66", "1", "70", "1", "0", "VERTEX", "10", "20", "20", "5", "42", "-1", "0",
                      "VERTEX", "10", "22", "20", "5", "42", "-1", "0", "SEQEND"});
        out += Dxf({"999", "a comment between entities", "0", "INSERT", "2", "B", "10", "100", "20", "0"});
        out += Dxf({"0", "CIRCLE", "67", "1", "10", "1", "20", "1", "40", "1"});
        out += Dxf({"0", "CIRCLE", "330", "1B", "10", "1", "20", "1", "40", "1"});
        out += Dxf({"0", "CIRCLE", "10", "5", "20", "6", "40", "0.5", "230", "-1"});
        out += Dxf({"0", "TEXT", "1", "CIRCLE", "10", "0", "20", "0"});
        out += Dxf({"0", "CIRCLE", "10", "-3", "20", "9", "40", "0"});
    }
    return out;
}

const std::string kTables = Section(
    "TABLES", Dxf({"0", "TABLE", "2", "BLOCK_RECORD", "0", "BLOCK_RECORD", "5", "1F", "2", "*Model_Space", "0",
                     "BLOCK_RECORD", "5", "1B", "2", "*Paper_Space", "0", "ENDTAB"}));
const std::string kBlocks =
    Section("BLOCKS", Dxf({"0", "BLOCK", "2", "B", "10", "0", "20", "0", "0", "CIRCLE", "10", "1", "20", "1", "40",
                             "0.75", "0", "ENDBLK"}));
const std::string kObjects = Section("OBJECTS", Dxf({"0", "DICTIONARY", "5", "C", "0", "CIRCLE", "3", "not one"}));

struct Drawing {
    const char* name;
    std::string bytes;
};

std::string WithLineEnds(const std::string& lf, const char* end)
{
    std::string out;
    for (const char c : lf) {
        if (c == '\n')
            out += end;
        else
            out += c;
    }
    return out;
}

std::vector<Drawing> Drawings()
{
    const std::string whole = kTables + kBlocks + Section("ENTITIES", Mixed(3)) + kObjects + Dxf({"0", "EOF"});
    std::string spaced; // codes right-aligned, values with blanks after them
    {
        std::istringstream in(whole);
        std::string line;
        bool code = true;
        while (std::getline(in, line)) {
            spaced += code ? std::string(line.size() < 3 ? 3 - line.size() : 0, ' ') + line : line + "  ";
            spaced += "\r\n";
            code = !code;
        }
    }
    const std::string late = Mixed(2);
    return {
        {"SectionsLf", whole},
        {"SectionsCrLfAndBlanks", spaced},
        {"SectionsCrOnly", WithLineEnds(whole, "\r")},
        {"BareEntityList", Mixed(3)},
        {"Headless", Dxf({"2", "ENTITIES"}) + Mixed(3) + Dxf({"0", "ENDSEC", "0", "EOF"})},
        {"BlocksAfterTheEntities", kTables + Section("ENTITIES", Mixed(3)) + kBlocks + Dxf({"0", "EOF"})},
        {"TwoEntitiesSections", kTables + kBlocks + Section("ENTITIES", Mixed(1)) +
                                    Section("TABLES", Dxf({"0", "TABLE", "2", "BLOCK_RECORD", "0", "BLOCK_RECORD", "5",
                                                             "1F", "2", "*Paper_Space1", "0", "ENDTAB"})) +
                                    Section("ENTITIES", Mixed(2)) + Dxf({"0", "EOF"})},
        {"BadNumberLate", kBlocks + Section("ENTITIES", late + Dxf({"0", "CIRCLE", "10", "1.2.3", "20", "0", "40", "1"}) +
                                                            Mixed(1)) + Dxf({"0", "EOF"})},
        {"MissingRadiusLate", kBlocks + Section("ENTITIES", late + Dxf({"0", "CIRCLE", "10", "1", "20", "0"}) + Mixed(1)) +
                                  Dxf({"0", "EOF"})},
        {"BadGroupCodeLate", kBlocks + Section("ENTITIES", late + Dxf({"0", "CIRCLE", "1O", "1", "20", "0", "40", "1"}) +
                                                               Mixed(1)) + Dxf({"0", "EOF"})},
        {"SectionNeverClosed", kBlocks + Dxf({"0", "SECTION", "2", "ENTITIES"}) + Mixed(2)},
        {"CutOffAfterACode", kBlocks + Dxf({"0", "SECTION", "2", "ENTITIES"}) + Mixed(2) + "0\nCIRCLE\n10\n1\n40\n"},
        {"BlankLinesAtTheEnd", Section("ENTITIES", Mixed(2)) + Dxf({"0", "EOF"}) + "\n\n  \n"},
    };
}

// Every place a helper can begin at: from any byte, it begins at the next circle or arc.
std::vector<size_t> Starts(const std::string& bytes)
{
    std::vector<size_t> starts;
    for (size_t from = 1; from < bytes.size(); ++from) {
        const size_t at = dxf::FindCircleFrom(bytes, from);
        if (at != std::string_view::npos && (starts.empty() || starts.back() != at))
            starts.push_back(at);
    }
    return starts;
}

struct Reading {
    std::vector<dxf::Hole> holes;
    dxf::SkippedCircles skipped;
    std::string error;
    dxf::Outline outline;
};

// A sink whose fork takes the helper's holes on the helper's thread, handed over at the join.
struct ForkingSink : dxf::HoleSink {
    explicit ForkingSink(std::vector<dxf::Hole>& into) : holes(&into) {}
    void Take(const dxf::Hole& hole) override { holes->push_back(hole); }
    std::unique_ptr<dxf::HoleSink> Fork() const override
    {
        auto fork = std::make_unique<ForkingSink>(*this);
        fork->holes = &fork->own;
        return fork;
    }
    void Join(dxf::HoleSink& other) override
    {
        const auto& fork = static_cast<ForkingSink&>(other);
        holes->insert(holes->end(), fork.own.begin(), fork.own.end());
    }
    std::vector<dxf::Hole>* holes;
    std::vector<dxf::Hole> own;
};

// outlinePoints: 0 reads no outline alongside, else the outline's point budget. forking: the
// holes go to a sink that forks for the helper, else to a plain function.
Reading Read(const std::string& bytes, dxf::HoleOptions options, size_t aheadAt, size_t outlinePoints = 0,
             bool forking = false)
{
    options.walk.aheadFrom = aheadAt == 0 ? 0 : 1;
    options.walk.aheadAt = aheadAt;
    dxf::OutlineOptions outlineOptions;
    outlineOptions.maxPoints = outlinePoints;
    outlineOptions.segmentsPerTurn = 8;
    dxf::OutlineCollector outline(outlineOptions);
    if (outlinePoints > 0)
        options.alongside = &outline;
    Reading r;
    try {
        ForkingSink sink(r.holes);
        r.skipped = forking ? dxf::ReadHoles(bytes, options, sink)
                            : dxf::ReadHoles(bytes, options, [&](const dxf::Hole& h) { r.holes.push_back(h); });
    } catch (const dxf::DxfError& e) {
        r.error = std::to_string(static_cast<int>(e.kind())) + " " + e.what();
    }
    r.outline = outline.Take();
    return r;
}

std::string Shown(const Reading& r)
{
    std::ostringstream out;
    out.precision(17);
    for (const dxf::Hole& h : r.holes)
        out << "(" << h.x << "," << h.y << " r" << h.radius << (h.arc ? " arc " : " ") << h.start << "+" << h.sweep
            << ")";
    const dxf::SkippedCircles& s = r.skipped;
    out << " skipped " << s.ellipses << "/" << s.tilted << "/" << s.paperSpace << "/" << s.nonPositiveRadius << "/"
        << s.arcs << "/" << s.missingBlocks << " error " << r.error << " outline";
    for (const auto& polyline : r.outline.polylines) {
        out << " [";
        for (const auto& [x, y] : polyline)
            out << x << " " << y << ";";
        out << "]";
    }
    out << " " << r.outline.points << (r.outline.truncated ? " cut" : "");
    return out.str();
}

TEST(ReadingAhead, HoleReaderGivesWhatOneThreadGivesFromEveryStartingPlace)
{
    struct Mode {
        const char* name;
        bool arcs, allArcs;
        size_t outlinePoints;
        bool forking = false;
    };
    for (const Drawing& drawing : Drawings()) {
        for (const Mode mode : {Mode{"circles", false, false, 0}, Mode{"arcs", true, true, 0},
                                Mode{"all arcs", false, true, 0}, Mode{"with the outline", false, false, 1'000'000},
                                Mode{"with an outline cut short", true, false, 40},
                                Mode{"circles, a sink that forks", false, false, 0, true},
                                Mode{"all arcs with the outline, a sink that forks", false, true, 1'000'000, true}}) {
            SCOPED_TRACE(std::string(drawing.name) + ", " + mode.name);
            dxf::HoleOptions options;
            options.arcs = mode.arcs;
            options.allArcs = mode.allArcs;
            const std::string alone = Shown(Read(drawing.bytes, options, 0, mode.outlinePoints));
            if (mode.outlinePoints == 40 && std::string(drawing.name).starts_with("Sections")) {
                EXPECT_NE(alone.find(" cut"), std::string::npos) << "the budget does not run out: " << alone;
            }
            for (const size_t at : Starts(drawing.bytes)) {
                const std::string ahead = Shown(Read(drawing.bytes, options, at, mode.outlinePoints, mode.forking));
                if (ahead != alone) {
                    ADD_FAILURE() << "helper from byte " << at << ":\n  " << ahead << "\none thread:\n  " << alone;
                    break;
                }
            }
        }
    }
}

// The drawings ezdxf writes (three releases: blocks, arrays, mirrored and rotated references,
// extrusion -Z, polylines, the outline's curves) and the hand-made ones, from every place.
TEST(ReadingAhead, EzdxfAndHandMadeDrawingsReadAsOnOneThread)
{
    int drawings = 0;
    for (const std::string& dir : {std::string(BORVANE_READER_FIXTURES), std::string(BORVANE_SOURCE_DIR "/tests/fixtures/dxf"),
                                  std::string(BORVANE_SOURCE_DIR "/examples")}) {
        for (const auto& file : std::filesystem::directory_iterator(dir)) {
            if (file.path().extension() != ".dxf")
                continue;
            std::ifstream in(file.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.starts_with(dxf::kBinarySentinel))
                continue; // a binary drawing is read on one thread
            ++drawings;
            SCOPED_TRACE(file.path().string());
            dxf::HoleOptions options;
            options.allArcs = true;
            const std::string alone = Shown(Read(bytes, options, 0, 1'000'000));
            for (const size_t at : Starts(bytes)) {
                const std::string ahead = Shown(Read(bytes, options, at, 1'000'000));
                if (ahead != alone) {
                    ADD_FAILURE() << "helper from byte " << at << ":\n  " << ahead << "\none thread:\n  " << alone;
                    break;
                }
            }
        }
    }
    EXPECT_GE(drawings, 6);
}

// Every entity as the walk hands it on; the helper's are joined in.
class Recorder : public dxf::EntityVisitor {
public:
    void ModelSpace(const dxf::Entity& entity, const dxf::Transform& toWorld) override
    {
        const dxf::Pair* x = entity.Find(10);
        seen.push_back(std::string(entity.type) + " " + (x ? std::string(x->value) : "-") +
                       (toWorld.identity ? "" : " placed"));
        if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void PaperSpace(const dxf::Entity& entity) override { seen.push_back("paper " + std::string(entity.type)); }
    std::unique_ptr<dxf::EntityVisitor> Fork() const override
    {
        auto ahead = std::make_unique<Recorder>();
        ahead->slow = slowAhead;
        return ahead;
    }
    void Join(dxf::EntityVisitor& other, size_t) override
    {
        auto& ahead = static_cast<Recorder&>(other);
        seen.insert(seen.end(), ahead.seen.begin(), ahead.seen.end());
        ++joins;
    }

    std::vector<std::string> seen;
    int joins = 0;
    bool slow = false, slowAhead = false;
};

TEST(ReadingAhead, WalkJoinsTheHelperWhereverItCanBeginAndHandsOnTheSameEntities)
{
    for (const Drawing& drawing : Drawings()) {
        if (std::string(drawing.name).find("Late") != std::string::npos)
            continue; // the walk stops at the error; the hole reader's test covers those
        SCOPED_TRACE(drawing.name);
        Recorder alone;
        dxf::WalkOptions one;
        one.aheadFrom = 0;
        std::string aloneError;
        try {
            dxf::WalkModelSpace(drawing.bytes, alone, one);
        } catch (const dxf::DxfError& e) {
            aloneError = e.what();
        }
        size_t joined = 0;
        const std::vector<size_t> starts = Starts(drawing.bytes);
        for (const size_t at : starts) {
            Recorder both;
            dxf::WalkOptions options;
            options.aheadFrom = 1;
            options.aheadAt = at;
            std::string error;
            try {
                dxf::WalkModelSpace(drawing.bytes, both, options);
            } catch (const dxf::DxfError& e) {
                error = e.what();
            }
            ASSERT_EQ(both.seen, alone.seen) << "helper from byte " << at;
            ASSERT_EQ(error, aloneError) << "helper from byte " << at;
            joined += static_cast<size_t>(both.joins);
        }
        // The helper's work is taken over, not passed over as useless: from every place where
        // the blocks come first; elsewhere up to the first reference, which sends the walk on
        // to look for its block.
        if (std::string(drawing.name).starts_with("Sections")) {
            // Every circle and arc of the ENTITIES section but its first entity (a helper
            // begins after the place where the walk is).
            const size_t begin = drawing.bytes.find("ENTITIES"), end = drawing.bytes.find("ENDSEC", begin);
            const auto inside = std::count_if(starts.begin(), starts.end(), [&](size_t at) { return at > begin && at < end; });
            EXPECT_EQ(joined, static_cast<size_t>(inside) - 1);
        } else {
            EXPECT_GT(joined, 0u);
        }
    }
}

TEST(ReadingAhead, StartingPlaceIsAPairBoundaryOfACircleOrAnArc)
{
    const std::string bytes = Section("ENTITIES", Mixed(2)) + Dxf({"0", "EOF"});
    for (size_t from = 1; from < bytes.size(); ++from) {
        const size_t at = dxf::FindCircleFrom(bytes, from);
        if (at == std::string_view::npos)
            continue;
        ASSERT_GE(at, from);
        const std::string_view there = std::string_view(bytes).substr(at);
        ASSERT_TRUE(there.starts_with("0\nCIRCLE\n") || there.starts_with("0\nARC\n")) << "from " << from;
    }
    // The value "0" of a layer followed by the value "CIRCLE" of a text is no pair.
    const std::string tricky = Dxf({"0", "TEXT", "8", "0", "1", "CIRCLE", "0", "LINE", "0", "CIRCLE", "10", "1"});
    EXPECT_EQ(dxf::FindCircleFrom(tricky, 5), tricky.find("0\nCIRCLE\n10"));
    EXPECT_EQ(dxf::FindCircleFrom(Dxf({"0", "LINE", "8", "0"}), 3), std::string_view::npos);
    EXPECT_EQ(dxf::FindCircleFrom(std::string(dxf::kBinarySentinel) + "xxxx", 4), std::string_view::npos);
}

TEST(ReadingAhead, StopAskedWhileTheWalkWaitsForTheHelperEndsTheWalk)
{
    std::string circles;
    for (int k = 0; k < 400; ++k)
        circles += Dxf({"0", "CIRCLE", "10", "1", "20", "2", "40", "3"});
    const std::string bytes = Section("ENTITIES", circles) + Dxf({"0", "EOF"});
    Recorder visitor;
    visitor.slowAhead = true; // the helper takes a millisecond an entity: the walk waits for it
    dxf::WalkOptions options;
    options.aheadFrom = 1;
    options.aheadAt = bytes.size() / 10;
    options.progress = [](double) { return false; };
    EXPECT_THROW(dxf::WalkModelSpace(bytes, visitor, options), dxf::WalkCancelled);
    EXPECT_EQ(visitor.joins, 0);
}

} // namespace
