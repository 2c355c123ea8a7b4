#pragma once

#include "platform/AtomicFile.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Commits written files on threads of their own, taken in the order they come, so that the
// threads writing a set of files go on with the next while the disk takes the last (each commit
// waits for its fsync). A few commits at once: the file system takes the fsyncs that wait
// together in one journal commit, where one after another each waits for its own. Every file
// is committed before finish() returns; after the first failure the files still waiting are
// dropped, as an uncommitted writer is. Safe to add from several threads.
class BackgroundCommits {
public:
    BackgroundCommits() = default;
    ~BackgroundCommits(); // waits for the threads; files not yet committed are dropped
    BackgroundCommits(const BackgroundCommits&) = delete;
    BackgroundCommits& operator=(const BackgroundCommits&) = delete;

    // Takes a file whose bytes are all written. Throws the error of an earlier commit, if one
    // failed (and drops this file), so that a writer stops at its next file.
    void add(std::unique_ptr<AtomicFileWriter> file);
    // Waits until every file taken is committed, or the commits under way when one failed have
    // ended; throws the first error.
    void finish();

private:
    // Commits under way at most: fsyncs of small files are waits, not work.
    static constexpr size_t kMostThreads = 4;

    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<AtomicFileWriter>> m_waiting;
    size_t m_busy = 0;         // commits under way
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::vector<std::thread> m_threads; // one more whenever a file comes and all are busy
};
