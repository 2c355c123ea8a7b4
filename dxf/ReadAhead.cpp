#include "dxf/ReadAhead.h"

#include <chrono>
#include <vector>

namespace dxf {

namespace {

// An entity a helper reading ahead hands on by itself: one that needs nothing of the walk's
// state (no block reference, no part of a polyline sequence) and neither ends nor opens a
// section. The others are left to the walk.
bool ReadableAhead(std::string_view type)
{
    if (type == "CIRCLE" || type == "ARC" || type == "LINE")
        return true; // nearly every entity of a large drawing
    for (const std::string_view stop : {"INSERT", "MINSERT", "POLYLINE", "VERTEX", "SEQEND", "ENDSEC", "EOF", "SECTION"})
        if (EqualsNoCase(type, stop))
            return false;
    return true;
}

} // namespace

ReadAhead::~ReadAhead()
{
    m_quit.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

bool ReadAhead::Start()
{
    try {
        m_thread = std::thread([this] { Run(); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool ReadAhead::Finish(const std::function<void(size_t, unsigned long long)>& tell)
{
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
            if (!m_done) {
                lock.unlock();
                tell(m_offset.load(std::memory_order_relaxed), m_count.load(std::memory_order_relaxed));
                lock.lock();
            }
        }
    }
    m_thread.join();
    return m_whole;
}

void ReadAhead::Run()
{
    try {
        Tokenizer tokens(m_bytes, m_start, 1);
        Pair pair;
        bool have = tokens.Next(pair);
        std::vector<Pair> body;
        unsigned long long read = 0;
        while (have && pair.code == 0 && ReadableAhead(pair.value)) {
            if (m_quit.load(std::memory_order_relaxed))
                break;
            const Pair head = pair;
            body.clear();
            while ((have = tokens.Next(pair)) && pair.code != 0)
                body.push_back(pair);
            Entity entity;
            entity.type = head.value;
            entity.pairs = body;
            entity.position = head.line;
            if (InPaperSpace(entity, m_paperHandles))
                m_visitor->PaperSpace(entity);
            else
                m_visitor->ModelSpace(entity, Transform{});
            if (++read % 4096 == 0) {
                m_offset.store(have ? pair.offset : m_bytes.size(), std::memory_order_relaxed);
                m_count.store(read, std::memory_order_relaxed);
            }
        }
        m_entities = read;
        m_stop = have ? pair.offset : m_bytes.size();
        m_stopLine = have ? pair.line : 0;
        m_whole = !m_quit.load(std::memory_order_relaxed) && (!have || pair.code == 0);
    } catch (...) {
        m_whole = false; // the walk reads this stretch itself and meets the error there
    }
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
}

} // namespace dxf
