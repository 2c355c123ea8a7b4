#pragma once

#include "dxf/Walk.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dxf {

enum class AnnotationSource { Text, MText, Attrib, Dimension, Leader, MultiLeader };

// One text of the model space as the drawing shows it, for reading hole callouts.
struct Annotation {
    AnnotationSource source = AnnotationSource::Text;
    std::string text;      // UTF-8, formatting codes removed; lines of an MTEXT joined with '\n'
    double x = 0, y = 0;   // world insertion / anchor point of the text
    double height = 0;     // world text height (0 when unknown)
    double minX = 0, minY = 0, maxX = 0, maxY = 0; // world box around the text, estimated (to about a character)
    std::vector<std::pair<double, double>> leaderTips; // world arrow tips: LEADER's first vertex;
                                                       // MULTILEADER each leader line's first point
    bool measuresCircle = false; // a diameter or radius DIMENSION
    double centreX = 0, centreY = 0, measuredDiameter = 0; // world, of the circle it measures
    size_t position = 0;         // line (ASCII) or byte offset (binary) of the entity in the file
};

struct AnnotationOptions {
    // Turns bytes of a legacy code page ("ANSI_932", "ANSI_1252", ... as $DWGCODEPAGE names it) into
    // UTF-8. Without it such bytes are kept only where they are ASCII. Called from the walk's
    // helper thread too.
    std::function<std::string(std::string_view bytes, std::string_view codePage)> decode;
    // The drawing's bytes are UTF-8 whatever its header says (the caller decoded the file).
    bool utf8 = false;
    // An empty list to keep the texts in, reserved by a caller that knows how many the drawing
    // can hold, so that it never moves while it fills; the collector's own grows as texts come.
    // Called once by the collector, and once by each fork on the walk's helper thread.
    std::function<std::vector<Annotation>()> storage;
};

// How a drawing's texts are encoded, by its header: UTF-8 from AC1021 (2007) on, else the code
// page $DWGCODEPAGE names ("ANSI_1252" when it names none). Never throws: bytes that are no
// drawing give the default.
struct TextEncoding {
    bool utf8 = false;
    std::string codePage = "ANSI_1252";
};
TextEncoding ReadTextEncoding(std::string_view bytes);

// What a text's bytes need before they are read: the drawing's encoding and its text styles.
struct TextContext;

// Collects the texts of the model space during a walk: TEXT, MTEXT, ATTRIB (invisible ones
// left out), diameter and radius DIMENSION, LEADER with its MTEXT, MULTILEADER with MTEXT
// content. The drawing's bytes are read once more up to its BLOCKS or ENTITIES section for the
// header ($ACADVER, $DWGCODEPAGE) and the STYLE and DIMSTYLE tables. Give it to the walk as a
// visitor, or alongside the holes (HoleOptions::alongside; VisitorPair for more than one).
class AnnotationCollector : public EntityVisitor {
public:
    // Throws DxfError as the reader does.
    AnnotationCollector(std::string_view bytes, const AnnotationOptions& options = {});
    ~AnnotationCollector() override;

    void ModelSpace(const Entity& entity, const Transform& toWorld) override;
    std::unique_ptr<EntityVisitor> Fork() const override;
    void Join(EntityVisitor& ahead, size_t line) override;
    bool Idle() const override { return true; }

    // The texts in walk order, each LEADER's MTEXT tied to it. Once, after the walk.
    std::vector<Annotation> Take();

private:
    explicit AnnotationCollector(std::shared_ptr<const TextContext> context);
    struct Kept;
    struct Meta;
    struct PendingLeader;
    void Keep(Kept&& kept);
    void ReadText(const Entity& entity, const Transform& toWorld, bool attrib);
    void ReadMText(const Entity& entity, const Transform& toWorld);
    void ReadDimension(const Entity& entity, const Transform& toWorld);
    void ReadLeader(const Entity& entity, const Transform& toWorld);
    void ReadMultiLeader(const Entity& entity, const Transform& toWorld);

    std::shared_ptr<const TextContext> m_context;
    // The texts as they are read, and beside each what ties an MTEXT to its leader, so that a
    // hundred thousand texts are handed on without being copied again.
    std::vector<Annotation> m_texts;
    std::vector<Meta> m_meta;
    std::vector<Transform> m_placements; // of the MTEXTs a leader may name
    std::vector<PendingLeader> m_leaders;
};

// The parts of reading a text, for tests and for the callers' decode fallbacks.
namespace text {
// Bytes of a code page with only their ASCII kept: every other character (for the double-byte
// code pages 932, 936, 949, 950 and 1361 a lead byte with its trail byte) becomes U+FFFD.
std::string AsciiOnly(std::string_view bytes, std::string_view codePage);
// "\U+XXXX" and "\M+nXXXX" escapes and %% codes of a single-line text (TEXT, ATTRIB) in UTF-8;
// gdt: the text's style is a GD&T font. decode: as AnnotationOptions::decode, may be empty.
std::string PlainText(std::string_view utf8, bool gdt, const AnnotationOptions& options = {});
// An MTEXT's content in UTF-8 without its formatting codes; gdt: its style is a GD&T font.
std::string PlainMText(std::string_view utf8, bool gdt, const AnnotationOptions& options = {});
// Whether a font file (a text style's 3 or 4, or an MTEXT \f/\F name) is a GD&T symbol font.
bool IsGdtFont(std::string_view font);
} // namespace text

} // namespace dxf
