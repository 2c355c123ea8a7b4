#pragma once

// The walk's helper that reads the later part of a large ENTITIES section on a thread of its
// own (WalkOptions::aheadFrom), and what the walk and the helper both read entities by. Part of
// Walk.cpp's walk: nothing outside dxf/ includes it.

#include "dxf/Tokenizer.h"
#include "dxf/Walk.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace dxf {

inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// A handle's value (hexadecimal), 0 for none.
inline unsigned long long Handle(std::string_view text)
{
    unsigned long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return result.ec == std::errc() ? value : 0;
}

using Handles = std::unordered_set<unsigned long long>;

// An entity of paper space: flagged so (67 = 1), or owned by a paper-space block record.
inline bool InPaperSpace(const Entity& entity, const Handles& paperHandles)
{
    for (const Pair& pair : entity.pairs) {
        if (pair.code == 67 && Integer(pair) == 1)
            return true;
        if (pair.code == 330 && !paperHandles.empty() && paperHandles.count(Handle(pair.value)))
            return true;
    }
    return false;
}

// The later part of a large ENTITIES section, read on a thread of its own while the walk
// reads the first: from its first entity (a circle or an arc, at a byte offset the walk will
// come to) up to the first entity it leaves to the walk, or to the end of the data. Its visitor
// sees what the walk would have shown it. On any error it gives up, and the walk reads that
// stretch itself and reports the error from its own place.
class ReadAhead {
public:
    ReadAhead(std::string_view bytes, size_t start, std::unique_ptr<EntityVisitor> visitor, Handles paperHandles)
        : m_bytes(bytes), m_start(start), m_visitor(std::move(visitor)), m_paperHandles(std::move(paperHandles))
    {
    }
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // False when no thread could be made.
    bool Start();

    size_t Begin() const { return m_start; }

    // Waits for the helper to end, calling tell(offset, entities read) now and then while it
    // reads; tell may throw, which leaves the helper to the destructor. True when the helper
    // read its stretch through.
    bool Finish(const std::function<void(size_t, unsigned long long)>& tell);

    // After Finish: what was read, and where the walk goes on (the entity left to it, or the
    // end of the data) with its line counted from 1 at the helper's first entity.
    EntityVisitor& Visitor() { return *m_visitor; }
    unsigned long long Entities() const { return m_entities; }
    size_t StopOffset() const { return m_stop; }
    size_t StopLine() const { return m_stopLine; }

private:
    void Run();

    std::string_view m_bytes;
    size_t m_start;
    std::unique_ptr<EntityVisitor> m_visitor;
    Handles m_paperHandles; // a copy: the walk may read on into other sections meanwhile
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::atomic<size_t> m_offset{0};
    std::atomic<unsigned long long> m_count{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    // Written by the helper before m_done, read after the join.
    bool m_whole = false;
    unsigned long long m_entities = 0;
    size_t m_stop = 0, m_stopLine = 0;
};

} // namespace dxf
