#include "dxf/Walk.h"

namespace dxf {

void VisitorPair::ModelSpace(const Entity& entity, const Transform& toWorld)
{
    m_first->ModelSpace(entity, toWorld);
    m_second->ModelSpace(entity, toWorld);
}

void VisitorPair::PaperSpace(const Entity& entity)
{
    m_first->PaperSpace(entity);
    m_second->PaperSpace(entity);
}

void VisitorPair::MissingBlock(std::string_view name, size_t position)
{
    m_first->MissingBlock(name, position);
    m_second->MissingBlock(name, position);
}

std::unique_ptr<EntityVisitor> VisitorPair::Fork() const
{
    std::unique_ptr<EntityVisitor> first = m_first->Fork();
    if (!first)
        return nullptr;
    std::unique_ptr<EntityVisitor> second = m_second->Fork();
    if (!second)
        return nullptr;
    auto ahead = std::make_unique<VisitorPair>(*first, *second);
    ahead->m_ownFirst = std::move(first);
    ahead->m_ownSecond = std::move(second);
    return ahead;
}

void VisitorPair::Join(EntityVisitor& ahead, size_t line)
{
    auto& pair = static_cast<VisitorPair&>(ahead);
    m_first->Join(*pair.m_first, line);
    m_second->Join(*pair.m_second, line);
}

} // namespace dxf
