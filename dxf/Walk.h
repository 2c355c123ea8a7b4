#pragma once

#include "dxf/Geometry.h"
#include "dxf/Tokenizer.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace dxf {

// One entity as the drawing holds it: its type ("CIRCLE", "LINE", ...) and every pair after
// its 0/type pair up to the next 0 pair, values untouched. The pairs point into the drawing's
// bytes and live until the visitor call returns.
struct Entity {
    std::string_view type;
    std::span<const Pair> pairs;
    size_t position = 0;  // line (ASCII) or byte offset (binary) of its 0 pair
    bool binary = false;
    std::string_view block; // the block whose definition holds it; empty in model space itself

    // The first pair of a code, or nullptr.
    const Pair* Find(int code) const
    {
        for (const Pair& pair : pairs)
            if (pair.code == code)
                return &pair;
        return nullptr;
    }
};

// What the walk hands on. ModelSpace gets every model-space entity other than a block
// reference, each with the map from its own coordinates (after its extrusion) to the world:
// the identity for entities drawn in model space, the product of the references' maps for
// entities placed by INSERT (MINSERT: once per cell). Polylines come as the POLYLINE, its
// VERTEX entities and SEQEND, one by one, as the file holds them.
class EntityVisitor {
public:
    virtual ~EntityVisitor() = default;
    virtual void ModelSpace(const Entity& entity, const Transform& toWorld) = 0;
    // An entity of paper space or of a paper-space layout (block references not expanded).
    virtual void PaperSpace(const Entity& entity) { (void)entity; }
    // A model-space block reference to a block the drawing does not define.
    virtual void MissingBlock(std::string_view name, size_t position) { (void)name, (void)position; }

    // Reading ahead (WalkOptions::aheadFrom): a large ENTITIES section is read in two parts at
    // once, the second by a helper thread with a visitor of its own that Fork makes (nullptr:
    // the walk stays on one thread). The helper's visitor sees only entities that need no state
    // of the walk (no block references, no polyline sequences), each once, in file order, from
    // the helper's thread. Join is called on the walk's thread when the walk reaches the
    // helper's first entity and Idle is true there: it must leave this visitor as if it had
    // seen the helper's entities itself, in their order. The helper counts the lines of its
    // entities' positions from 1 at its first entity, which stands at line `line` of the drawing.
    // A visitor whose state runs from one entity into the next (an open polyline) is not Idle.
    virtual std::unique_ptr<EntityVisitor> Fork() const { return nullptr; }
    virtual void Join(EntityVisitor& ahead, size_t line) { (void)ahead, (void)line; }
    virtual bool Idle() const { return true; }
};

// Hands every entity to two visitors in turn; forks, joins and is idle as both together (no
// fork unless both fork).
class VisitorPair : public EntityVisitor {
public:
    VisitorPair(EntityVisitor& first, EntityVisitor& second) : m_first(&first), m_second(&second) {}
    void ModelSpace(const Entity& entity, const Transform& toWorld) override;
    void PaperSpace(const Entity& entity) override;
    void MissingBlock(std::string_view name, size_t position) override;
    std::unique_ptr<EntityVisitor> Fork() const override;
    void Join(EntityVisitor& ahead, size_t line) override;
    bool Idle() const override { return m_first->Idle() && m_second->Idle(); }

private:
    EntityVisitor* m_first;
    EntityVisitor* m_second;
    std::unique_ptr<EntityVisitor> m_ownFirst, m_ownSecond; // a fork's
};

struct WalkOptions {
    int maxDepth = 32; // nesting of block references followed before DxfError(TooDeep)
    // Entities (and array cells) that block references may place in all, before DxfError(TooMany):
    // a MINSERT of 32767 x 32767 cells, or arrays of arrays, must be an error, not hours of work
    // or memory exhausted. A model-space reference whose block (nested references and arrays
    // multiplied in) would place more than is left is refused before it is walked.
    unsigned long long maxPlaced = 50'000'000;
    // Asked every so many entities of the walk (those read and those placed through block
    // references) how far it is, from 0 to 1, never going back; a false answer stops the walk
    // right there with WalkCancelled.
    std::function<bool(double fraction)> progress;
    // An ASCII drawing whose ENTITIES section begins at least this many bytes before the end of
    // the data has the later part of the section read ahead on a helper thread (EntityVisitor::Fork),
    // handed on as if read in turn: the same calls in the same order, the same errors.
    size_t aheadFrom = size_t(1) << 20;
    // Where the helper begins to look for its first entity (a CIRCLE or an ARC), as a byte
    // offset; 0 takes half the way from the section's beginning to the end of the data.
    // For tests.
    size_t aheadAt = 0;
};

// The walk stopped because its progress callback answered false.
class WalkCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "the walk through the drawing was stopped"; }
};

// Walks the model space of a drawing (ASCII or binary bytes) in file order: the entities of the
// ENTITIES section and of the *Model_Space block that are not in paper space (67 = 1, or owned
// by a paper-space block record), and through every model-space INSERT (nested, MINSERT
// arrays) the entities of its block, in block order, at the INSERT's place. A list of entities
// without sections counts as model space, and so does a drawing that begins with 2/ENTITIES
// (the ENTITIES section without its 0/SECTION), which 0/ENDSEC, 0/EOF or the end of the file
// closes; everything after 0/EOF is ignored. Throws DxfError,
// or WalkCancelled when options.progress answers false.
void WalkModelSpace(std::string_view bytes, EntityVisitor& visitor, const WalkOptions& options = {});

// The map of one block reference cell: from block coordinates to those of the reference's
// parent (base point, scale 41/42/43, rotation 50, cell offset from 44/45, insertion point
// 10/20/30 in the reference's extrusion 210/220/230).
Transform BlockReferenceTransform(Vec3 basePoint, Vec3 insertion, Vec3 scale, double rotationDegrees, Vec3 extrusion,
                                  double columnOffset, double rowOffset);

} // namespace dxf
