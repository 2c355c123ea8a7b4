#include "platform/BackgroundCommits.h"

#include <system_error>
#include <utility>

BackgroundCommits::~BackgroundCommits()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void BackgroundCommits::add(std::unique_ptr<AtomicFileWriter> file)
{
    bool queued = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error); // the file goes uncommitted
        if (m_threads.size() < kMostThreads && m_busy + m_waiting.size() >= m_threads.size()) {
            try {
                m_threads.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                // No further thread to be had: the ones there are take it, or none at all and
                // it is committed here, as it is written.
            }
        }
        if (!m_threads.empty()) {
            m_waiting.push_back(std::move(file));
            queued = true;
        }
    }
    if (!queued) {
        file->commit();
        return;
    }
    m_changed.notify_all();
}

void BackgroundCommits::finish()
{
    std::unique_lock lock(m_mutex);
    // After a failure the files still waiting are dropped; the commits under way end first.
    m_changed.wait(lock, [this] { return (m_waiting.empty() || m_error) && m_busy == 0; });
    if (m_error)
        std::rethrow_exception(m_error);
}

void BackgroundCommits::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        std::unique_ptr<AtomicFileWriter> file = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_busy;
        lock.unlock();
        std::exception_ptr error;
        try {
            file->commit();
        } catch (...) {
            error = std::current_exception();
        }
        file.reset();
        lock.lock();
        --m_busy;
        if (error && !m_error) {
            m_error = error;
            m_waiting.clear(); // dropped: their temporary files go
        }
        m_changed.notify_all();
    }
}
