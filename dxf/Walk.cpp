#include "dxf/Walk.h"

#include "dxf/ReadAhead.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dxf {

namespace {

bool StartsNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Block names are compared without regard to case, as CAD programs do.
std::string Key(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

bool IsModelSpaceBlock(std::string_view name)
{
    return EqualsNoCase(name, "*Model_Space") || EqualsNoCase(name, "$MODEL_SPACE");
}

bool IsPaperSpaceBlock(std::string_view name)
{
    return StartsNoCase(name, "*Paper_Space") || StartsNoCase(name, "$PAPER_SPACE");
}

bool IsReference(std::string_view type)
{
    return EqualsNoCase(type, "INSERT") || EqualsNoCase(type, "MINSERT");
}

// Counts of placed entities saturate rather than wrap: nested arrays multiply without bound.
constexpr unsigned long long kCountMax = std::numeric_limits<unsigned long long>::max();

unsigned long long SaturatingProduct(unsigned long long a, unsigned long long b)
{
    return a != 0 && b > kCountMax / a ? kCountMax : a * b;
}

unsigned long long SaturatingSum(unsigned long long a, unsigned long long b)
{
    return b > kCountMax - a ? kCountMax : a + b;
}

// The cells of a reference's array (MINSERT columns x rows), each count at least 1.
unsigned long long Cells(long long columns, long long rows)
{
    return SaturatingProduct(static_cast<unsigned long long>(std::max<long long>(columns, 1)),
                             static_cast<unsigned long long>(std::max<long long>(rows, 1)));
}

std::string CountText(unsigned long long count)
{
    return count == kCountMax ? "more than " + std::to_string(count - 1) : std::to_string(count);
}

// The walk asks its progress callback once per this many entities: often enough for a bar and
// a cancel button, too seldom to cost time.
constexpr unsigned long long kProgressStep = 65536;

struct StoredEntity {
    std::string_view type;
    size_t begin = 0, end = 0; // range of the block's pairs
    size_t position = 0;
};

struct Block {
    std::string_view name;
    Vec3 base;
    std::vector<Pair> pairs;
    std::vector<StoredEntity> entities;
};

class Walker {
public:
    Walker(std::string_view bytes, EntityVisitor& visitor, const WalkOptions& options)
        : m_bytes(bytes), m_tokens(bytes), m_visitor(visitor), m_options(options), m_size(bytes.size())
    {
    }
    void Run();

private:
    enum class Section { None, Tables, Blocks, Entities, Other };
    enum class Space { Model, Paper, Block };

    bool ReadPair();
    void ReadEntityBody(std::vector<Pair>& into);
    void Dispatch(const Entity& entity, Space space);
    bool InPaperSpace(const Entity& entity) const;
    void Expand(const Entity& insert, const Transform& parent, int depth);
    Entity View(const Block& block, const StoredEntity& stored) const;
    void CheckNesting(const Block& block, size_t position, int depth, const std::vector<const Block*>& chain) const;
    unsigned long long ExpandedSize(const Block& block, int depth);
    // One entity of work (read, placed, or an empty cell): now and then the progress is told.
    void Tick()
    {
        if (++m_work == m_nextReport)
            Report();
    }
    void Report();
    void StartReadingAhead();
    bool MeetReadAhead(const Pair& head);
    [[noreturn]] void FailAt(ErrorKind kind, size_t position, const std::string& message) const
    {
        throw DxfError(kind, m_tokens.Binary(), position, message);
    }

    std::string_view m_bytes;
    Tokenizer m_tokens;
    EntityVisitor& m_visitor;
    WalkOptions m_options;
    Pair m_pair;
    bool m_havePair = false;

    std::unordered_map<std::string, Block> m_blocks;
    std::unordered_set<unsigned long long> m_paperHandles;
    std::vector<Pair> m_entityPairs; // the entity being read, reused
    std::vector<const Block*> m_stack; // the blocks being expanded, for cycles
    unsigned long long m_placed = 0;   // entities and cells placed through references so far
    // Per block, what one cell of a reference to it places (see ExpandedSize); the blocks
    // being sized, for cycles.
    std::unordered_map<const Block*, unsigned long long> m_sizes;
    std::vector<const Block*> m_sizing;
    // Progress: the entities read and placed so far, the byte offset of the entity being read,
    // and for a model-space reference being expanded, its expanded size and the work before it.
    size_t m_size;
    unsigned long long m_work = 0;
    unsigned long long m_nextReport = kProgressStep;
    size_t m_offset = 0;
    unsigned long long m_referenceSize = 0, m_workBeforeReference = 0;
    double m_reported = 0.0;
    bool m_blocksRead = false;   // a BLOCKS section has been read whole
    bool m_emit = true;          // hand entities on (off while the blocks after a reference are looked for)
    bool m_collectBlocks = true; // store block definitions (off on the second pass)
    bool m_deferred = false;
    Pair m_resume;               // the reference that waits for blocks defined after it
    Section m_resumeSection = Section::None;
    Space m_resumeSpace = Space::Model;
    // The later part of the ENTITIES section being read on a helper thread, if it is. Last,
    // so that it is stopped before anything else of the walk goes.
    std::unique_ptr<ReadAhead> m_ahead;
};

bool Walker::ReadPair()
{
    m_havePair = m_tokens.Next(m_pair);
    return m_havePair;
}

// The pairs after an entity's 0 pair up to the next 0 pair, which is left as the current pair.
void Walker::ReadEntityBody(std::vector<Pair>& into)
{
    while (ReadPair() && m_pair.code != 0)
        into.push_back(m_pair);
}

bool Walker::InPaperSpace(const Entity& entity) const
{
    return dxf::InPaperSpace(entity, m_paperHandles);
}

// On entering the ENTITIES section (its first pair is the current one): when enough of the
// drawing lies ahead, a helper thread reads the later part from its first circle on.
void Walker::StartReadingAhead()
{
    if (m_ahead || !m_havePair || m_tokens.Binary() || !m_emit || m_deferred || !m_collectBlocks ||
        m_options.aheadFrom == 0)
        return;
    const size_t here = m_pair.offset;
    if (here >= m_size || m_size - here < m_options.aheadFrom)
        return;
    // Both read at the same pace, and the helper's holes are taken over at the join in large
    // chunks: each takes half the bytes, so that both end at about the same time.
    const size_t from = m_options.aheadAt != 0 ? m_options.aheadAt : here + (m_size - here) / 2;
    if (from <= here)
        return;
    const size_t start = FindCircleFrom(m_bytes, from);
    if (start == std::string_view::npos)
        return;
    std::unique_ptr<EntityVisitor> forked = m_visitor.Fork();
    if (!forked)
        return;
    m_ahead = std::make_unique<ReadAhead>(m_bytes, start, std::move(forked), m_paperHandles);
    if (!m_ahead->Start())
        m_ahead.reset();
}

// The walk has come to the helper's first entity at the top of the ENTITIES section: takes
// over what the helper read and goes on where it stopped. False when the helper gave up.
bool Walker::MeetReadAhead(const Pair& head)
{
    const unsigned long long workBefore = m_work;
    const bool whole = m_ahead->Finish([&](size_t offset, unsigned long long read) {
        m_offset = offset;
        m_work = workBefore + read;
        Report();
    });
    m_work = workBefore;
    if (!whole)
        return false;
    m_visitor.Join(m_ahead->Visitor(), head.line);
    m_work += m_ahead->Entities();
    m_nextReport = m_work + kProgressStep;
    Pair resume;
    resume.offset = m_ahead->StopOffset();
    resume.line = m_ahead->StopLine() == 0 ? head.line : head.line + m_ahead->StopLine() - 1;
    m_tokens.Rewind(resume);
    m_ahead.reset();
    return true;
}

void Walker::Dispatch(const Entity& entity, Space space)
{
    if (!m_emit)
        return;
    if (space == Space::Paper || InPaperSpace(entity)) {
        m_visitor.PaperSpace(entity);
        return;
    }
    if (IsReference(entity.type)) {
        Expand(entity, Transform{}, 0);
        return;
    }
    m_visitor.ModelSpace(entity, Transform{});
}

Entity Walker::View(const Block& block, const StoredEntity& stored) const
{
    Entity entity;
    entity.type = stored.type;
    entity.pairs = std::span<const Pair>(block.pairs).subspan(stored.begin, stored.end - stored.begin);
    entity.position = stored.position;
    entity.binary = m_tokens.Binary();
    entity.block = block.name;
    return entity;
}

// A reference at position to block, expanded at depth, under the blocks of chain.
void Walker::CheckNesting(const Block& block, size_t position, int depth, const std::vector<const Block*>& chain) const
{
    if (std::find(chain.begin(), chain.end(), &block) != chain.end()) {
        std::string names;
        for (const Block* b : chain)
            names += std::string(b->name) + " > ";
        FailAt(ErrorKind::BlockCycle, position,
               "the block \"" + std::string(block.name) + "\" inserts itself (" + names + std::string(block.name) + ")");
    }
    if (depth >= m_options.maxDepth)
        FailAt(ErrorKind::TooDeep, position,
               "block references are nested more than " + std::to_string(m_options.maxDepth) + " deep at the block \"" +
                   std::string(block.name) + "\"");
}

// What one cell of a reference to block places, counted as Expand counts it: each of its
// entities (at least one), and for each nested reference its cells times the size of its
// block. Sized once per block, from a reference at depth; cycles and nesting too deep are
// refused here already, as the walk would refuse them.
unsigned long long Walker::ExpandedSize(const Block& block, int depth)
{
    if (const auto known = m_sizes.find(&block); known != m_sizes.end())
        return known->second;
    m_sizing.push_back(&block);
    unsigned long long size = std::max<unsigned long long>(block.entities.size(), 1);
    for (const StoredEntity& stored : block.entities) {
        if (!IsReference(stored.type))
            continue;
        const Entity reference = View(block, stored);
        std::string_view name;
        long long columns = 1, rows = 1;
        for (const Pair& pair : reference.pairs) {
            if (pair.code == 2)
                name = pair.value;
            else if (pair.code == 70)
                columns = Integer(pair);
            else if (pair.code == 71)
                rows = Integer(pair);
        }
        const auto found = m_blocks.find(Key(name));
        if (found == m_blocks.end())
            continue; // places nothing; the walk counts it as missing
        const Block& child = found->second;
        CheckNesting(child, reference.position, depth + 1, m_sizing);
        size = SaturatingSum(size, SaturatingProduct(Cells(columns, rows), ExpandedSize(child, depth + 1)));
    }
    m_sizing.pop_back();
    m_sizes.emplace(&block, size);
    return size;
}

void Walker::Expand(const Entity& insert, const Transform& parent, int depth)
{
    std::string_view name;
    Vec3 insertion, scale{1, 1, 1}, extrusion{0, 0, 1};
    double rotation = 0.0, columnSpacing = 0.0, rowSpacing = 0.0;
    long long columns = 1, rows = 1;
    for (const Pair& pair : insert.pairs) {
        switch (pair.code) {
        case 2: name = pair.value; break;
        case 10: insertion.x = Coordinate(pair); break;
        case 20: insertion.y = Coordinate(pair); break;
        case 30: insertion.z = Coordinate(pair); break;
        case 41: scale.x = Coordinate(pair); break;
        case 42: scale.y = Coordinate(pair); break;
        case 43: scale.z = Coordinate(pair); break;
        case 44: columnSpacing = Coordinate(pair); break;
        case 45: rowSpacing = Coordinate(pair); break;
        case 50: rotation = Real(pair); break;
        case 70: columns = Integer(pair); break;
        case 71: rows = Integer(pair); break;
        case 210: extrusion.x = Real(pair); break;
        case 220: extrusion.y = Real(pair); break;
        case 230: extrusion.z = Real(pair); break;
        default: break;
        }
    }
    const auto found = m_blocks.find(Key(name));
    if (found == m_blocks.end()) {
        if (!m_blocksRead && !m_deferred && depth == 0) {
            // The blocks come after the entities in this drawing: read on for them without
            // handing anything on, and come back here once they are known.
            m_deferred = true;
            m_emit = false;
            return;
        }
        m_visitor.MissingBlock(name, insert.position);
        return;
    }
    const Block& block = found->second;
    CheckNesting(block, insert.position, depth, m_stack);
    const unsigned long long cells = Cells(columns, rows);
    columns = std::max<long long>(columns, 1);
    rows = std::max<long long>(rows, 1);
    const unsigned long long left = m_options.maxPlaced - std::min(m_placed, m_options.maxPlaced);
    if (depth == 0) {
        // Refused before any work: nested arrays multiply, and a few hundred bytes could
        // otherwise hold the reader for minutes before the count below runs out.
        const unsigned long long each = ExpandedSize(block, depth);
        const unsigned long long expanded = SaturatingProduct(cells, each);
        if (expanded > left)
            FailAt(ErrorKind::TooMany, insert.position,
                   "the reference to the block \"" + std::string(block.name) + "\" would place " + CountText(expanded) +
                       " entities (" + std::to_string(columns) + " x " + std::to_string(rows) + " cells of " +
                       CountText(each) + ", nested references included), more than the " +
                       std::to_string(m_options.maxPlaced) + " that block references may place in all" +
                       (m_placed > 0 ? " (" + std::to_string(m_placed) + " placed before it)" : ""));
        m_referenceSize = expanded;
        m_workBeforeReference = m_work;
    }
    m_stack.push_back(&block);
    // Counted before the work: cells times entities, each cell at least one.
    const unsigned long long each = std::max<unsigned long long>(block.entities.size(), 1);
    if (cells > left || each > left / cells)
        FailAt(ErrorKind::TooMany, insert.position,
               "the references to the block \"" + std::string(block.name) + "\" would place more than " +
                   std::to_string(m_options.maxPlaced) + " entities (" + std::to_string(columns) + " x " +
                   std::to_string(rows) + " cells of " + std::to_string(block.entities.size()) + ")");
    m_placed += cells * each;
    for (long long row = 0; row < rows; ++row) {
        for (long long column = 0; column < columns; ++column) {
            const Transform cell = parent.Then(BlockReferenceTransform(
                block.base, insertion, scale, rotation, extrusion, static_cast<double>(column) * columnSpacing,
                static_cast<double>(row) * rowSpacing));
            if (block.entities.empty())
                Tick();
            for (const StoredEntity& stored : block.entities) {
                Tick();
                const Entity entity = View(block, stored);
                if (IsReference(entity.type))
                    Expand(entity, cell, depth + 1);
                else
                    m_visitor.ModelSpace(entity, cell);
            }
        }
    }
    m_stack.pop_back();
    if (depth == 0)
        m_referenceSize = 0;
}

// The fraction done is the work done of the work done and ahead. Ahead: the rest of the
// reference being expanded (its size is known), and the rest of the drawing at the work per
// byte seen so far (a drawing of plain entities goes by its bytes).
void Walker::Report()
{
    m_nextReport = m_work + kProgressStep;
    if (!m_options.progress)
        return;
    if (m_emit) { // not while the blocks after a reference are looked for: the walk comes back
        const double done = static_cast<double>(m_work);
        const double offset = static_cast<double>(m_offset);
        const double before = static_cast<double>(m_referenceSize > 0 ? m_workBeforeReference : m_work);
        const double perByte = offset > 0.0 ? before / offset : 0.0;
        double ahead = (static_cast<double>(m_size) - offset) * perByte;
        if (m_referenceSize > 0)
            ahead += static_cast<double>(m_referenceSize) -
                     std::min(static_cast<double>(m_work - m_workBeforeReference), static_cast<double>(m_referenceSize));
        m_reported = std::max(m_reported, std::min(done / (done + ahead), 1.0));
    }
    if (!m_options.progress(m_reported))
        throw WalkCancelled();
}

void Walker::Run()
{
    Section section = Section::None;
    bool bare = false;         // entities without any section
    size_t sectionStart = 0;
    std::string_view sectionName;
    // Inside BLOCKS: the block being defined, if any.
    Block* block = nullptr;
    Block skipped;             // a block read again on the second pass
    Space blockSpace = Space::Block;

    bool headless = false;     // an ENTITIES section without its 0/SECTION: the end of the file may close it too
    ReadPair();
    if (m_havePair && IsHeadlessStart(m_pair)) {
        headless = true;
        section = Section::Entities;
        sectionStart = PositionOf(m_pair);
        sectionName = m_pair.value;
    } else if (m_havePair && !(m_pair.code == 0 && (m_pair.value == "SECTION" || m_pair.value == "EOF"))) {
        bare = true;
        section = Section::Entities;
    }
    if (section == Section::Entities)
        StartReadingAhead();
    for (;;) {
        if (!m_havePair) {
            if (m_deferred && m_collectBlocks) {
                // Second pass: from the reference that waited, with every block known.
                m_blocksRead = true;
                m_collectBlocks = false;
                m_emit = true;
                m_tokens.Rewind(m_resume);
                section = m_resumeSection;
                blockSpace = m_resumeSpace;
                block = section == Section::Blocks ? &skipped : nullptr;
                ReadPair();
                continue;
            }
            if (section != Section::None && !bare && !headless)
                FailAt(ErrorKind::CutOff, sectionStart,
                       "the drawing ends inside the " + std::string(sectionName) + " section, which is never closed");
            return;
        }
        if (m_pair.code != 0) {
            ReadPair(); // a pair outside any entity: nothing to do with it
            continue;
        }
        const Pair head = m_pair;
        const std::string_view type = head.value;
        m_offset = head.offset;
        Tick();
        if (m_ahead && head.offset >= m_ahead->Begin()) {
            // Taken over only where the walk would hand the same entities on in the same way.
            if (head.offset == m_ahead->Begin() && section == Section::Entities && m_emit && !m_deferred &&
                m_visitor.Idle() && MeetReadAhead(head)) {
                ReadPair();
                continue;
            }
            m_ahead.reset();
        }
        if (type == "EOF") { // the end, whatever follows
            section = Section::None;
            bare = false;
            m_havePair = false;
            continue;
        }
        if (section == Section::None || bare) {
            if (type == "SECTION") {
                if (!ReadPair())
                    continue;
                sectionStart = PositionOf(head);
                sectionName = m_pair.code == 2 ? m_pair.value : std::string_view("unnamed");
                section = sectionName == "TABLES"     ? Section::Tables
                          : sectionName == "BLOCKS"   ? Section::Blocks
                          : sectionName == "ENTITIES" ? Section::Entities
                                                      : Section::Other;
                bare = false;
                ReadPair();
                if (section == Section::Entities)
                    StartReadingAhead();
                continue;
            }
            if (!bare) {
                ReadPair();
                continue;
            }
        }
        if (type == "ENDSEC" && !bare) {
            if (section == Section::Blocks)
                m_blocksRead = true;
            section = Section::None;
            headless = false;
            block = nullptr;
            m_ahead.reset(); // it began beyond this section, or is of no use now
            ReadPair();
            continue;
        }
        switch (section) {
        case Section::Tables: {
            m_entityPairs.clear();
            ReadEntityBody(m_entityPairs);
            if (type == "BLOCK_RECORD") {
                unsigned long long handle = 0;
                bool paper = false;
                for (const Pair& pair : m_entityPairs) {
                    if (pair.code == 5)
                        handle = Handle(pair.value);
                    else if (pair.code == 2)
                        paper = IsPaperSpaceBlock(pair.value);
                }
                if (paper && handle != 0)
                    m_paperHandles.insert(handle);
            }
            break;
        }
        case Section::Blocks: {
            if (type == "BLOCK") {
                m_entityPairs.clear();
                ReadEntityBody(m_entityPairs);
                std::string_view name;
                Vec3 base;
                for (const Pair& pair : m_entityPairs) {
                    switch (pair.code) {
                    case 2: name = pair.value; break;
                    case 10: base.x = Coordinate(pair); break;
                    case 20: base.y = Coordinate(pair); break;
                    case 30: base.z = Coordinate(pair); break;
                    default: break;
                    }
                }
                blockSpace = IsModelSpaceBlock(name) ? Space::Model : IsPaperSpaceBlock(name) ? Space::Paper : Space::Block;
                if (blockSpace == Space::Block && m_collectBlocks) {
                    m_sizes.clear(); // a block defined again changes the sizes of those that use it
                    block = &m_blocks[Key(name)];
                    *block = Block{};
                    block->name = name;
                    block->base = base;
                } else {
                    skipped = Block{};
                    block = &skipped;
                }
                break;
            }
            if (type == "ENDBLK") {
                block = nullptr;
                m_entityPairs.clear();
                ReadEntityBody(m_entityPairs);
                break;
            }
            if (!block) { // an entity outside BLOCK/ENDBLK: passed over
                m_entityPairs.clear();
                ReadEntityBody(m_entityPairs);
                break;
            }
            if (blockSpace == Space::Block) {
                if (block == &skipped) {
                    m_entityPairs.clear();
                    ReadEntityBody(m_entityPairs);
                    break;
                }
                StoredEntity stored;
                stored.type = type;
                stored.position = PositionOf(head);
                stored.begin = block->pairs.size();
                ReadEntityBody(block->pairs);
                stored.end = block->pairs.size();
                block->entities.push_back(stored);
                break;
            }
            [[fallthrough]];
        }
        case Section::Entities: {
            m_entityPairs.clear();
            ReadEntityBody(m_entityPairs);
            Entity entity;
            entity.type = type;
            entity.pairs = m_entityPairs;
            entity.position = PositionOf(head);
            entity.binary = m_tokens.Binary();
            const bool wasEmitting = m_emit;
            try {
                Dispatch(entity, section == Section::Blocks ? blockSpace : Space::Model);
            } catch (const DxfError& e) {
                // The drawing ends inside this entity, in a section never closed: what it
                // lacks was cut off, and that is what the user must hear.
                if (e.kind() != ErrorKind::MissingValue || m_havePair || section == Section::None || bare || headless)
                    throw;
                FailAt(ErrorKind::CutOff, PositionOf(head),
                       "the drawing ends inside the " + std::string(type) + " entity, in the " + std::string(sectionName) +
                           " section, which is never closed");
            }
            if (wasEmitting && !m_emit) {
                m_resume = head;
                m_resumeSection = section;
                m_resumeSpace = blockSpace;
                m_ahead.reset(); // the entities from here on are handed on in the second pass
            }
            break;
        }
        case Section::Other:
        case Section::None:
            ReadPair();
            break;
        }
    }
}

} // namespace

Transform BlockReferenceTransform(Vec3 basePoint, Vec3 insertion, Vec3 scale, double rotationDegrees, Vec3 extrusion,
                                  double columnOffset, double rowOffset)
{
    const double radians = rotationDegrees * std::numbers::pi / 180.0;
    double c = std::cos(radians), s = std::sin(radians);
    // Whole quarter turns exactly, so that a rotated hole lands on the same thousandth.
    const double quarters = rotationDegrees / 90.0;
    if (quarters == std::floor(quarters)) {
        const long long q = static_cast<long long>(std::fmod(quarters, 4.0) + 4.0) % 4;
        c = q == 0 ? 1.0 : q == 2 ? -1.0 : 0.0;
        s = q == 1 ? 1.0 : q == 3 ? -1.0 : 0.0;
    }
    const Ocs ocs(extrusion);
    // In the reference's plane: rotate the scaled block, then move it to the cell's place.
    const Vec3 x = scale.x * Vec3{c, s, 0};
    const Vec3 y = scale.y * Vec3{-s, c, 0};
    const Vec3 z{0, 0, scale.z};
    const Vec3 cell{columnOffset * c - rowOffset * s, columnOffset * s + rowOffset * c, 0};
    const Vec3 shift = insertion + cell - (basePoint.x * x + basePoint.y * y + basePoint.z * z);
    return Transform::FromColumns(ocs.ToWorld(x), ocs.ToWorld(y), ocs.ToWorld(z), ocs.ToWorld(shift));
}

void WalkModelSpace(std::string_view bytes, EntityVisitor& visitor, const WalkOptions& options)
{
    Walker(bytes, visitor, options).Run();
}

} // namespace dxf
